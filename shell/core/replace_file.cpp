#include "shell/core/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace shell {

namespace {

// Owns one file descriptor.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports the close's own error (a delayed write error shows here).
    int close() {
        if (fd_ < 0)
            return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 || errno == EINTR ? 0 : -1;
    }

  private:
    int fd_;
};

// The kernel's limit on the links followed in one lookup.
constexpr int kMaxLinkHops = 40;

struct Target {
    std::filesystem::path path; // the file a write to the given path changes
    std::optional<mode_t> mode; // its permission bits when it exists
    mode_t type = 0;            // its type (S_IFREG, S_IFDIR, ...) when it exists
    uid_t owner = 0;            // when it exists
    gid_t group = 0;
    nlink_t links = 0;
    bool regular() const { return mode && S_ISREG(type); }
};

// Follows the symbolic links at `path` to the file at their end, which need not exist yet. 0 or an errno.
int resolve(const std::filesystem::path& path, Target& target) {
    target.path = path;
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(target.path.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) {
            target.mode = info.st_mode & 07777;
            target.type = info.st_mode & S_IFMT;
            target.owner = info.st_uid;
            target.group = info.st_gid;
            target.links = info.st_nlink;
            return 0;
        }
        if (hops == kMaxLinkHops)
            return ELOOP;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(target.path, error);
        if (error)
            return error.value();
        target.path = link.is_absolute() ? link : target.path.parent_path() / link;
    }
}

// Writes all of `text` at `offset`. 0 or an errno.
int write_all(int fd, std::string_view text, off_t offset) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t put =
            ::pwrite(fd, text.data() + written, text.size() - written, offset + static_cast<off_t>(written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

// Whether the folder, not the file, refused a new file in the file's place.
bool folder_refusal(int code) {
    return code == EACCES || code == EPERM || code == EROFS || code == EBUSY;
}

struct TempFileFailure {
    ReplaceFileError error;
    bool folder_refused; // the temporary file could not be made, given the file's bits or renamed over it
};

// The atomic way: a temporary file beside the target, flushed and renamed over it. An existing target's
// owner and group go to the new file where the process may give them; `owner_required` makes a refusal of
// that a refusal of the folder.
std::optional<TempFileFailure> replace_through_temp_file(const Target& target, std::string_view text,
                                                         mode_t new_file_mode, bool owner_required) {
    const std::filesystem::path folder = target.path.has_parent_path() ? target.path.parent_path() : ".";
    std::string temp = (folder / temp_file_prefix(target.path)).string() + "XXXXXX";
    Fd fd(g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, static_cast<int>(new_file_mode)));
    if (!fd)
        return TempFileFailure{{"cannot create a temporary file", errno}, folder_refusal(errno)};
    auto give_up = [&](std::string_view step, int error, bool refused = false) {
        fd.close();
        ::unlink(temp.c_str());
        return TempFileFailure{{step, error}, refused && folder_refusal(error)};
    };
    if (target.mode) {
        struct stat made;
        if (::fstat(fd.get(), &made) != 0)
            return give_up("cannot write", errno);
        if ((made.st_uid != target.owner || made.st_gid != target.group) &&
            ::fchown(fd.get(), target.owner, target.group) != 0 && owner_required)
            return give_up("cannot write", errno, true);
        // After the owner, which clears the set-user and set-group bits.
        if (::fchmod(fd.get(), *target.mode) != 0)
            return give_up("cannot write", errno, true);
    }
    if (const int error = write_all(fd.get(), text, 0))
        return give_up("cannot write", error);
    if (::fsync(fd.get()) != 0)
        return give_up("cannot flush", errno);
    if (fd.close() != 0)
        return give_up("cannot write", errno);
    if (::rename(temp.c_str(), target.path.c_str()) != 0)
        return give_up("cannot replace it", errno, true);
    // The rename itself reaches the disk with the folder.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
    return std::nullopt;
}

// Whether the file system has the free room that growing the file of `info` to `new_size` bytes takes, for
// a file system that cannot allocate ahead. One that tells nothing of its room counts as having it.
bool has_room(int fd, const struct stat& info, off_t new_size) {
    const auto held = std::max<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size),
                                               static_cast<std::uintmax_t>(info.st_blocks) * 512);
    const auto wanted = static_cast<std::uintmax_t>(new_size);
    struct statvfs room;
    if (wanted <= held || ::fstatvfs(fd, &room) != 0 || room.f_blocks == 0)
        return true;
    const std::uintmax_t block = room.f_frsize != 0 ? room.f_frsize : room.f_bsize;
    if (block == 0)
        return true;
    const std::uintmax_t free_blocks = ::geteuid() == 0 ? room.f_bfree : room.f_bavail;
    return free_blocks >= (wanted - held + block - 1) / block;
}

