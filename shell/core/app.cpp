/*
 * Builds and runs the application. The builder puts the event and window plugins ahead of the
 * added ones, creates the handle and the platform backend, attaches the backend, then sets up each
 * plugin with its own settings. Page calls enter through route: names of the form
 * "plugin:<name>|<command>" are checked against the access control and split to reach their
 * plugin, and every other name goes to the application's command handler. Emits and callbacks from
 * any thread are posted to the main loop through the backend; until a backend is attached, posted
 * tasks are dropped. Exit runs the plugin exit hooks once, then ends the loop or the process.
 */
#include "shell/core/app.h"

#include "shell/plugins/plugins.h"

#include <cstdlib>
#include <exception>

namespace shell {

// An empty XDG_DATA_HOME counts as unset; with no usable HOME either, the data folder falls back
// to the system temporary folder.
std::filesystem::path app_data_dir(const std::string& identifier) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data_home && *data_home)
        base = data_home;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / identifier;
}

// data_dir_ reads context_ after context has been moved into it; this holds only because context_
// is declared before data_dir_ in the class.
AppHandle::AppHandle(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins,
                     std::shared_ptr<ManagedState> state, CommandHandler handler)
    : context_(std::move(context)), plugins_(std::move(plugins)), state_(std::move(state)),
      handler_(std::move(handler)), data_dir_(app_data_dir(context_.config.identifier)) {}

AppHandle::~AppHandle() = default;

Result<void> AppHandle::setup_plugins() {
    for (auto& plugin : plugins_) {
        // A plugin gets the entry under its own name in the "plugins" object, or null JSON when
        // that entry is missing or "plugins" is not an object.
        const Json settings = context_.config.plugins.is_object()
                                  ? context_.config.plugins.value(plugin->name(), Json())
                                  : Json();
        // Setup stops at the first failing plugin, so the plugins after it are never set up.
        if (auto result = plugin->setup(*this, settings); !result)
            return Error{"plugin " + plugin->name() + " failed to initialize: " + result.error()};
    }
    return {};
}

void AppHandle::post_to_main(std::function<void()> task) {
    if (backend_)
        backend_->post(std::move(task));
}

// The backend is checked again inside the task, on the main loop, when the task actually runs.
void AppHandle::run_callback(const std::string& window_label, std::uint64_t callback_id, Json payload) {
    post_to_main([this, window_label, callback_id, payload = std::move(payload)] {
        if (backend_)
            backend_->run_callback(window_label, callback_id, payload);
    });
}

void AppHandle::emit(const std::string& event, Json payload) {
    post_to_main([this, event, payload = std::move(payload)] { emit_on_main({}, event, payload); });
}

void AppHandle::emit_to(const std::string& window_label, const std::string& event, Json payload) {
    post_to_main([this, window_label, event, payload = std::move(payload)] {
        emit_on_main(window_label, event, payload);
    });
}

// emit passes an empty label and emit_to a window label; the event bus picks the listeners, and
// each callback receives an object holding the event name, the listener's id and the payload.
void AppHandle::emit_on_main(const std::string& window_label, const std::string& event, const Json& payload) {
    if (!backend_)
        return;
    for (const auto& listener : events_.listeners(event, window_label))
        backend_->run_callback(listener.window_label, listener.handler,
                               Json{{"event", event}, {"id", listener.id}, {"payload", payload}});
}

WindowHandle* AppHandle::window(std::string_view label) {
    return backend_ ? backend_->window(label) : nullptr;
}

Plugin* AppHandle::plugin(std::string_view name) {
    for (auto& plugin : plugins_)
        if (plugin->name() == name)
            return plugin.get();
    return nullptr;
}

void AppHandle::route(Invocation invocation) {
    invocation.app = this;
    // The name and responder are copied up front, so the catch block can answer without touching
    // the invocation.
    const std::string command = invocation.command;
    Responder responder = invocation.responder;
    try {
        if (command.starts_with("plugin:")) {
            // The 7 characters of "plugin:" are skipped: "plugin:window|close" gives rest
            // "window|close", bar 6, plugin "window", command "close". A missing bar or an empty
            // side is "not found" before any access check.
            std::string_view rest = std::string_view(command).substr(7);
            auto bar = rest.find('|');
            if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
                responder.reject("Command " + command + " not found");
                return;
            }
            // Without an access control every plugin command passes. The check comes before the
            // plugin lookup, so a refused call to an unknown plugin gets the access error rather
            // than "not found".
            if (context_.access) {
                if (auto allowed = context_.access->check(invocation.window_label, command); !allowed) {
                    responder.reject(allowed.error());
                    return;
                }
            }
            Plugin* target = plugin(rest.substr(0, bar));
            // A false return from handle means the plugin does not know that command.
            if (!target || !target->handle(rest.substr(bar + 1), invocation))
                responder.reject("Command " + command + " not found");
            return;
        }
        if (!handler_ || !handler_(invocation))
            responder.reject("Command " + command + " not found");
    } catch (const std::exception& error) {
        responder.reject(std::string("command ") + command + " failed: " + error.what());
    }
}

void AppHandle::run_exit_hooks() {
    if (exit_hooks_run_)
        return;
    // The flag is set before the hooks run, so a second call (exit after the last window closed)
    // runs nothing.
    exit_hooks_run_ = true;
    for (auto& plugin : plugins_)
        plugin->on_exit();
}

void AppHandle::exit(int code) {
    run_exit_hooks();
    if (backend_)
        backend_->quit(code);
    else
        std::exit(code);
}

Builder::Builder() : state_(std::make_shared<ManagedState>()) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

// Each insert goes to the front: window first, then event before it, giving event, window, then
// the added plugins in their order.
Result<std::unique_ptr<App>> Builder::build(AppContext context) {
    // The core plugins every application has come first.
    plugins_.insert(plugins_.begin(), plugins::window());
    plugins_.insert(plugins_.begin(), plugins::event());
    auto handle =
        std::make_unique<AppHandle>(std::move(context), std::move(plugins_), state_, std::move(handler_));
    auto backend = create_backend(*handle);
    if (!backend)
        return Error{backend.error()};
    // The handle keeps only a raw pointer to the backend, which the App owns. It is attached
    // before setup, so tasks posted during setup are not dropped.
    handle->attach_backend(backend.value().get());
    if (auto setup = handle->setup_plugins(); !setup)
        return Error{setup.error()};
    return std::make_unique<App>(std::move(handle), std::move(backend.value()));
}

App::App(std::unique_ptr<AppHandle> handle, std::unique_ptr<Backend> backend)
    : handle_(std::move(handle)), backend_(std::move(backend)) {}

App::~App() = default;

void App::run() {
    int code = backend_->run_loop();
    handle_->run_exit_hooks();
    // std::_Exit skips stdio flushing, atexit handlers and destructors, so buffered output is
    // flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker threads may still be inside a download; the process ends without joining them.
    std::_Exit(code);
}

} // namespace shell
