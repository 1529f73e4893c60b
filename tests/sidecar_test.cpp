// The sidecar runner: lookup beside the executable, the line rule, and the events of real child processes.
#include "shell/core/sidecar.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using shell::SidecarEvent;

// Each pair maps an executable path to the folder searched for sidecars. That folder is the
// executable's own folder, except that a last folder named exactly "deps" is stepped over to its
// parent. The cases "/opt/deps/x/launcher" and "/opt/depsy/launcher" show that "deps" higher up,
// or a name that only starts with "deps", is not stepped over.
TEST(SidecarLookup, UsesTheExecutablesFolderOrTheParentOfDeps) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/quintara/quintara-launcher", "/opt/quintara"},
        {"/opt/quintara/deps/quintara-launcher", "/opt/quintara"},
        {"/opt/deps/x/launcher", "/opt/deps/x"},
        {"/opt/depsy/launcher", "/opt/depsy"},
        {"/launcher", "/"},
    };
    for (const auto& [executable, folder] : cases) {
        auto found = shell::sidecar_folder_for(executable);
        ASSERT_TRUE(found) << executable;
        EXPECT_EQ(*found, fs::path(folder)) << executable;
    }
    // These three paths give no folder to search, and each is refused with the same fixed error
    // text rather than an empty or root path.
    for (const std::string executable : {"/", "launcher", ""}) {
        auto found = shell::sidecar_folder_for(executable);
        ASSERT_FALSE(found) << executable;
        EXPECT_EQ(found.error(), "current executable path has no parent");
    }
}

// Without a folder argument, the lookup starts from the running test binary, read here through
// /proc/self/exe, so this check relies on the Linux proc filesystem. A folder given explicitly is
// used as it stands, and the name gets no suffix either way.
TEST(SidecarLookup, FindsTheSidecarBesideTheRunningExecutable) {
    auto path = shell::sidecar_path("7za");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, fs::read_symlink("/proc/self/exe").parent_path() / "7za")
        << "no suffix on this platform";
    auto explicit_folder = shell::sidecar_path("7za", "/some/folder");
    ASSERT_TRUE(explicit_folder);
    EXPECT_EQ(*explicit_folder, fs::path("/some/folder/7za"));
}

// feed returns only the lines it has completed and keeps the rest for the next read; finish hands
// out whatever is left. A line feed among the held bytes ends the line, and a return before it
// stays inside. Only when no line feed is held do returns end lines. So "abc" then "\rdef\n" gives
// one line, while "end\r" then "\n" gives two, because the return had already ended a line before
// the line feed arrived.
TEST(LineSplitter, EndsLinesAfterLineFeedThenCarriageReturn) {
    struct Case {
        std::vector<std::string> reads;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{"one\ntwo\n"}, {"one\n", "two\n"}},
        {{"crlf\r\n"}, {"crlf\r\n"}},
        {{"a\rb\n"}, {"a\rb\n"}},             // a line feed among the bytes wins over an earlier return
        {{"50%\r60%\r"}, {"50%\r", "60%\r"}}, // progress lines end at their returns
        {{"par", "tial\n"}, {"partial\n"}},
        {{"abc", "\rdef\n"}, {"abc\rdef\n"}},
        {{"end\r", "\n"}, {"end\r", "\n"}},
        {{"no ending"}, {"no ending"}},
        {{""}, {}},
        {{"\n\n"}, {"\n", "\n"}},
    };
    for (const auto& test : cases) {
        shell::LineSplitter splitter;
        std::vector<std::string> lines;
        for (const auto& read : test.reads) {
            for (auto& line : splitter.feed(read)) {
                lines.push_back(line);
            }
        }
        // The "" case expects no lines, so finish reports nothing when the remainder is empty
        // rather than an empty line.
        if (auto last = splitter.finish()) {
            lines.push_back(*last);
        }
        EXPECT_EQ(lines, test.lines) << ::testing::PrintToString(test.reads);
    }
}

// Each test gets its own temporary folder, named after the process id and the test name, so
// concurrent runs do not share files. Removing the folder before creating it clears anything left
// from an earlier run.
class SidecarRun : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("qh-sidecar-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // When executable is false, only owner read is kept, so that a spawn of the script fails on
    // permission.
    fs::path script(const std::string& name, const std::string& body, bool executable = true) {
        fs::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
        return path;
    }

    // Drains events until next_event returns nothing. If spawning fails, the expectation records
    // the error and an empty list comes back, so callers assert non-emptiness before using back().
    static std::vector<SidecarEvent> run(const fs::path& program,
                                         const std::vector<std::string>& arguments = {}) {
        auto child = shell::spawn_sidecar(program, arguments);
        EXPECT_TRUE(child) << child.error();
        std::vector<SidecarEvent> events;
        if (child) {
            while (auto event = (*child)->next_event()) {
                events.push_back(*event);
            }
        }
        return events;
    }

    // Keeps the order in which events arrived, so the lines of one stream can be compared in
    // sequence.
    static std::vector<std::string> texts(const std::vector<SidecarEvent>& events, SidecarEvent::Kind kind) {
        std::vector<std::string> found;
        for (const auto& event : events) {
            if (event.kind == kind) {
                found.push_back(event.text);
            }
        }
        return found;
    }

    fs::path folder;
};