// Makes sure that `new_size` bytes fit into the open file of `info` without changing its length or any of its
// bytes: allocates them ahead (beyond its end too), or, where the file system cannot, checks its free room.
// 0 or an errno.
int reserve(int fd, const struct stat& info, off_t new_size) {
    if (new_size == 0)
        return 0;
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    // A file system without allocation ahead answers EOPNOTSUPP, or EINVAL for a mode it does not know.
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL)
        return error;
    return has_room(fd, info, new_size) ? 0 : ENOSPC;
}

// The way without a new file: the regular file at `path` is written where it is. The part of the text beyond
// the old end goes first, into the reserved room, so that a limit the reservation does not see (a file size
// limit, a file system that tells its room wrongly) stops the write before an old byte changes.
std::optional<ReplaceFileError> write_in_place(const std::filesystem::path& path, std::string_view text) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return ReplaceFileError{"cannot write", errno};
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        return ReplaceFileError{"cannot write", errno};
    if (!S_ISREG(info.st_mode))
        return ReplaceFileError{"cannot write", EACCES};
    const auto old_size = info.st_size;
    const auto new_size = static_cast<off_t>(text.size());
    // A cut to the length the file has frees the room reserved beyond its end (the length stays).
    const auto cut_back = [&] { [[maybe_unused]] const int cut = ::ftruncate(fd.get(), old_size); };
    if (const int error = reserve(fd.get(), info, new_size)) {
        cut_back();
        return ReplaceFileError{"cannot write", error};
    }
    if (after_in_place_reservation_for_tests)
        after_in_place_reservation_for_tests();
    if (new_size > old_size) {
        if (const int error =
                write_all(fd.get(), text.substr(static_cast<std::size_t>(old_size)), old_size)) {
            // The error that stopped the write is the answer, whether or not the cut works.
            cut_back();
            return ReplaceFileError{"cannot write", error};
        }
    }
    const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(old_size));
    if (const int error = write_all(fd.get(), text.substr(0, kept), 0))
        return ReplaceFileError{"cannot write", error};
    if (::ftruncate(fd.get(), new_size) != 0)
        return ReplaceFileError{"cannot write", errno};
    if (::fsync(fd.get()) != 0)
        return ReplaceFileError{"cannot flush", errno};
    if (fd.close() != 0)
        return ReplaceFileError{"cannot write", errno};
    return std::nullopt;
}

} // namespace

std::string temp_file_prefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

void remove_stale_temp_files(const std::filesystem::path& path) {
    Target target;
    if (resolve(path, target) != 0)
        return;
    const std::filesystem::path folder = target.path.has_parent_path() ? target.path.parent_path() : ".";
    const std::string prefix = temp_file_prefix(target.path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(prefix) && !entry.is_directory(error))
            std::filesystem::remove(entry.path(), error);
    }
}

std::optional<ReplaceFileError> replace_file(const std::filesystem::path& path, std::string_view text,
                                             mode_t new_file_mode, WhenFolderRefuses when_folder_refuses) {
    Target target;
    if (const int error = resolve(path, target))
        return ReplaceFileError{"cannot replace it", error};
    if (target.mode) {
        // Neither a FIFO nor a device is opened: either could block the caller or act on the open.
        if (!target.regular())
            return ReplaceFileError{"cannot write", S_ISDIR(target.type) ? EISDIR : EACCES};
        // The same refusal a write in place meets (a read-only file).
        Fd probe(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!probe)
            return ReplaceFileError{"cannot write", errno};
    }
    const bool may_write_in_place =
        target.regular() && when_folder_refuses == WhenFolderRefuses::write_in_place;
    if (may_write_in_place && (target.owner != ::geteuid() || target.links > 1))
        return write_in_place(target.path, text);
    const auto failed = replace_through_temp_file(target, text, new_file_mode, may_write_in_place);
    if (!failed)
        return std::nullopt;
    if (failed->folder_refused && may_write_in_place)
        return write_in_place(target.path, text);
    return failed->error;
}

} // namespace shell
