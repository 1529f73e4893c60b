#include "shell/plugins/process_plugin.h"

#include "shell/core/app.h"
#include "shell/core/os_error.h"
#include "shell/plugins/plugin_args.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/close_range.h>
#include <unistd.h>

namespace shell {

namespace {

void exit_command(Invocation& invocation) {
    auto code = args::optional(invocation, "code");
    if (!code)
        return invocation.responder.reject(code.error());
    int exit_code = 0;
    if (const Json* given = code.value()) {
        if (!given->is_number_integer() || given->get<long long>() < INT_MIN ||
            given->get<long long>() > INT_MAX)
            return invocation.responder.reject(
                args::invalid(invocation, "code",
                              "invalid type: " + describe_unexpected(*given) + ", expected i32")
                    .message);
        exit_code = static_cast<int>(given->get<long long>());
    }
    AppHandle* app = invocation.app;
    invocation.responder.resolve(nullptr);
    app->exit(exit_code);
}

// The executable's path as it was at start-up: an update replaces the file there, and the restart must run
// the new one (the running image would stay reachable through /proc/self/exe).
const std::string& executable_path() {
    static const std::string path = [] {
        char buffer[PATH_MAX];
        ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length))
                          : std::string("/proc/self/exe");
    }();
    return path;
}

// Marks every descriptor but the standard three close-on-exec, so that the new start inherits no socket or
// file of the old one (the web view's helper processes see their connection end). If the exec fails they stay
// usable.
void close_inherited_on_exec() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    std::error_code error;
    std::vector<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        long fd = std::strtol(name.c_str(), &end, 10);
        if (end && *end == '\0' && fd > 2)
            descriptors.push_back(static_cast<int>(fd));
    }
    for (int fd : descriptors) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

void restart_command(Invocation& invocation) {
    auto arguments = current_arguments();
    if (!arguments)
        return invocation.responder.reject(arguments.error());
    AppHandle* app = invocation.app;
    app->run_exit_hooks();
    std::fflush(stdout);
    std::fflush(stderr);
    close_inherited_on_exec();
    std::vector<char*> argv;
    for (auto& argument : arguments.value())
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(executable_path().c_str(), argv.data());
    if (executable_path() != "/proc/self/exe")
        ::execv("/proc/self/exe", argv.data());
    // Only reached when the new start failed; the program goes on (its stores already saved).
    invocation.responder.reject("failed to restart the program: " + last_os_error_text());
}

} // namespace

Result<std::vector<std::string>> current_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file)
        return Error{"cannot read the program's arguments: " + last_os_error_text()};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (arguments.empty())
        return Error{"cannot read the program's arguments"};
    return arguments;
}

ProcessPlugin::ProcessPlugin() : CommandTablePlugin("process") {
    (void)executable_path();
    add("exit", &exit_command);
    add("restart", &restart_command);
}

} // namespace shell
