// The GTK 3 + WebKitGTK backend: event loop, windows and their web views, the app scheme, the IPC transport
// and WebDriver automation.
#pragma once

#include "shell/core/app.h"
#include "shell/core/delivery_queue.h"
#include "shell/core/ipc.h"
#include "shell/core/reload_policy.h"
#include "shell/gtk/gtk_window.h"

#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace shell::gtk {

class GtkBackend final : public Backend {
  public:
    explicit GtkBackend(AppHandle& app);
    ~GtkBackend() override;

    // Initialises GTK and the web-view runtime. Main thread.
    Result<void> init();

    void post(std::function<void()> task) override;
    void run_callback(const std::string& window_label, std::uint64_t callback, const Json& payload) override;
    WindowHandle* window(std::string_view label) override;
    int run_loop() override;
    void quit(int code) override;

  private:
    // Shared so that a script evaluation still running when the backend ends finds it gone (a weak pointer).
    struct WebWindow : std::enable_shared_from_this<WebWindow> {
        GtkBackend* backend = nullptr;
        std::unique_ptr<GtkWindowHandle> window;
        WebKitWebView* view = nullptr;
        WebKitUserContentManager* content = nullptr;
        std::string token;
        std::string start_uri; // loaded at the start and again after the web process ended
        DeliveryQueue deliveries;
        bool flush_scheduled = false;
        ReloadPolicy reloads;
    };

    // One script evaluation in flight: the window and the page it was meant for.
    struct Evaluation {
        std::weak_ptr<WebWindow> window;
        std::uint64_t page = 0;
    };

    Result<void> create_windows();
    Result<WebWindow*> create_window(const WindowConfig& config);
    WebKitWebView* create_view(WebWindow& entry);
    // Queues `delivery` for the page the window shows, or only while it still shows `page` when given.
    void queue_delivery(const std::string& window_label, Delivery delivery,
                        std::optional<std::uint64_t> page = std::nullopt);
    void flush(WebWindow& entry);
    static void on_evaluated(GObject* view, GAsyncResult* result, gpointer window);
    void on_message(WebWindow& entry, const std::string& text);
    void on_window_destroyed(WebWindow& entry);
    void drain_posted();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer entry);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer entry);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer entry);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer entry);
    void load_start_page(WebWindow& entry);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

    AppHandle& app_;
    WebKitWebContext* context_ = nullptr;
    bool automated_ = false;
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
    std::size_t open_windows_ = 0;
    int exit_code_ = 0;

    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
    bool drain_scheduled_ = false;
};

// The page origin windows must show for their IPC to be accepted.
inline constexpr const char* kAppOrigin = "app://localhost";

// Whether `uri` belongs to the app's own origin.
bool is_app_uri(std::string_view uri);

} // namespace shell::gtk
