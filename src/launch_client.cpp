#include "src/launch_client.h"

#include "shell/core/os_error.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quintara {

namespace {

class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

// Blocks every signal of the calling thread for its lifetime, so that no handler of the launcher runs in a
// forked child before it has reset the handlers.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &saved_);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

  private:
    sigset_t saved_;
};

// Everything below runs in a forked child of a possibly multi-threaded process: async-signal-safe calls only,
// no allocation, no locks.

void report_errno(int fd, int error) {
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// The client: default handlers for every caught signal and for SIGPIPE, an empty signal mask, then exec.
[[noreturn]] void exec_client(char* const argv[], char* const envp[], int status_fd) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0) {
            continue;
        }
        const bool caught = (current.sa_flags & SA_SIGINFO) != 0 ||
                            (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (caught || sig == SIGPIPE) {
            ::sigaction(sig, &default_action, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, envp);
    report_errno(status_fd, errno);
    ::_exit(127);
}

// The intermediate child: starts the client and ends at once, so that the client is re-parented and reaped by
// the system instead of becoming our zombie.
[[noreturn]] void run_intermediate(char* const argv[], char* const envp[], int status_fd) {
    const pid_t client = ::_Fork();
    if (client == 0) {
        exec_client(argv, envp, status_fd);
    }
    if (client < 0) {
        report_errno(status_fd, errno);
        ::_exit(1);
    }
    ::_exit(0);
}

} // namespace

shell::Result<void> launch_client(const std::string& path) {
    const auto failure = [&path](int error) {
        return shell::Error{"Konnte '" + path + "' nicht starten: " + shell::os_error_text(error)};
    };
    if (path.find('\0') != std::string::npos) {
        return failure(EINVAL); // the path the system would see is not the path we were given
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return failure(errno);
    }
    UniqueFd status_read(fds[0]);
    UniqueFd status_write(fds[1]);

    // Prepared before forking: the child must not allocate.
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char** const envp = environ;

    pid_t intermediate;
    {
        AllSignalsBlocked blocked;
        intermediate = ::_Fork();
        if (intermediate == 0) {
            ::close(fds[0]);
            run_intermediate(argv, envp, fds[1]);
        }
    }
    if (intermediate < 0) {
        return failure(errno);
    }
    // From here the write end lives only in the client (until its exec closes it) and the intermediate child.
    status_write.reset();

    int wait_status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(intermediate, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    // waited < 0 (ECHILD) happens when SIGCHLD is ignored and the system reaped it; the pipe still tells.

    int child_errno = 0;
    std::size_t received = 0;
    auto* bytes = reinterpret_cast<char*>(&child_errno);
    while (received < sizeof child_errno) {
        const ssize_t n = ::read(status_read.get(), bytes + received, sizeof child_errno - received);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failure(errno);
        }
        if (n == 0) {
            break;
        }
        received += static_cast<std::size_t>(n);
    }
    if (received == sizeof child_errno) {
        return failure(child_errno);
    }
    if (waited == intermediate && !(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)) {
        return failure(ECHILD); // the intermediate child died before it could start the client
    }
    return {};
}

} // namespace quintara
