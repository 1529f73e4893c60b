/*
 * Starts the launcher and answers the page's commands. run registers the plugins, a shared
 * DownloadState and dispatch_command with a builder, builds the application context on a helper
 * thread with a larger stack, then gives the main thread to the app's run loop. dispatch_command
 * finds a handler by exact name. Each handler that takes arguments reads them as strings, rejects
 * on the first failed read, and otherwise resolves or rejects with its result. download_client
 * instead hands a copy of the invocation to a spawned task.
 */
#include "src/lib.h"

#include "shell/core/app.h"
#include "shell/core/os_error.h"
#include "shell/plugins/plugins.h"
#include "src/context.h"
#include "src/downloader/download_command.h"
#include "src/downloader/download_state.h"
#include "src/launch_client.h"
#include "src/realmcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pthread.h>

namespace quintara {

namespace {

// 8 * 1024 * 1024 = 8388608 bytes, the stack size requested for the context thread.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Every startup failure ends here: the message goes to stderr, is flushed, and the process exits
// with status 101.
[[noreturn]] void fail_startup(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

// An empty result means build_app_context threw, which the main thread reports differently from a
// result that holds an error.
struct ContextJob {
    std::optional<shell::Result<shell::AppContext>> result;
};

void* build_context_on_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        // The result is emplaced only after build_app_context returns, so an exception leaves it
        // empty; catching here keeps the exception inside the thread function.
        job->result.emplace(build_app_context());
    } catch (...) {
        // Reported by the waiting main thread.
    }
    return nullptr;
}

// Builds the AppContext on its own named thread with an 8 MiB stack while the main thread waits.
shell::AppContext build_context_with_large_stack() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    ContextJob job;
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, &build_context_on_thread, &job);
    // The attributes are destroyed whether or not creation succeeded; an already created thread
    // keeps its stack size.
    pthread_attr_destroy(&attributes);
    if (error != 0)
        fail_startup("unable to create thread with 8MiB stack: " + shell::os_error_text(error));
    pthread_setname_np(thread, "qh-context");
    // The join must come before job is read: the thread writes into job, which lives on this stack
    // frame.
    pthread_join(thread, nullptr);
    if (!job.result)
        fail_startup("Failed to create the generated application context.");
    if (!job.result->ok())
        fail_startup("Failed to create the generated application context: " + job.result->error());
    return std::move(job.result->value());
}

using shell::Invocation;
using shell::Json;
using shell::read_string_arg;

// A successful Result<void> resolves the call with null; a failed one rejects it with the error
// text.
void answer(const Invocation& invocation, const shell::Result<void>& result) {
    if (result)
        invocation.responder.resolve(nullptr);
    else
        invocation.responder.reject(result.error());
}

void command_greet(Invocation& invocation) {
    auto name = read_string_arg(invocation, "name", /*borrowed=*/true);
    if (!name)
        return invocation.responder.reject(name.error());
    invocation.responder.resolve(greet(name.value()));
}

void command_cancel_download(Invocation& invocation) {
    auto state = invocation.app->state().get<DownloadState>();
    // This only sets the flag, with no ordering of other memory, and answers at once.
    state->cancel_flag->store(true, std::memory_order_relaxed);
    invocation.responder.resolve(nullptr);
}

void command_launch_client(Invocation& invocation) {
    auto path = read_string_arg(invocation, "path");
    if (!path)
        return invocation.responder.reject(path.error());
    answer(invocation, launch_client(path.value()));
}

void command_check_realmlist(Invocation& invocation) {
    auto client_path = read_string_arg(invocation, "clientPath");
    if (!client_path)
        return invocation.responder.reject(client_path.error());
    auto realm_type = read_string_arg(invocation, "realmType");
    if (!realm_type)
        return invocation.responder.reject(realm_type.error());
    auto check = realmcheck::check_realmlist(client_path.value(), realm_type.value());
    if (!check)
        return invocation.responder.reject(check.error());
    invocation.responder.resolve(realmcheck::to_json(check.value()));
}

void command_fix_realmlist(Invocation& invocation) {
    auto client_path = read_string_arg(invocation, "clientPath");
    if (!client_path)
        return invocation.responder.reject(client_path.error());
    auto realm_type = read_string_arg(invocation, "realmType");
    if (!realm_type)
        return invocation.responder.reject(realm_type.error());
    answer(invocation, realmcheck::fix_realmlist(client_path.value(), realm_type.value()));
}

void command_download_client(Invocation& invocation) {
    // Runs as one task; its arguments are read inside it, so their rejections answer the same call later.
    invocation.app->tasks().spawn([invocation]() mutable { downloader::run_download_command(invocation); });
}

} // namespace

std::string greet(const std::string& name) {
    return "Hello, " + name + "! You've been greeted from the native side.";
}

bool dispatch_command(Invocation& invocation) {
    using Command = void (*)(Invocation&);
    static constexpr std::pair<std::string_view, Command> kCommands[] = {
        {"download_client", &command_download_client}, {"cancel_download", &command_cancel_download},
        {"check_realmlist", &command_check_realmlist}, {"launch_client", &command_launch_client},
        {"fix_realmlist", &command_fix_realmlist},     {"greet", &command_greet},
    };
    // The table is searched in order for an exact match; an unknown name returns false and leaves
    // the invocation unanswered.
    for (const auto& [name, command] : kCommands) {
        if (invocation.command == name) {
            command(invocation);
            return true;
        }
    }
    return false;
}

void run() {
    shell::Builder builder;
    builder.plugin(shell::plugins::opener(/*open_links_in_browser=*/true))
        .plugin(shell::plugins::http())
        .plugin(shell::plugins::store())
        .plugin(shell::plugins::updater())
        .plugin(shell::plugins::process())
        .plugin(shell::plugins::notification())
        .plugin(shell::plugins::shell())
        .plugin(shell::plugins::dialog())
        .plugin(shell::plugins::credentials());
    builder.manage(std::make_shared<DownloadState>());
    builder.invoke_handler(&dispatch_command);

    // The context is built after the builder is configured; any failure there ends the process
    // before build runs.
    shell::AppContext context = build_context_with_large_stack();

    auto app = builder.build(std::move(context));
    // A failed build also exits through fail_startup with status 101.
    if (!app)
        fail_startup("error while running the application: " + app.error());
    app.value()->run();
}

} // namespace quintara
