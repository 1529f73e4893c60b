// The install step of a launcher update: a private temporary folder for the downloaded installer, the file it
// is written to, the installer's command line, and its start as a detached process the launcher does not wait
// for.
#pragma once

#include "shell/core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace shell {

// A folder made with mkdtemp (mode 0700); removed with everything in it when the owner goes, unless kept.
class PrivateTempFolder {
  public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder();
    PrivateTempFolder(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // Creates "<root>/<prefix>XXXXXX". Any thread.
    static Result<PrivateTempFolder> create(const std::filesystem::path& root, std::string_view prefix);

    const std::filesystem::path& path() const { return path_; }
    // Leaves the folder in place (the started installer owns it from then on).
    void keep() { path_.clear(); }

  private:
    std::filesystem::path path_;
};

// An owned file descriptor.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A new file that receives the downloaded installer: created exclusively (never through a link), mode 0700.
// Use it on one thread.
class InstallerFile {
  public:
    // Creates `path`, which must not exist yet.
    static Result<InstallerFile> create(const std::filesystem::path& path);

    // Appends `bytes` (the operating system's error text on failure).
    Result<void> write(std::string_view bytes);
    // Flushes to disk and closes the file.
    Result<void> close();
    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    FileDescriptor fd_;
    std::uint64_t size_ = 0;
};

// Where the running launcher lives and how it was started.
struct RunningLauncher {
    std::filesystem::path executable;   // resolved, without links
    std::filesystem::path install_dir;  // the executable's folder
    std::vector<std::string> arguments; // the command-line arguments after the program name
};

// Reads /proc/self/exe and /proc/self/cmdline. Any thread.
Result<RunningLauncher> running_launcher();

// The file that marks a folder as an installed copy of the launcher (written by the packages and by the
// installer); the updater replaces only such a folder.
inline constexpr std::string_view kInstallMarker = "install-info";

// The command line that runs `installer` unattended: it replaces the launcher installed in `install_dir`,
// waits for process `launcher_pid` to end, and starts the installed launcher again with `arguments`.
// Any thread.
std::vector<std::string> installer_command(const std::filesystem::path& installer,
                                           const std::filesystem::path& install_dir, pid_t launcher_pid,
                                           const std::vector<std::string>& arguments);

// The hidden command-line option with which the update installer has the new launcher exchange the installed
// folder and the new one: `quintara-launcher --exchange-folders A B`.
inline constexpr std::string_view kExchangeFoldersOption = "--exchange-folders";

// Puts the folder `a` in place of the folder `b`; both must exist on the same file system. Where the file
// system can, the two are exchanged in one step (renameat2 with RENAME_EXCHANGE), so that each path holds one
// of the two complete folders at every instant, and `a` then holds the old files. Where the file system
// refuses the exchange itself (NFS, CIFS, ecryptfs, many FUSE file systems), `b` is renamed to
// ".NAME.old.XXXXXX/NAME" beside it (the update installer puts such a folder back when `b` is missing), `a`
// is renamed to `b`, and the old files are removed in one pass (remove_folder_once): `a` is then gone, and
// what could not be removed yet stays in ".NAME.old.XXXXXX" for the update installer's next run. On failure
// `b` holds its own files again, unless it could not be put back. Any thread.
Result<void> exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes `folder` with everything below it in one pass that always ends: each folder is read once and what
// it held then is removed. A FUSE file system keeps a file that is still open when it is unlinked under a
// new name (.fuse_hidden*), at every unlink; a removal that reads the folder again would chase those names
// for as long as the file is open. Links are removed, never followed, and nothing on another file system
// (a mount inside) is touched. Whether everything is gone; a later pass removes what is left. Any thread.
bool remove_folder_once(const std::filesystem::path& folder);

// Whether `folder` is the root of a mount: on another device than its parent folder, or (a bind mount of the
// same file system) marked so by the kernel. A mount point can be neither renamed nor replaced. Any thread.
bool is_mount_point(const std::filesystem::path& folder);

// The folders of the launcher's own package in installation `folder`, relative to it: the "folder=" lines of
// its install-info (none in an install-info without them). Any thread.
std::set<std::string> package_folders(const std::filesystem::path& folder);

// The first entry that the update installer would carry over from installation `folder` to the new files and
// that lies on another file system (a mount inside the folder, such as a game client's folder on another
// disk, or a bind mount): the installer moves those entries only by renaming, which cannot cross file
// systems, and refuses such an update. They are the entries of `folder` and of the package's folders in it
// (`package`, relative paths, looked into as the installer does) other than those folders themselves; what
// lies deeper in an entry is carried with it. nullopt when there is none. Any thread.
std::optional<std::filesystem::path>
carried_entry_on_another_file_system(const std::filesystem::path& folder,
                                     const std::set<std::string>& package);

// Starts `argv` (argv[0] is the program's full path) as a detached process in a new session, with standard
// input and output on /dev/null and no other inherited descriptors, and does not wait for it. Fails when the
// program could not be started. Any thread.
Result<void> start_detached(const std::vector<std::string>& argv);

} // namespace shell
