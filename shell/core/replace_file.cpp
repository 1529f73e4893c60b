#include "shell/core/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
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
    bool regular = false;       // whether it exists as a regular file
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
            target.regular = S_ISREG(info.st_mode);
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

// The atomic way: a temporary file beside the target, flushed and renamed over it.
std::optional<TempFileFailure> replace_through_temp_file(const Target& target, std::string_view text,
                                                         mode_t new_file_mode) {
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
    if (target.mode && ::fchmod(fd.get(), *target.mode) != 0)
        return give_up("cannot write", errno, true);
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

// Makes room for `text` in the open file of `old_size` bytes without changing any of them: allocates the new
// length, then writes the part of the text beyond the old end. On failure the file is cut back to its old
// size. 0 or an errno.
int reserve(int fd, off_t old_size, std::string_view text) {
    const auto new_size = static_cast<off_t>(text.size());
    int error = 0;
    if (new_size > 0) {
        do
            error = ::posix_fallocate(fd, 0, new_size);
        while (error == EINTR);
        // A file system that cannot allocate ahead (and that the C library cannot emulate it on) still gets
        // the growth written before the old bytes are touched; overwriting them takes no new room on most
        // file systems.
        if (error == EOPNOTSUPP || error == ENOSYS)
            error = 0;
    }
    if (error == 0 && new_size > old_size)
        error = write_all(fd, text.substr(static_cast<std::size_t>(old_size)), old_size);
    if (error != 0 && new_size > old_size) {
        // The error that stopped the reservation is the answer, whether or not the cut works.
        [[maybe_unused]] const int cut = ::ftruncate(fd, old_size);
    }
    return error;
}

// The way without a new file: the regular file at `path` is written where it is.
std::optional<ReplaceFileError> write_in_place(const std::filesystem::path& path, std::string_view text) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return ReplaceFileError{"cannot write", errno};
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        return ReplaceFileError{"cannot write", errno};
    if (const int error = reserve(fd.get(), info.st_size, text))
        return ReplaceFileError{"cannot write", error};
    const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(info.st_size));
    if (const int error = write_all(fd.get(), text.substr(0, kept), 0))
        return ReplaceFileError{"cannot write", error};
    if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0)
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

std::optional<ReplaceFileError> replace_file(const std::filesystem::path& path, std::string_view text,
                                             mode_t new_file_mode, WhenFolderRefuses when_folder_refuses) {
    Target target;
    if (const int error = resolve(path, target))
        return ReplaceFileError{"cannot replace it", error};
    if (target.mode) {
        // The same refusal a write in place meets (a read-only file, a folder); O_NONBLOCK so that a FIFO
        // without a reader does not hang the caller.
        Fd probe(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!probe)
            return ReplaceFileError{"cannot write", errno};
    }
    const auto failed = replace_through_temp_file(target, text, new_file_mode);
    if (!failed)
        return std::nullopt;
    if (failed->folder_refused && target.regular && when_folder_refuses == WhenFolderRefuses::write_in_place)
        return write_in_place(target.path, text);
    return failed->error;
}

} // namespace shell
