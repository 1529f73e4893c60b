// Runs shell plugins without a window: a real AppHandle with a small backend whose main loop is the test
// thread's default GLib context, and calls whose answers are recorded. Tests call a command and wait for its
// answer while the context iterates, so timers, posted tasks and asynchronous GLib calls all run.
#pragma once

#include "shell/core/app.h"
#include "shell/core/json.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qh_test {

using shell::Json;

struct Answer {
    bool ok = false;
    Json value;
};

// Collects the answer of one call; the sink may run on any thread.
class AnswerSlot {
  public:
    shell::Responder responder() {
        return shell::Responder([state = state_](bool ok, Json value) {
            std::lock_guard lock(state->mutex);
            state->answer = Answer{ok, std::move(value)};
        });
    }
    std::optional<Answer> get() const {
        std::lock_guard lock(state_->mutex);
        return state_->answer;
    }

  private:
    struct State {
        std::mutex mutex;
        std::optional<Answer> answer;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Iterates the default context until `done` holds or `timeout` passes; true when it held.
template <class Predicate>
bool run_loop_until(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets the loop run for `duration` (timers due in that time fire).
inline void run_loop_for(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    run_loop_until([&] { return std::chrono::steady_clock::now() >= until; },
                   duration + std::chrono::seconds(1));
}

// The backend: posted tasks run on the default context, in order; page callbacks are recorded.
class LoopBackend final : public shell::Backend {
  public:
    // Always queued (never run at once), whichever thread posts.
    void post(std::function<void()> task) override {
        auto* boxed = new std::function<void()>(std::move(task));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    void run_callback(const std::string& window_label, std::uint64_t callback, const Json& payload) override {
        callbacks.push_back({window_label, callback, payload});
    }
    shell::WindowHandle* window(std::string_view label) override {
        auto found = windows.find(std::string(label));
        return found == windows.end() ? nullptr : found->second;
    }
    int run_loop() override { return 0; }
    void quit(int code) override { quit_code = code; }

    struct Callback {
        std::string window_label;
        std::uint64_t callback;
        Json payload;
    };
    std::vector<Callback> callbacks;
    std::map<std::string, shell::WindowHandle*> windows;
    std::optional<int> quit_code;
};

// A temporary folder removed with its contents at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qh-plugin-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline shell::AppConfig test_config(const std::string& identifier = "test.quintara.launcher") {
    shell::AppConfig config;
    config.product_name = "Quintara Hub";
    config.version = "1.0.3";
    config.identifier = identifier;
    config.windows.push_back(shell::WindowConfig{});
    config.plugins = Json::object();
    return config;
}

// One application with the given plugins; its data folder lies in a temporary XDG_DATA_HOME.
class Harness {
  public:
    explicit Harness(std::vector<std::unique_ptr<shell::Plugin>> plugins, shell::AppContext context = {},
                     shell::CommandHandler handler = {}) {
        ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
        if (context.config.windows.empty())
            context.config = test_config();
        app_ =
            std::make_unique<shell::AppHandle>(std::move(context), std::move(plugins),
                                               std::make_shared<shell::ManagedState>(), std::move(handler));
        app_->attach_backend(&backend_);
        auto setup = app_->setup_plugins();
        setup_error_ = setup ? "" : setup.error();
    }
    ~Harness() {
        // Let queued worker answers land before the application goes away.
        run_loop_for(std::chrono::milliseconds(20));
    }

    shell::AppHandle& app() { return *app_; }
    LoopBackend& backend() { return backend_; }
    const std::string& setup_error() const { return setup_error_; }
    std::filesystem::path data_dir() const { return app_->data_dir(); }

    // Routes `command` from window `window` and returns the slot that receives its answer.
    AnswerSlot send(const std::string& command, Json payload = Json::object(),
                    const std::string& window = "main") {
        AnswerSlot slot;
        shell::Invocation invocation;
        invocation.command = command;
        invocation.payload = std::move(payload);
        invocation.responder = slot.responder();
        invocation.window_label = window;
        app_->route(std::move(invocation));
        return slot;
    }

    // Sends and waits for the answer (fails the test on a timeout).
    Answer call(const std::string& command, Json payload = Json::object(), const std::string& window = "main",
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        AnswerSlot slot = send(command, std::move(payload), window);
        if (!run_loop_until([&] { return slot.get().has_value(); }, timeout))
            return Answer{false, Json("test harness: no answer within the time limit")};
        return *slot.get();
    }

  private:
    TempDir data_home_;
    LoopBackend backend_;
    std::unique_ptr<shell::AppHandle> app_;
    std::string setup_error_;
};

template <class... Plugins>
std::vector<std::unique_ptr<shell::Plugin>> plugin_list(std::unique_ptr<Plugins>... plugins) {
    std::vector<std::unique_ptr<shell::Plugin>> list;
    (list.push_back(std::move(plugins)), ...);
    return list;
}

} // namespace qh_test
