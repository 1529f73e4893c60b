/*
 * Exercises launch_client, which starts a program at a given path and returns while the program
 * runs on; small shell scripts in a per-test temporary directory report what they saw through
 * marker files. The tests check the client's arguments, environment and working directory, that
 * the call returns without waiting, that each call starts a new process, and that no child or
 * zombie of the test process remains. They also check that the client starts with no blocked
 * signals and with SIGPIPE not ignored, that failures carry the system's error text, and that
 * descriptors stay as they were. The helpers poll files and read /proc with 20-second deadlines
 * that only matter when a test fails.
 */
#include "src/launch_client.h"
#include "test_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using qh_test::read_file;
using quintara::launch_client;

namespace {

// Waits until `path` exists; the deadline only bounds a failing run.
bool wait_for_file(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A field of /proc/<pid>/status, or none when the process is gone.
std::optional<std::string> proc_status_field(pid_t pid, const std::string& field) {
    // Opening fails once the process has been reaped, which callers read as "gone".
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    if (!in) {
        return std::nullopt;
    }
    for (std::string line; std::getline(in, line);) {
        // Lines look like "PPid:\t1234"; matching with the colon keeps a field from matching a
        // longer name, and the value comes back without its leading tab, "1234" here.
        if (line.starts_with(field + ":")) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return std::nullopt;
}

// Waits until process `pid` has ended: gone from /proc or left as a zombie.
bool wait_until_ended(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto state = proc_status_field(pid, "State");
        // No status file means the process was reaped, and a State beginning with "Z" means it
        // exited but its parent has not yet reaped it; either counts as ended.
        if (!state || state->starts_with("Z")) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Processes whose parent is this test process.
std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> children;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries of /proc are processes; others, such as "self", are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = std::stoi(name);
        // A process that ends between listing and reading yields no value and so never counts.
        if (proc_status_field(pid, "PPid") == self) {
            children.push_back(pid);
        }
    }
    return children;
}

// Counts this process's open descriptors; the iterator's own descriptor is included each time, so
// only the difference between two counts is meaningful.
std::size_t open_fd_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

class LaunchClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qh-launch-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the created
        // directory's name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing in teardown.
        fs::remove_all(dir_, ignored);
    }

    // An executable shell script whose body runs with $OUT set to `out`; it writes nothing itself, so the
    // body decides what lands in the marker. The marker is moved into place whole, so it is complete once it
    // exists.
    fs::path script(const std::string& name, const std::string& body,
                    fs::perms perms = fs::perms::owner_all) {
        // The OUT line gives each script its own output name, which the body can use as "$OUT".
        const fs::path path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\nOUT='" << (dir_ / (name + ".out")).string() << "'\n"
                            << body << "\n";
        // The default, owner_all, makes the script executable by its owner.
        fs::permissions(path, perms);
        return path;
    }

    fs::path dir_;
};

TEST_F(LaunchClientTest, StartsTheProgramWithNoArgumentsAndTheLaunchersSurroundings) {
    ::setenv("QH_LAUNCH_TEST_VALUE", "from the launcher", 1);
    const fs::path marker = dir_ / "marker";
    // The body writes to a temporary file and renames it onto the marker, so wait_for_file only
    // sees the marker once all four lines are in it.
    const fs::path program = script("client.sh", "{ echo \"args=$#\"; echo \"arg0=$0\"; pwd; "
                                                 "echo \"env=$QH_LAUNCH_TEST_VALUE\"; } > \"$OUT.tmp\"\n"
                                                 "mv \"$OUT.tmp\" '" +
                                                     marker.string() + "'");
    const auto started = launch_client(program.string());
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_TRUE(wait_for_file(marker));
    // An args count of 0 shows that no arguments were passed, $0 that the script was started by
    // the given path, and pwd that it runs in the test's own working directory.
    EXPECT_EQ(read_file(marker), "args=0\narg0=" + program.string() + "\n" + fs::current_path().string() +
                                     "\nenv=from the launcher\n");
    ::unsetenv("QH_LAUNCH_TEST_VALUE");
}

