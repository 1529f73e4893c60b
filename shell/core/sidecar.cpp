/*
 * Locates helper programs beside the running executable and runs one as a child process whose
 * output arrives as a queue of events. spawn_sidecar points the child's stdin at /dev/null and its
 * stdout and stderr at pipes. Two reader threads cut each stream into lines with LineSplitter and
 * push them into the SidecarChild. A waiter thread reaps the child, joins the readers, pushes the
 * terminated event and closes the queue. The consumer calls next_event until it returns nullopt.
 * Destroying the SidecarChild joins the waiter, so it blocks until the child has exited.
 */
#include "shell/core/sidecar.h"

#include "shell/core/os_error.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace shell {
namespace {

// Owns one file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // O_CLOEXEC keeps these ends out of the child, which gets only the copies that dup2 places on
    // descriptors 0 to 2; those copies do not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return Error{last_os_error_text()};
    }
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Owns posix_spawn's two attribute objects.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

Result<std::filesystem::path> sidecar_folder_for(const std::filesystem::path& executable) {
    // Returns the executable's folder, or that folder's parent when it is named "deps". For
    // example, "/opt/app/deps/tool" gives "/opt/app" and "/opt/app/bin/tool" gives "/opt/app/bin".
    // Only one "deps" level is dropped.
    if (!executable.has_filename() || !executable.has_parent_path()) {
        return Error{"current executable path has no parent"};
    }
    std::filesystem::path folder = executable.parent_path();
    if (folder.filename() == "deps") {
        folder = folder.parent_path();
    }
    return folder;
}

Result<std::filesystem::path> sidecar_path(std::string_view name) {
    std::error_code error;
    // On Linux, /proc/self/exe is a link to the running executable; reading it gives that
    // executable's path.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return Error{os_error_text(error.value())};
    }
    auto folder = sidecar_folder_for(executable);
    if (!folder) {
        return Error{folder.error()};
    }
    return *folder / std::string(name);
}

Result<std::filesystem::path> sidecar_path(std::string_view name, const std::filesystem::path& folder) {
    // An empty folder means the default: beside the running executable.
    if (folder.empty()) {
        return sidecar_path(name);
    }
    return folder / std::string(name);
}

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
    held_.append(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        // Lines keep their terminator. A '\n' is searched for first, and '\r' only when no '\n'
        // remains in the held bytes. So "a\r\nb\n" gives "a\r\n" and "b\n", while "50%\r60%\r"
        // gives "50%\r" and "60%\r".
        std::size_t end = held_.find('\n', start);
        if (end == std::string::npos) {
            end = held_.find('\r', start);
        }
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(held_.substr(start, end + 1 - start));
        start = end + 1;
    }
    // Bytes after the last terminator stay held for the next feed or for finish.
    held_.erase(0, start);
    return lines;
}

std::optional<std::string> LineSplitter::finish() {
    if (held_.empty()) {
        return std::nullopt;
    }
    // Hands out the unterminated tail and leaves held_ empty, so a second call returns nullopt.
    return std::exchange(held_, std::string());
}

SidecarChild::~SidecarChild() {
    if (waiter_.joinable()) {
        waiter_.join();
    }
}

void SidecarChild::push(SidecarEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // The notify comes after the lock is released, so the woken consumer does not block straight
    // away on the mutex.
    ready_.notify_one();
}

void SidecarChild::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

std::optional<SidecarEvent> SidecarChild::next_event() {
    std::unique_lock lock(mutex_);
    // Events queued before close are still returned; nullopt comes only once the queue is both
    // empty and closed.
    ready_.wait(lock, [this] { return !events_.empty() || closed_; });
    if (events_.empty()) {
        return std::nullopt;
    }
    SidecarEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

Result<std::unique_ptr<SidecarChild>> spawn_sidecar(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments) {
    auto out = make_pipe();
    if (!out) {
        return Error{out.error()};
    }
    auto err = make_pipe();
    if (!err) {
        return Error{err.error()};
    }
    // The child reads end of input at once instead of inheriting the launcher's stdin.
    UniqueFd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_input.get() < 0) {
        return Error{last_os_error_text()};
    }

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, null_input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, out->write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err->write_end.get(), STDERR_FILENO);
    // The program starts with no blocked signals and default handlers, whatever the launcher set for itself.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program_text = program.string();
    std::vector<std::string> argv_storage;
    argv_storage.reserve(arguments.size() + 1);
    argv_storage.push_back(program_text);
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argv_storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno, hence os_error_text(failed).
    // On this return and the earlier ones, the pipe ends and /dev/null are closed by their owners.
    int failed =
        posix_spawn(&pid, program_text.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (failed != 0) {
        return Error{os_error_text(failed)};
    }
    // The launcher's copies of the write ends must be closed, or the readers would never see end
    // of file after the child exits.
    out->write_end.reset();
    err->write_end.reset();

    std::unique_ptr<SidecarChild> child(new SidecarChild());
    child->pid_ = pid;
    // The threads use this raw pointer. The SidecarChild's destructor joins the waiter, which
    // joins both readers, before the object goes away.
    SidecarChild* channel = child.get();

    auto reader = [channel](UniqueFd fd, SidecarEvent::Kind kind) {
        LineSplitter splitter;
        // A read error ends that stream with an error event. End of file first flushes any
        // unterminated last line as one more event.
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                channel->push(SidecarEvent{SidecarEvent::Kind::error, last_os_error_text(), std::nullopt});
                break;
            }
            if (got == 0) {
                if (auto last = splitter.finish()) {
                    channel->push(SidecarEvent{kind, std::move(*last), std::nullopt});
                }
                break;
            }
            for (auto& line : splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
                channel->push(SidecarEvent{kind, std::move(line), std::nullopt});
            }
        }
    };
    // Each reader owns its read end, which closes when the reader's lambda returns.
    std::thread stdout_reader(reader, std::move(out->read_end), SidecarEvent::Kind::stdout_line);
    std::thread stderr_reader(reader, std::move(err->read_end), SidecarEvent::Kind::stderr_line);

    // The waiter reports the end only after both outputs are drained, so that termination is the last event.
    child->waiter_ = std::thread([channel, pid, stdout_reader = std::move(stdout_reader),
                                  stderr_reader = std::move(stderr_reader)]() mutable {
        int status = 0;
        pid_t reaped = -1;
        do {
            reaped = ::waitpid(pid, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        // The error text is taken right after waitpid, before the joins can change errno.
        std::string wait_error = reaped < 0 ? last_os_error_text() : std::string();
        stdout_reader.join();
        stderr_reader.join();
        if (reaped < 0) {
            channel->push(SidecarEvent{SidecarEvent::Kind::error, wait_error, std::nullopt});
            channel->push(SidecarEvent{SidecarEvent::Kind::terminated, {}, std::nullopt});
        } else {
            std::optional<int> code;
            // An exit code is given only for a normal exit; a child ended by a signal reports
            // terminated with no code.
            if (WIFEXITED(status)) {
                code = WEXITSTATUS(status);
            }
            channel->push(SidecarEvent{SidecarEvent::Kind::terminated, {}, code});
        }
        // Closing after terminated makes next_event return nullopt once the terminated event has
        // been taken.
        channel->close();
    });
    return child;
}

} // namespace shell