// Only the order within each stream is checked, not how the two streams interleave. The
// unterminated "tail" must still arrive at the end, and "with space" must reach the script as one
// argument.
TEST_F(SidecarRun, DeliversLinesOfBothStreamsThenTheExitCode) {
    auto program = script("talk", "printf 'out one\\nout two\\r\\n'\n"
                                  "printf 'err one\\n' >&2\n"
                                  "printf 'arg:%s\\n' \"$@\"\n"
                                  "printf 'tail'\n"
                                  "exit 3\n");
    auto events = run(program, {"x", "with space", "-y"});
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(texts(events, SidecarEvent::Kind::stdout_line),
              (std::vector<std::string>{"out one\n", "out two\r\n", "arg:x\n", "arg:with space\n", "arg:-y\n",
                                        "tail"}));
    EXPECT_EQ(texts(events, SidecarEvent::Kind::stderr_line), (std::vector<std::string>{"err one\n"}));
    EXPECT_EQ(events.back().kind, SidecarEvent::Kind::terminated) << "termination is the last event";
    EXPECT_EQ(events.back().exit_code, 3);
}

// cat reads until end of input; reaching "done" with exit code 0 shows that the child's standard
// input is already at end when it starts.
TEST_F(SidecarRun, StandardInputIsEmpty) {
    auto program = script("reader", "cat\necho done\n");
    auto events = run(program);
    EXPECT_EQ(texts(events, SidecarEvent::Kind::stdout_line), (std::vector<std::string>{"done\n"}));
    EXPECT_EQ(events.back().exit_code, 0);
}

// The shell kills itself with signal 9, so there is no exit status to report, and the terminated
// event carries nullopt instead of a number.
TEST_F(SidecarRun, ASignalLeavesNoExitCode) {
    auto program = script("crash", "echo before\nkill -9 $$\n");
    auto events = run(program);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, SidecarEvent::Kind::terminated);
    EXPECT_EQ(events.back().exit_code, std::nullopt);
}

// Twenty thousand lines on each stream is far more than a pipe buffers. Both streams are therefore
// drained while the child runs; a reader stuck on one stream could leave the child blocked writing
// the other.
TEST_F(SidecarRun, ALongOutputArrivesWhole) {
    auto program =
        script("flood", "i=0\nwhile [ $i -lt 20000 ]; do echo line $i; echo err $i >&2; i=$((i+1)); done\n");
    auto events = run(program);
    auto out = texts(events, SidecarEvent::Kind::stdout_line);
    auto err = texts(events, SidecarEvent::Kind::stderr_line);
    ASSERT_EQ(out.size(), 20000u);
    ASSERT_EQ(err.size(), 20000u);
    EXPECT_EQ(out[12345], "line 12345\n");
    EXPECT_EQ(err[19999], "err 19999\n");
    EXPECT_EQ(events.back().exit_code, 0);
}

// A failed start reports the system message followed by the errno in "(os error N)" form, here 2
// for a missing file and 13 for missing execute permission.
TEST_F(SidecarRun, AProgramThatCannotStartFailsWithTheSystemsText) {
    auto missing = shell::spawn_sidecar(folder / "7za", {"x"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    auto not_executable = shell::spawn_sidecar(script("plain", "exit 0\n", false), {});
    ASSERT_FALSE(not_executable);
    EXPECT_EQ(not_executable.error(), "Permission denied (os error 13)");
}

// QH_BUILD_DIR comes from the build. Asking the real extractor to unpack a nonexistent archive
// must end with a non-zero code and name that archive on standard error.
TEST_F(SidecarRun, RunsTheRealExtractor) {
    fs::path seven_zip = fs::path(QH_BUILD_DIR) / "7za";
    ASSERT_TRUE(fs::exists(seven_zip)) << "the build places 7za in " << QH_BUILD_DIR;
    auto events = run(seven_zip, {"x", (folder / "missing.7z").string(), "-o" + folder.string(), "-y"});
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().exit_code, 0);
    std::string error_output;
    for (const auto& line : texts(events, SidecarEvent::Kind::stderr_line)) {
        error_output += line;
    }
    EXPECT_NE(error_output.find("missing.7z"), std::string::npos) << error_output;
}

} // namespace