TEST_F(LaunchClientTest, ReturnsWithoutWaitingForTheClient) {
    // The client waits for a file that only the test creates after launch_client has returned.
    const fs::path go = dir_ / "go";
    const fs::path done = dir_ / "done";
    const fs::path program = script("waiter.sh", "while [ ! -e '" + go.string() +
                                                     "' ]; do sleep 0.01; done; : > '" + done.string() + "'");
    const auto started = launch_client(program.string());
    ASSERT_TRUE(started.ok()) << started.error();
    // If launch_client waited for its client it would never return, since go is created only
    // below; right after the return, done must still be missing.
    EXPECT_FALSE(fs::exists(done));
    std::ofstream(go).put('x');
    EXPECT_TRUE(wait_for_file(done));
}

TEST_F(LaunchClientTest, EveryCallStartsAnotherProcess) {
    const fs::path log = dir_ / "pids";
    // $$ is the shell's own process id, appended once per run.
    const fs::path program = script("twice.sh", "echo $$ >> '" + log.string() + "'");
    ASSERT_TRUE(launch_client(program.string()).ok());
    ASSERT_TRUE(launch_client(program.string()).ok());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> pids;
    // Re-reads the whole log each round until both runs have written their line.
    while (pids.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::istringstream lines(read_file(log));
        pids.clear();
        for (std::string line; std::getline(lines, line);) {
            pids.push_back(line);
        }
    }
    ASSERT_EQ(pids.size(), 2u);
    // Two distinct ids mean two separate processes.
    EXPECT_NE(pids[0], pids[1]);
}

TEST_F(LaunchClientTest, LeavesNoChildAndNoZombieBehind) {
    const fs::path marker = dir_ / "pid";
    const fs::path program =
        script("quick.sh", "echo $$ > \"$OUT.tmp\"; mv \"$OUT.tmp\" '" + marker.string() + "'");
    const auto started = launch_client(program.string());
    ASSERT_TRUE(started.ok()) << started.error();

    // The helper process is reaped before launch_client returns and the client is no child of ours.
    int status = 0;
    // waitpid(-1, WNOHANG) returns 0 while any child still runs, and -1 with ECHILD only when this
    // process has no children at all, so this proves that the helper is already reaped and that
    // the client is not our child.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    ASSERT_TRUE(wait_for_file(marker));
    // The script wrote its own $$, so this is the client's process id.
    const pid_t client = std::stoi(read_file(marker));
    ASSERT_TRUE(wait_until_ended(client));
    const auto parent = proc_status_field(client, "PPid");
    if (parent) { // still listed: a zombie, which must belong to somebody else
        EXPECT_NE(*parent, std::to_string(::getpid()));
    }
    // A full scan of /proc, as a second check alongside waitpid.
    EXPECT_TRUE(children_of_this_process().empty());
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LaunchClientTest, ClientStartsWithCleanSignalState) {
    // The launcher may block signals on its thread and ignore SIGPIPE; the client gets neither.
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigaddset(&block, SIGTERM);
    // Blocks two signals on the calling thread; a forked child inherits that mask unless
    // launch_client resets it.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &saved), 0);
    struct sigaction ignore {
    }, saved_pipe{};
    ignore.sa_handler = SIG_IGN;
    // Ignores SIGPIPE for the whole process; saved_pipe keeps the previous disposition so it can
    // be restored.
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved_pipe), 0);

    const fs::path marker = dir_ / "signals";
    const fs::path program =
        // The shell reads its own status with builtins only: while it forks a command, the shell blocks every
        // signal for a moment, which a forked reader (grep) could see.
        script("signals.sh",
               "while read -r line; do case $line in SigBlk:* | SigIgn:*) echo \"$line\" ;; esac; "
               "done < /proc/$$/status > \"$OUT.tmp\"; mv \"$OUT.tmp\" '" +
                   marker.string() + "'");
    // The result is not asserted at once, so both settings are restored below even when the launch
    // failed.
    const auto started = launch_client(program.string());

    ::sigaction(SIGPIPE, &saved_pipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_TRUE(wait_for_file(marker));

    std::istringstream lines(read_file(marker));
    std::string blocked_line, ignored_line;
    std::getline(lines, blocked_line);
    std::getline(lines, ignored_line);
    // SigBlk is the blocked mask in hex; all zeros means no signal is blocked.
    EXPECT_EQ(blocked_line, "SigBlk:\t0000000000000000");
    ASSERT_TRUE(ignored_line.starts_with("SigIgn:\t")) << ignored_line;
    // substr(8) skips "SigIgn:" and its tab; the rest is a hex mask in which signal n is bit n-1.
    const unsigned long long ignored = std::stoull(ignored_line.substr(8), nullptr, 16);
    // Only SIGPIPE is checked, since the shell may ignore other signals on its own.
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << ignored_line;
}

