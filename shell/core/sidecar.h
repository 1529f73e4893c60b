// The sidecar runner: finds an auxiliary program shipped beside the launcher, starts it with its standard
// input on /dev/null and its output on pipes, and reports what it does as a stream of events, in the order
// they happened. Two threads read the output pipes and a third waits for the program's end; the caller takes
// the events from a channel that closes after the termination event.
#pragma once

#include "shell/core/result.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace shell {

// The folder sidecars live in, for a launcher executable at `executable`: the executable's folder, or that
// folder's parent when it is named "deps". Fails with "current executable path has no parent". Any thread.
Result<std::filesystem::path> sidecar_folder_for(const std::filesystem::path& executable);

// The path of sidecar `name` beside the running executable (/proc/self/exe). The file is not looked at. Fails
// with the operating system's text when the executable's path cannot be read. Any thread.
Result<std::filesystem::path> sidecar_path(std::string_view name);

// The path of sidecar `name` in `folder`, or beside the running executable when `folder` is empty. Any
// thread.
Result<std::filesystem::path> sidecar_path(std::string_view name, const std::filesystem::path& folder);

struct SidecarEvent {
    enum class Kind {
        stdout_line, // `text`: one line of standard output, with its ending
        stderr_line, // `text`: one line of standard error, with its ending
        error,       // `text`: the runner could not read an output
        terminated,  // `exit_code`: the program ended; no code when a signal ended it
    };
    Kind kind;
    std::string text;
    std::optional<int> exit_code;
};

// Splits a byte stream into lines: a line ends after the first line feed among the bytes at hand; when they
// hold none, after the first carriage return; when they hold neither, it goes on with the next bytes. The
// ending stays in the line. Used by the output readers; any thread, one splitter per stream.
class LineSplitter {
  public:
    // Adds the bytes just read and returns the lines they complete.
    std::vector<std::string> feed(std::string_view bytes);
    // At the end of the stream: the unfinished last line, if any.
    std::optional<std::string> finish();

  private:
    std::string held_;
};

// A started sidecar. Any one thread may take its events; destroying it waits for the program and its threads.
class SidecarChild {
  public:
    ~SidecarChild();
    SidecarChild(const SidecarChild&) = delete;
    SidecarChild& operator=(const SidecarChild&) = delete;

    // Blocks until the next event; none once the channel has closed (after the termination event).
    std::optional<SidecarEvent> next_event();

    int pid() const { return pid_; }

  private:
    friend Result<std::unique_ptr<SidecarChild>> spawn_sidecar(const std::filesystem::path&,
                                                               const std::vector<std::string>&);
    SidecarChild() = default;
    void push(SidecarEvent event);
    void close();

    int pid_ = -1;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<SidecarEvent> events_;
    bool closed_ = false;
    std::thread waiter_;
};

// Starts `program` with `arguments` (argv[0] is the program's path) in the launcher's working directory and
// environment. Fails with the operating system's text when it cannot be started (for instance a missing file:
// "No such file or directory (os error 2)"). Any thread.
Result<std::unique_ptr<SidecarChild>> spawn_sidecar(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments);

} // namespace shell
