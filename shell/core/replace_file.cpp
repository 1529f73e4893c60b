#include "shell/core/replace_file.h"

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

} // namespace

std::string temp_file_prefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

std::optional<ReplaceFileError> replace_file(const std::filesystem::path& path, std::string_view text,
                                             mode_t new_file_mode) {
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

    const std::filesystem::path folder = target.path.has_parent_path() ? target.path.parent_path() : ".";
    std::string temp = (folder / temp_file_prefix(target.path)).string() + "XXXXXX";
    Fd fd(g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, static_cast<int>(new_file_mode)));
    if (!fd)
        return ReplaceFileError{"cannot create a temporary file", errno};
    auto give_up = [&](std::string_view step) {
        const int error = errno;
        fd.close();
        ::unlink(temp.c_str());
        return ReplaceFileError{step, error};
    };
    if (target.mode && ::fchmod(fd.get(), *target.mode) != 0)
        return give_up("cannot write");
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t put = ::write(fd.get(), text.data() + written, text.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return give_up("cannot write");
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.get()) != 0)
        return give_up("cannot flush");
    if (fd.close() != 0)
        return give_up("cannot write");
    if (::rename(temp.c_str(), target.path.c_str()) != 0)
        return give_up("cannot replace it");
    // The rename itself reaches the disk with the folder.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
    return std::nullopt;
}

} // namespace shell
