/*
 * Carries out the install step of a launcher update on Linux. A private temporary folder and an
 * exclusively created file receive the downloaded installer, and running_launcher with
 * installer_command builds its command line. start_detached runs that command in a new session and
 * learns of a failed exec through a pipe. exchange_folders swaps the new and installed folders,
 * falling back to renames followed by a one-pass removal that never follows links or crosses
 * mounts. package_folders, carried_entry_on_another_file_system and is_mount_point tell whether
 * such a rename-based update can work at all.
 */
#include "shell/core/update_install.h"

#include "shell/core/os_error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, handed unchanged to execve so the installer runs with the launcher's
// environment.
extern char** environ;

namespace shell {

// The held descriptor is closed before the new one is taken; reset() with no argument only closes.
// A failing close is ignored.
void FileDescriptor::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

// An empty path means the folder was moved out or kept, so nothing is removed; removal errors are
// ignored.
PrivateTempFolder::~PrivateTempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept : path_(std::move(other.path_)) {
    // Clearing the source keeps exactly one owner, so the folder is removed once.
    other.path_.clear();
}

PrivateTempFolder& PrivateTempFolder::operator=(PrivateTempFolder&& other) noexcept {
    if (this != &other) {
        // The folder this object held moves into `old` and is removed at the end of this block.
        PrivateTempFolder old(std::move(*this));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

Result<PrivateTempFolder> PrivateTempFolder::create(const std::filesystem::path& root,
                                                    std::string_view prefix) {
    // mkdtemp fills in the six X characters in place and creates the folder with mode 0700; for
    // example root "/tmp" and prefix "update-" give "/tmp/update-" followed by six random
    // characters.
    std::string pattern = (root / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return Error{"cannot create a temporary folder in " + root.string() + ": " + last_os_error_text()};
    PrivateTempFolder folder;
    folder.path_ = pattern;
    return folder;
}

Result<InstallerFile> InstallerFile::create(const std::filesystem::path& path) {
    // O_CREAT with O_EXCL fails when anything already exists at `path`, a symbolic link included.
    // O_CLOEXEC keeps the descriptor out of programs started later.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return Error{"cannot create " + path.string() + ": " + last_os_error_text()};
    InstallerFile file;
    file.path_ = path;
    file.fd_.reset(fd);
    return file;
}

Result<void> InstallerFile::write(std::string_view bytes) {
    if (!fd_)
        return Error{"the installer file is closed"};
    // write may write fewer bytes than asked, so the loop goes on from where it stopped and
    // retries after a signal. size_ counts only bytes that were actually written.
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Error{"cannot write " + path_.string() + ": " + last_os_error_text()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    return {};
}

Result<void> InstallerFile::close() {
    if (!fd_)
        return {};
    // The data reaches the disk before the installer can be started. When fsync fails, the
    // descriptor stays held, so close may be called again.
    if (::fsync(fd_.get()) != 0)
        return Error{"cannot write " + path_.string() + ": " + last_os_error_text()};
    // release empties fd_ before closing, so a failed close is not retried by the destructor.
    if (::close(fd_.release()) != 0)
        return Error{"cannot write " + path_.string() + ": " + last_os_error_text()};
    return {};
}

Result<RunningLauncher> running_launcher() {
    RunningLauncher launcher;
    std::error_code error;
    launcher.executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Error{"cannot find the running launcher: " + os_error_text(error.value())};
    launcher.install_dir = launcher.executable.parent_path();
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    if (!cmdline)
        return Error{"cannot read the launcher's command line"};
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // /proc/self/cmdline ends each argument with a NUL. For "prog\0-a\0b\0" (10 bytes), start is
    // 4, then 7 gives "-a", then 9 gives "b", and 9 + 1 < 10 fails. Empty arguments are kept.
    std::size_t start = all.find('\0'); // skip the program name
    while (start != std::string::npos && start + 1 < all.size()) {
        std::size_t end = all.find('\0', start + 1);
        launcher.arguments.push_back(all.substr(start + 1, end - start - 1));
        start = end;
    }
    return launcher;
}

std::vector<std::string> installer_command(const std::filesystem::path& installer,
                                           const std::filesystem::path& install_dir, pid_t launcher_pid,
                                           const std::vector<std::string>& arguments) {
    // The installer is a shell script; running it through the shell also works where the temporary folder
    // is mounted without execute rights.
    std::vector<std::string> command{
        "/bin/sh",    installer.string(),           "--unattended", "--update", install_dir.string(),
        "--wait-pid", std::to_string(launcher_pid), "--relaunch",   "--"};
    // For example installer "/tmp/u/install.sh", folder "/opt/app", pid 1234 and arguments {"-x"}
    // give "/bin/sh /tmp/u/install.sh --unattended --update /opt/app --wait-pid 1234 --relaunch --
    // -x".
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

namespace {

// The answers of a file system that cannot exchange two folders at all, as against a refused exchange.
bool exchange_unsupported(int code) {
    // renameat2 reports EINVAL for a flag the file system does not handle and ENOSYS when the
    // kernel lacks the call. Any other code, such as ENOENT, is a real failure.
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP;
}

// The two-rename way of exchange_folders: `b` aside, `a` to `b`, the aside copy removed in one pass.
Result<void> replace_by_renames(const std::filesystem::path& a, const std::filesystem::path& b) {
    // A trailing separator leaves an empty file name: "/opt/app/" becomes "/opt/app", with parent
    // "/opt", aside folder "/opt/.app.old.XXXXXX" and old files at "/opt/.app.old.XXXXXX/app".
    std::filesystem::path target = b.lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    std::filesystem::path parent = target.parent_path();
    // A one-component relative `b` such as "app" has no parent, so the aside folder goes in the
    // working directory.
    if (parent.empty())
        parent = ".";
    std::string pattern = (parent / ("." + target.filename().string() + ".old.XXXXXX")).string();
    // The aside folder is made beside `b` so that moving `b` into it stays on the same file
    // system.
    if (::mkdtemp(pattern.data()) == nullptr)
        return Error{"cannot move " + target.string() + " aside: " + last_os_error_text()};
    const std::filesystem::path aside = pattern;
    const std::filesystem::path old = aside / target.filename();
    if (::rename(target.c_str(), old.c_str()) != 0) {
        Error error{"cannot move " + target.string() + " aside: " + last_os_error_text()};
        ::rmdir(aside.c_str());
        return error;
    }
    if (::rename(a.c_str(), target.c_str()) != 0) {
        std::string text =
            "cannot move " + a.string() + " to " + target.string() + ": " + last_os_error_text();
        // The old folder is put back first; only when that fails is the error extended with where
        // the old files now lie.
        if (::rename(old.c_str(), target.c_str()) != 0)
            return Error{text + "; the old files are left in " + old.string()};
        ::rmdir(aside.c_str());
        return Error{text};
    }
    // What cannot be removed now, the update installer's next run removes.
    remove_folder_once(aside);
    return {};
}

} // namespace

Result<void> exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b) {
    // RENAME_EXCHANGE swaps both names in one step, so `a` ends up holding the old files.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    // errno is saved at once, before any later call can overwrite it.
    const int code = errno;
    if (exchange_unsupported(code))
        return replace_by_renames(a, b);
    return Error{"cannot exchange " + a.string() + " and " + b.string() + ": " + os_error_text(code)};
}

namespace {

// Whether `entry` (statx of it) lies on another file system than `root`'s, or is the root of a mount (a bind
// mount of the same one).
bool on_another_file_system(const struct statx& entry, const struct statx& root) {
    // A different device means another file system. The mount-root flag is trusted only when the
    // mask says the kernel reports it, which catches bind mounts of the same device.
    if (entry.stx_dev_major != root.stx_dev_major || entry.stx_dev_minor != root.stx_dev_minor)
        return true;
    return (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The names in the open folder `fd`, read once; nullopt when it cannot be read.
std::optional<std::vector<std::string>> names_in(int fd) {
    // closedir closes the descriptor given to fdopendir, so a duplicate is listed and the caller's
    // `fd` stays usable for openat and unlinkat.
    int listing_fd = ::dup(fd);
    if (listing_fd < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return std::nullopt;
    }
    // Every name is collected before anything is removed, so names that appear during removal are
    // not read in this pass.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Removes what the open folder `fd` held when it was read, and the folders below it the same way; entries on
// another file system than `root` are left alone. Whether everything is gone.
bool remove_entries_once(int fd, const struct statx& root) {
    auto names = names_in(fd);
    if (!names)
        return false;
    bool all_gone = true;
    for (const std::string& name : *names) {
        struct statx entry {};
        if (::statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &entry) != 0) {
            // An entry that vanished meanwhile counts as removed; any other statx failure leaves
            // the pass incomplete.
            all_gone = all_gone && errno == ENOENT;
            continue;
        }
        if (on_another_file_system(entry, root)) {
            // A mount inside is left alone; its folder then cannot become empty, so the pass
            // reports that not everything is gone.
            all_gone = false;
            continue;
        }
        if (S_ISDIR(entry.stx_mode)) {
            // statx did not follow links, so a symbolic link to a folder is not S_ISDIR and is
            // unlinked like a file. The folder is removed only after its own entries are all gone.
            FileDescriptor below(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!below || !remove_entries_once(below.get(), root) ||
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                all_gone = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            all_gone = false;
        }
    }
    return all_gone;
}

} // namespace

bool remove_folder_once(const std::filesystem::path& folder) {
    // O_NOFOLLOW makes a `folder` that is itself a symbolic link fail to open, so the call returns
    // false without removing anything.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx root {};
    // The root's device comes from the opened folder, so a mount at `folder` itself still counts
    // as the file system to clear.
    if (!fd || ::statx(fd.get(), "", AT_EMPTY_PATH, STATX_TYPE, &root) != 0)
        return false;
    const bool all_gone = remove_entries_once(fd.get(), root);
    fd.reset();
    // rmdir is tried only when every entry went, since it fails on a folder that is not empty.
    return all_gone && ::rmdir(folder.c_str()) == 0;
}

std::set<std::string> package_folders(const std::filesystem::path& folder) {
    std::set<std::string> folders;
    std::ifstream info(folder / kInstallMarker);
    constexpr std::string_view kKey = "folder=";
    // A missing or unreadable install-info gives an empty set. A line "folder=lib" gives "lib", a
    // bare "folder=" is skipped, and repeated lines merge.
    for (std::string line; std::getline(info, line);)
        if (line.starts_with(kKey) && line.size() > kKey.size())
            folders.insert(line.substr(kKey.size()));
    return folders;
}

namespace {

// carried_entry_on_another_file_system below `relative` (a folder of the package, or empty for the top).
std::optional<std::filesystem::path> carried_entry_below(const std::filesystem::path& folder,
                                                         const std::string& relative,
                                                         const std::set<std::string>& package,
                                                         const struct statx& root) {
    // Paths inside the package are opened from `folder` again, such as "/opt/app/lib/plugins"; a
    // folder that is a link or cannot be opened ends this branch with nothing found.
    FileDescriptor fd(::open((relative.empty() ? folder : folder / relative).c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto names = fd ? names_in(fd.get()) : std::nullopt;
    if (!names)
        return std::nullopt; // the installer finds nothing to carry over in a folder it cannot read either
    for (const std::string& name : *names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct statx entry {};
        if (::statx(fd.get(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &entry) != 0)
            continue;
        // Package folders are only looked into and never reported themselves; package entries that
        // are not folders are skipped. For package {"lib"}, a mount at "data" returns
        // "/opt/app/data" and a mount at "lib/x" returns "/opt/app/lib/x".
        if (package.contains(path)) {
            if (!S_ISDIR(entry.stx_mode))
                continue;
            if (auto found = carried_entry_below(folder, path, package, root))
                return found;
        } else if (on_another_file_system(entry, root)) {
            return folder / path;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path>
carried_entry_on_another_file_system(const std::filesystem::path& folder,
                                     const std::set<std::string>& package) {
    struct statx root {};
    // When `folder` cannot be examined, nothing is reported; links are followed for `folder`
    // itself.
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE, &root) != 0)
        return std::nullopt;
    return carried_entry_below(folder, "", package, root);
}

bool is_mount_point(const std::filesystem::path& folder) {
    struct statx own {};
    struct statx above {};
    // Appending ".." and letting statx follow links compares the folder with what lies above it.
    const std::string parent = (folder / "..").string();
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &own) != 0 ||
        ::statx(AT_FDCWD, parent.c_str(), 0, STATX_BASIC_STATS, &above) != 0)
        return false;
    if (own.stx_dev_major != above.stx_dev_major || own.stx_dev_minor != above.stx_dev_minor)
        return true;
    return (own.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (own.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

namespace {

// Only async-signal-safe calls from here on: the calling process may have other threads.
[[noreturn]] void exec_detached_child(char* const* argv, int null_fd, int report_fd) {
    // exec keeps the blocked-signal mask and any ignored signals, so both are reset here to keep
    // the launcher's signal settings out of the installer.
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaction(signal, &default_action, nullptr);
    // When standard input and output cannot be redirected, the errno goes to the parent through
    // the pipe and the child ends with 127.
    if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0 ||
        ::dup2(null_fd, STDERR_FILENO) < 0) {
        int code = errno;
        (void)!::write(report_fd, &code, sizeof code);
        ::_exit(127);
    }
    // Nothing of the launcher's (sockets, the display connection, files) stays open in the installer; the
    // report pipe closes itself at exec.
    if (report_fd > 3)
        ::close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
    ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    ::execve(argv[0], argv, environ);
    // execve returns only on failure; its errno is what the parent reads.
    int code = errno;
    (void)!::write(report_fd, &code, sizeof code);
    ::_exit(127);
}

} // namespace

Result<void> start_detached(const std::vector<std::string>& argv) {
    if (argv.empty())
        return Error{"no program to start"};
    // The arguments are copied and their pointers built before forking, so the child uses only
    // memory that already exists.
    std::vector<std::string> owned = argv;
    std::vector<char*> pointers;
    for (auto& argument : owned)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    // dup2 clears close-on-exec on its copies, so standard input and output stay open in the
    // installer while this original closes at exec.
    FileDescriptor null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_fd)
        return Error{"cannot open /dev/null: " + last_os_error_text()};
    int report[2];
    // Close-on-exec on both ends makes a successful exec close the child's write end without a
    // word.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Error{"cannot start " + argv[0] + ": " + last_os_error_text()};
    FileDescriptor report_read(report[0]), report_write(report[1]);

    pid_t child = ::fork();
    if (child < 0)
        return Error{"cannot start " + argv[0] + ": " + last_os_error_text()};
    if (child == 0) {
        // The intermediate child: a new session, then the program in a grandchild that init adopts.
        ::setsid();
        // The intermediate child exits right after this fork, so the grandchild has no parent
        // waiting on it; an errno from this fork also goes through the pipe.
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            int code = errno;
            (void)!::write(report_write.get(), &code, sizeof code);
            ::_exit(127);
        }
        if (grandchild == 0)
            exec_detached_child(pointers.data(), null_fd.get(), report_write.get());
        ::_exit(0);
    }
    // The parent's write end is closed so that read can see end of file once the children's copies
    // are gone.
    report_write.reset();
    int status = 0;
    // The intermediate child is reaped, retrying after signals, so it does not remain a zombie;
    // its exit status is not looked at.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when exec succeeded; otherwise it carries the errno.
    int code = 0;
    ssize_t got;
    do {
        // read blocks until the grandchild has either exec'd (end of file, 0 bytes) or written its
        // errno. For example, a missing program gives ENOENT, and the error carries os_error_text
        // of that code.
        got = ::read(report_read.get(), &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof code))
        return Error{"cannot start " + argv[0] + ": " + os_error_text(code)};
    return {};
}

} // namespace shell
