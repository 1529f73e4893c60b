/*
 * Opens, grows, measures and removes part files relative to an open folder descriptor, so that no
 * name lookup goes through a link. PartFolder::open makes or repairs the folder and keeps its
 * descriptor. open_part, size_of, remove_foreign and remove resolve names against that descriptor
 * with O_NOFOLLOW or AT_SYMLINK_NOFOLLOW. A PartFile is made only by PartFile::open_at, which
 * open_part reaches with the folder descriptor and open_for_append reaches with the current
 * directory. Each file it hands out has passed the same single-link regular-file test that size_of
 * uses. Both types own one descriptor, close it on destruction and hand it over on move, leaving
 * -1 behind.
 */
#include "src/downloader/part_file.h"

#include "shell/core/os_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quintara::downloader {
namespace {

// A file the download may write: a regular file that no other name shares.
bool is_own_part(const struct stat& info) {
    // A link count above one means the same data is reachable under another name, such as a hard
    // link to a file outside the folder; appending would change that file too.
    return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

} // namespace

shell::Result<PartFile> PartFile::open_at(int folder_fd, const char* name) {
    // O_NOFOLLOW refuses a link in the part's place; O_NONBLOCK keeps a FIFO there from blocking the open.
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Two rounds: the first may find the name missing and then lose the exclusive create to
    // another process; the second opens what that process made and judges it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::openat(folder_fd, name, flags);
        // Only a missing name leads to creation; O_EXCL keeps the create from taking over a name
        // that appeared between the two calls.
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(folder_fd, name, flags | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno == EEXIST) {
                continue; // made by someone else since the first try: judge that one
            }
        }
        if (fd < 0) {
            return shell::Error{shell::last_os_error_text()};
        }
        // Wrapped before the checks so that every early return below closes the descriptor.
        PartFile file(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return shell::Error{shell::last_os_error_text()};
        }
        // A FIFO, device or hard-linked file was opened without blocking but is refused here;
        // remove_foreign is the way to clear it.
        if (!is_own_part(info)) {
            return shell::Error{std::string("Teildatei ist keine reguläre Datei: ") + name};
        }
        // F_SETFL replaces the status flags, so this clears O_NONBLOCK, which was needed only for
        // the open, and keeps O_APPEND.
        if (::fcntl(fd, F_SETFL, O_APPEND) != 0) {
            return shell::Error{shell::last_os_error_text()};
        }
        return file;
    }
    // Reached only when both rounds lost the exclusive create.
    return shell::Error{shell::os_error_text(EEXIST)};
}

shell::Result<PartFile> PartFile::open_for_append(const std::filesystem::path& path) {
    return open_at(AT_FDCWD, path.c_str());
}

PartFile::PartFile(PartFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far before taking over the other's; the moved-from object
        // keeps -1, so its destructor closes nothing.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PartFile::~PartFile() {
    close();
}

// Setting -1 makes a second call, and the destructor after it, do nothing.
void PartFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

shell::Result<void> PartFile::truncate() {
    // Works on the open descriptor, not the name, so it empties exactly the file that open_at
    // checked.
    if (::ftruncate(fd_, 0) != 0) {
        return shell::Error{shell::last_os_error_text()};
    }
    return {};
}

shell::Result<void> PartFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // Example: 300 KiB goes out as 128, 128 and 44 KiB when each write takes its whole piece;
        // a short write advances only by what it took, and the next piece is cut from there.
        std::size_t piece = std::min(bytes.size(), max_write_size);
        ssize_t written = ::write(fd_, bytes.data(), piece);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return shell::Error{shell::last_os_error_text()};
        }
        // A zero return with bytes left would otherwise repeat forever, so it ends the call with
        // an error.
        if (written == 0) {
            return shell::Error{"failed to write whole buffer"};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

shell::Result<PartFolder> PartFolder::open(const std::filesystem::path& path) {
    std::error_code error;
    // Only the parents are created this way; the last component is handled by the loop below, so
    // that whatever stands there is checked without following links.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return shell::Error{shell::os_error_text(error.value())};
    }
    // Example: a link in the folder's place is unlinked in round one, the folder is made in round
    // two and opened in round three; if the name keeps changing past that, ELOOP is returned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            return PartFolder(fd, path);
        }
        if (errno == ENOENT) {
            // EEXIST means something appeared since the open; the next round opens or judges it.
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
                return shell::Error{shell::last_os_error_text()};
            }
            continue;
        }
        if (errno != ELOOP && errno != ENOTDIR) {
            return shell::Error{shell::last_os_error_text()};
        }
        // A link or a file in the folder's place: remove that name only.
        struct stat info {};
        // lstat judges the name itself; a real directory is left alone, and a name that vanished
        // meanwhile removes nothing and the next round retries.
        if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::unlink(path.c_str()) != 0 &&
            errno != ENOENT) {
            return shell::Error{shell::last_os_error_text()};
        }
    }
    return shell::Error{shell::os_error_text(ELOOP)};
}

PartFolder::PartFolder(PartFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PartFolder& PartFolder::operator=(PartFolder&& other) noexcept {
    if (this != &other) {
        // Same hand-over as in PartFile's move, with the path moved along so that remove keeps
        // naming the same folder.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PartFolder::~PartFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::uint64_t PartFolder::size_of(const std::string& name) const {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW measures the name itself, so a link, a hard-linked file or a special
    // file never contributes a size.
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !is_own_part(info)) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

shell::Result<void> PartFolder::remove_foreign(const std::string& name) const {
    struct stat info {};
    // A missing name is success: there is nothing foreign to clear.
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return shell::Error{shell::last_os_error_text()};
    }
    // A regular file with a single link is the part itself and is kept.
    if (is_own_part(info)) {
        return {};
    }
    return remove(name);
}

shell::Result<void> PartFolder::remove(const std::string& name) const {
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return shell::Error{shell::last_os_error_text()};
    }
    // Anything that is not a directory, links included, goes with one unlinkat on the name, so a
    // link's target stays.
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) {
            return shell::Error{shell::last_os_error_text()};
        }
        return {};
    }
    // A folder: its contents go with it (links inside are removed, not followed).
    std::error_code error;
    // Joins the stored path with the name rather than using fd_, so it relies on path_ still
    // naming the folder that was opened.
    std::filesystem::remove_all(path_ / name, error);
    if (error) {
        return shell::Error{shell::os_error_text(error.value())};
    }
    return {};
}

shell::Result<PartFile> PartFolder::open_part(const std::string& name) const {
    // Resolves `name` against the held folder, so the folder's path is not looked up again.
    return PartFile::open_at(fd_, name.c_str());
}

} // namespace quintara::downloader
