// The shell's application: builder, running application handle and the routing of page calls.
#pragma once

#include "shell/core/context.h"
#include "shell/core/events.h"
#include "shell/core/invoke.h"
#include "shell/core/managed_state.h"
#include "shell/core/plugin.h"
#include "shell/core/task_runtime.h"
#include "shell/core/window_handle.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// Handles an application command; false when the name is none of its commands (the invocation is then
// unanswered and the shell rejects it with "Command {} not found"). Main thread.
using CommandHandler = std::function<bool(Invocation& invocation)>;

// What the platform backend provides to the core.
class Backend {
  public:
    virtual ~Backend() = default;
    // Runs `task` on the main loop, in the order posted. Any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs page callback `callback` of window `window_label` with `payload`. Main thread.
    virtual void run_callback(const std::string& window_label, std::uint64_t callback,
                              const Json& payload) = 0;
    // The window labelled `label`, or null. Main thread.
    virtual WindowHandle* window(std::string_view label) = 0;
    // Creates the configured windows and runs the event loop; returns the exit code when it ends.
    virtual int run_loop() = 0;
    // Ends the event loop with `code`. Main thread.
    virtual void quit(int code) = 0;
};

class AppHandle {
  public:
    AppHandle(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins,
              std::shared_ptr<ManagedState> state, CommandHandler handler);
    ~AppHandle();

    const AppContext& context() const { return context_; }
    const AppConfig& config() const { return context_.config; }
    ManagedState& state() { return *state_; }
    TaskRuntime& tasks() { return tasks_; }
    EventBus& events() { return events_; }
    // The per-user folder of the application's data: $XDG_DATA_HOME/<identifier>.
    const std::filesystem::path& data_dir() const { return data_dir_; }

    // Emits `event` to every listener of every window. Any thread.
    void emit(const std::string& event, Json payload);
    // Emits `event` to the listeners of one window. Any thread.
    void emit_to(const std::string& window_label, const std::string& event, Json payload);

    // Runs `task` on the main loop. Any thread.
    void post_to_main(std::function<void()> task);

    // Runs page callback `callback_id` of window `window_label` with `payload` on the main loop, in the order
    // posted. Any thread.
    void run_callback(const std::string& window_label, std::uint64_t callback_id, Json payload);

    // Routes one page call: plugin commands through the access list to their plugin, the rest to the
    // command handler. Every call is answered. Main thread.
    void route(Invocation invocation);

    WindowHandle* window(std::string_view label);
    Plugin* plugin(std::string_view name);
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

    // Ends the application: every plugin's exit hook, then the event loop ends with `code`. Main thread.
    void exit(int code);
    // Runs the exit hooks once (also called when the last window closed). Main thread.
    void run_exit_hooks();

    // Internal: connects the backend; set once by the backend before the loop runs.
    void attach_backend(Backend* backend) { backend_ = backend; }
    Result<void> setup_plugins();

  private:
    void emit_on_main(const std::string& window_label, const std::string& event, const Json& payload);

    AppContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::shared_ptr<ManagedState> state_;
    CommandHandler handler_;
    TaskRuntime tasks_;
    EventBus events_;
    std::filesystem::path data_dir_;
    Backend* backend_ = nullptr;
    bool exit_hooks_run_ = false;
};

class App;

class Builder {
  public:
    Builder();
    // Adds a plugin; plugins stay in the order added.
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    // Registers managed state of type T.
    template <class T> Builder& manage(std::shared_ptr<T> value) {
        state_->manage<T>(std::move(value));
        return *this;
    }
    Builder& invoke_handler(CommandHandler handler);
    // Builds the application: the event loop, the web-view runtime and every plugin. Main thread.
    Result<std::unique_ptr<App>> build(AppContext context);

    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::shared_ptr<ManagedState> state_;
    CommandHandler handler_;
};

class App {
  public:
    App(std::unique_ptr<AppHandle> handle, std::unique_ptr<Backend> backend);
    ~App();
    AppHandle& handle() { return *handle_; }
    // Runs the event loop on the calling thread and ends the process when it ends.
    [[noreturn]] void run();

  private:
    std::unique_ptr<AppHandle> handle_;
    std::unique_ptr<Backend> backend_;
};

// The per-user data folder for an identifier: $XDG_DATA_HOME/<identifier> (default ~/.local/share/...).
std::filesystem::path app_data_dir(const std::string& identifier);

// Creates the platform backend (defined by the GTK backend). Main thread.
Result<std::unique_ptr<Backend>> create_backend(AppHandle& app);

} // namespace shell