TEST_F(LaunchClientTest, FailuresCarryTheErrorOfTheStart) {
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "plain.txt") << "#!/bin/sh\necho never\n";
    fs::permissions(dir_ / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
    // The file has neither a #! line nor a binary format the system knows, so exec fails with a
    // format error.
    std::ofstream(dir_ / "garbage") << "\x01\x02\x03 not a program\n";
    fs::permissions(dir_ / "garbage", fs::perms::owner_all);

    // Each error text is the system message with its errno number: 2 for ENOENT, 13 for EACCES, 8
    // for ENOEXEC, 20 for ENOTDIR and 22 for EINVAL. The embedded-NUL path is ten characters:
    // "/bin/sh", the NUL and "-c".
    const struct {
        std::string name;
        std::string path;
        std::string error;
    } cases[] = {
        {"missing", (dir_ / "missing.exe").string(), "No such file or directory (os error 2)"},
        {"missing_folder", (dir_ / "nowhere" / "Wow.exe").string(), "No such file or directory (os error 2)"},
        {"empty", "", "No such file or directory (os error 2)"},
        {"folder", (dir_ / "folder").string(), "Permission denied (os error 13)"},
        {"not_executable", (dir_ / "plain.txt").string(), "Permission denied (os error 13)"},
        {"no_program_format", (dir_ / "garbage").string(), "Exec format error (os error 8)"},
        {"file_as_folder", (dir_ / "plain.txt" / "x").string(), "Not a directory (os error 20)"},
        // The path is taken as given: a bare name is not looked up in PATH.
        {"bare_name_not_searched", "sh", "No such file or directory (os error 2)"},
        {"embedded_nul", std::string("/bin/sh\0-c", 10), "Invalid argument (os error 22)"},
    };
    // Restores the working directory even when an assertion below ends the test early.
    struct RestoreCwd {
        fs::path saved = fs::current_path();
        ~RestoreCwd() { fs::current_path(saved); }
    } restore;
    // Running from the temporary directory makes a bare "sh" resolve to a file here that does not
    // exist, so only a PATH search could find it.
    fs::current_path(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t fds_before = open_fd_count();
        const auto started = launch_client(c.path);
        ASSERT_FALSE(started.ok());
        // The message quotes the path as given, including an embedded NUL.
        EXPECT_EQ(started.error(), "Konnte '" + c.path + "' nicht starten: " + c.error);
        EXPECT_EQ(open_fd_count(), fds_before) << "the status pipe must be closed";
        int status = 0;
        // The same waitpid check as above: no helper from a failed start may remain.
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "no helper process may be left";
    }
}

TEST_F(LaunchClientTest, SuccessLeavesTheLaunchersDescriptorsAsTheyWere) {
    const fs::path marker = dir_ / "fd";
    const fs::path program = script("fd.sh", ": > '" + marker.string() + "'");
    // Counted before the launch, so a pipe or other descriptor left open by it shows up as a
    // difference.
    const std::size_t fds_before = open_fd_count();
    ASSERT_TRUE(launch_client(program.string()).ok());
    EXPECT_EQ(open_fd_count(), fds_before);
    // Waiting for the marker shows that the client actually ran.
    EXPECT_TRUE(wait_for_file(marker));
}

} // namespace
