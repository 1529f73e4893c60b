/*
 * Runs the GTK loop and hosts the configured windows, each a WebWindow entry keyed by label that
 * holds the GTK window, its web view, a random page token and a delivery queue. Pages load from
 * the app scheme, which on_scheme_request serves from the app's assets. The injected script posts
 * to the "qh" handler, and on_message checks the origin and token, routes the call to the app and
 * answers through queue_delivery. Deliveries are batched per window, one JavaScript evaluation at
 * a time, and on_evaluated releases the next batch. When a web process ends, the page is reloaded
 * until the reload policy refuses; then the window shows a notice.
 */
#include "shell/gtk/gtk_backend.h"

#include "shell/core/assets.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_compat.h"
#include "shell/gtk/renderer_choice.h"
#include "shell/internals_js.h"

#include <cstdio>
#include <cstdlib>
#include <libsoup/soup.h>
#include <sodium.h>

namespace shell {

// On an init failure the half-built backend is destroyed here and only the error text is returned.
Result<std::unique_ptr<Backend>> create_backend(AppHandle& app) {
    auto backend = std::make_unique<gtk::GtkBackend>(app);
    if (auto result = backend->init(); !result)
        return Error{result.error()};
    return std::unique_ptr<Backend>(std::move(backend));
}

} // namespace shell

namespace shell::gtk {

namespace {

// Takes 24 random bytes from libsodium and returns them as 48 lowercase hex characters. init calls
// sodium_init before any window asks for a token.
std::string random_token() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Only the first occurrence of the placeholder receives the token.
std::string page_script_for(const std::string& token) {
    std::string script = kInternalsScript;
    const std::string placeholder = "__QH_PAGE_TOKEN__";
    script.replace(script.find(placeholder), placeholder.size(), token);
    return script;
}

// True on the thread that owns the default main context, the one running gtk_main. Responders use
// it to decide between queueing directly and posting.
bool on_main_thread() {
    return g_main_context_is_owner(g_main_context_default());
}

} // namespace

bool is_app_uri(std::string_view uri) {
    std::string_view origin = kAppOrigin;
    if (!uri.starts_with(origin))
        return false;
    return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
           uri[origin.size()] == '#';
}

GtkBackend::GtkBackend(AppHandle& app) : app_(app) {}

// Clearing the map drops the backend's owning pointers to the entries, so an evaluation still
// pending later finds its weak pointer expired. Only then is the web context released.
GtkBackend::~GtkBackend() {
    windows_.clear();
    if (context_)
        g_object_unref(context_);
}

// The order matters: the renderer choice comes before GTK, libsodium before any token, and GTK
// before any WebKit object. Cache files go under XDG_CACHE_HOME, or ~/.cache when it is unset or
// empty, then the app identifier and "webview".
Result<void> GtkBackend::init() {
    apply_renderer_choice(); // before GTK and the first WebKit object
    if (sodium_init() < 0)
        return Error{"the random source could not be initialised"};
    if (!gtk_init_check(nullptr, nullptr))
        return Error{"GTK could not be initialised (is a display available?)"};

    const std::filesystem::path data_dir = app_.data_dir() / "webview";
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path cache_dir =
        (cache_home && *cache_home ? std::filesystem::path(cache_home)
                                   : std::filesystem::path(g_get_home_dir()) / ".cache") /
        app_.config().identifier / "webview";
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
    if (!context_)
        return Error{"the web-view runtime could not be created"};

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // "app" counts as a secure origin that may use CORS, and every request for it reaches
    // on_scheme_request with the backend as user data.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_web_context_register_uri_scheme(context_, "app", &GtkBackend::on_scheme_request, this, nullptr);

    // Automation is enabled only when this variable is set. automated_ then marks each view
    // created afterwards as controlled by automation.
    if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
        automated_ = true;
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkBackend::on_automation_started),
                         this);
    }
    return {};
}

// Callable from any thread. Only the first post after a drain schedules an idle source, so a burst
// of posts costs one wakeup of the main loop.
void GtkBackend::post(std::function<void()> task) {
    bool schedule = false;
    {
        std::lock_guard lock(posted_mutex_);
        posted_.push_back(std::move(task));
        if (!drain_scheduled_) {
            drain_scheduled_ = true;
            schedule = true;
        }
    }
    if (schedule)
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer self) -> gboolean {
                static_cast<GtkBackend*>(self)->drain_posted();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
}

// The queue is swapped out under the lock so tasks run without holding the mutex. Resetting
// drain_scheduled_ first means a task that posts again schedules a new drain.
void GtkBackend::drain_posted() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(posted_mutex_);
        tasks.swap(posted_);
        drain_scheduled_ = false;
    }
    for (auto& task : tasks)
        task();
    // Whatever those tasks queued for the pages goes out now, as one script evaluation per window (or with
    // the next one, where the page is still evaluating).
    for (auto& [label, entry] : windows_)
        flush(*entry);
}

// Callback deliveries always carry ok = true and go to the page the window shows now; they are
// dropped for an unknown label or a destroyed view.
void GtkBackend::run_callback(const std::string& window_label, std::uint64_t callback, const Json& payload) {
    queue_delivery(window_label, Delivery{Delivery::Kind::Callback, callback, true, payload});
}

// The transparent comparator lets a string_view key find an entry without building a std::string.
// Returns null for an unknown label.
WindowHandle* GtkBackend::window(std::string_view label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second->window.get();
}

// Windows are created from an idle source, so creation runs inside gtk_main. A failure prints its
// reason and leaves through _Exit(101), which runs no destructors and no exit hooks.
int GtkBackend::run_loop() {
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
            auto* backend = static_cast<GtkBackend*>(self);
            if (auto created = backend->create_windows(); !created) {
                std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
                std::fflush(stderr);
                std::_Exit(101);
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    return exit_code_;
}

// run_loop returns the code stored here once gtk_main returns.
void GtkBackend::quit(int code) {
    exit_code_ = code;
    gtk_main_quit();
}

// Stops at the first window that fails, leaving the windows made before it in place.
Result<void> GtkBackend::create_windows() {
    if (app_.config().windows.empty())
        return Error{"no window is configured"};
    for (const auto& config : app_.config().windows) {
        if (windows_.count(config.label))
            continue; // already made for an automation session
        auto entry = create_window(config);
        if (!entry)
            return Error{entry.error()};
    }
    return {};
}

// The destroy handler gets a raw pointer to the entry. That pointer stays valid because the entry
// remains in windows_ after the GTK window is gone.
Result<GtkBackend::WebWindow*> GtkBackend::create_window(const WindowConfig& config) {
    if (windows_.count(config.label))
        return Error{"a window with label `" + config.label + "` already exists"};
    auto entry = std::make_shared<WebWindow>();
    entry->backend = this;
    entry->token = random_token();
    entry->window = std::make_unique<GtkWindowHandle>(config, app_.context().default_icon);
    entry->view = create_view(*entry);
    if (!entry->view)
        return Error{"the web view could not be created"};
    entry->window->set_content(GTK_WIDGET(entry->view));
    g_signal_connect(entry->window->gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* e = static_cast<WebWindow*>(data);
                         e->backend->on_window_destroyed(*e);
                     }),
                     entry.get());

    entry->start_uri = config.url;
    if (entry->start_uri.find("://") == std::string::npos)
        entry->start_uri =
            std::string(kAppOrigin) + "/" + (config.url.starts_with("/") ? config.url.substr(1) : config.url);
    load_start_page(*entry);
    if (config.visible)
        entry->window->show();
    if (config.focus)
        gtk_widget_grab_focus(GTK_WIDGET(entry->view));
    // Counts windows still alive, so on_window_destroyed can tell when the last one closes.
    ++open_windows_;
    WebWindow* raw = entry.get();
    windows_.emplace(config.label, std::move(entry));
    return raw;
}

WebKitWebView* GtkBackend::create_view(WebWindow& entry) {
    // The "qh" handler is both connected and registered on this manager. Each message from the
    // page's script arrives in on_script_message with this entry.
    entry.content = webkit_user_content_manager_new();
    g_signal_connect(entry.content, "script-message-received::qh", G_CALLBACK(&GtkBackend::on_script_message),
                     &entry);
    webkit_user_content_manager_register_script_message_handler(entry.content, "qh");

    // The script is injected into the top frame only, at document start, so it runs before any
    // page script. Plugin scripts follow after "\n;", which keeps a plugin's code from merging
    // with an unterminated last statement before it.
    std::string script = page_script_for(entry.token);
    for (const auto& plugin : app_.plugins())
        if (std::string extra = plugin->page_script(); !extra.empty())
            script += "\n;" + extra;
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(entry.content, user_script);
    webkit_user_script_unref(user_script);

    // The page plays sounds that no user gesture started (the support notifier plays from its poll).
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", entry.content,
                     "is-controlled-by-automation", automated_, "website-policies", policies.get(), nullptr));
    // From here on entry.content is a borrowed pointer.
    g_object_unref(entry.content); // the view holds it now
    if (!view)
        return nullptr;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Pages may not open windows through script, and file URLs get no cross-file or universal
    // access.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    if (g_getenv("QH_CONSOLE_TO_STDOUT"))
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // Each handler receives the entry, which outlives the view's signals because it stays in
    // windows_.
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkBackend::on_decide_policy), &entry);
    g_signal_connect(view, "load-changed", G_CALLBACK(&GtkBackend::on_load_changed), &entry);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&GtkBackend::on_web_process_terminated),
                     &entry);
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr; // no window may open another
                     }),
                     nullptr);
    return view;
}

// Nulling the view makes later deliveries, flushes and messages for this entry return early. The
// guard keeps the count from wrapping below zero; when the last counted window goes, exit hooks
// run before quit(0).
void GtkBackend::on_window_destroyed(WebWindow& entry) {
    app_.events().forget_window(entry.window->label());
    entry.view = nullptr;
    if (open_windows_ > 0 && --open_windows_ == 0) {
        app_.run_exit_hooks();
        quit(0);
    }
}

// Without `page` the delivery targets the current page. push_to refuses a delivery for any other
// page, such as an answer to a call made before a reload.
void GtkBackend::queue_delivery(const std::string& window_label, Delivery delivery,
                                std::optional<std::uint64_t> page) {
    auto found = windows_.find(window_label);
    if (found == windows_.end() || !found->second->view)
        return;
    WebWindow& entry = *found->second;
    if (!entry.deliveries.push_to(page.value_or(entry.deliveries.page()), std::move(delivery)))
        return; // meant for a page the window no longer shows
    // While the page evaluates a batch, the end of that evaluation sends this one.
    if (entry.flush_scheduled || entry.deliveries.in_flight())
        return;
    // At most one idle flush is pending per window. The idle source holds a raw pointer to the
    // entry.
    entry.flush_scheduled = true;
    // Same priority as the posted work: a lower one would starve while workers keep posting.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* e = static_cast<WebWindow*>(data);
            e->backend->flush(*e);
            return G_SOURCE_REMOVE;
        },
        &entry, nullptr);
}

void GtkBackend::flush(WebWindow& entry) {
    // The flag is cleared first, so a delivery queued after this point can schedule a new flush.
    entry.flush_scheduled = false;
    if (!entry.view)
        return;
    // At most one evaluation per window runs: the page gets the next batch when it has run the last, so a
    // batch holds everything that came meanwhile and the page keeps time to draw however fast events come.
    std::vector<Delivery> batch = entry.deliveries.take_batch();
    if (batch.empty())
        return;
    std::string script = delivery_script(batch);
    // The Evaluation is heap-allocated and records the page the batch was meant for; on_evaluated
    // takes ownership of it.
    webkit_web_view_evaluate_javascript(entry.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, &GtkBackend::on_evaluated,
                                        new Evaluation{entry.weak_from_this(), entry.deliveries.page()});
}

void GtkBackend::on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    // Owned from here, so the Evaluation is freed on every return path, including when the window
    // is gone.
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
    // A failed evaluation (the page went away, the web process ended) ends the batch too: the next one goes.
    GErrorPtr failed(error);
    std::shared_ptr<WebWindow> entry = evaluation->window.lock();
    if (!entry)
        return; // the backend has ended
    // Ending the evaluation for its recorded page lets the following flush send whatever piled up
    // meanwhile.
    entry->deliveries.evaluation_ended(evaluation->page);
    entry->backend->flush(*entry);
}

void GtkBackend::on_message(WebWindow& entry, const std::string& text) {
    if (!entry.view)
        return;
    const char* uri = webkit_web_view_get_uri(entry.view);
    if (!uri || !is_app_uri(uri))
        return; // only the app's own page may call native code
    // A message without the page token (not sent by the shell's own script in the main frame) is dropped
    // unanswered; only the page's own malformed calls get their rejection.
    auto parsed = parse_envelope(text, entry.token);
    // The label and page are copied into the responder, which may run after the entry changes or
    // on another thread.
    const std::string label = entry.window->label();
    // The answer goes to the page that asked: a page loaded meanwhile reuses call ids.
    const std::uint64_t page = entry.deliveries.page();
    // Rejections go only to an envelope error that carries a call id; others are dropped without
    // an answer.
    if (auto* error = std::get_if<EnvelopeError>(&parsed)) {
        if (error->id)
            queue_delivery(label, Delivery{Delivery::Kind::Answer, *error->id, false, Json(error->message)});
        return;
    }
    Envelope& envelope = std::get<Envelope>(parsed);
    const std::uint64_t id = envelope.id;
    Invocation invocation;
    invocation.command = std::move(envelope.command);
    invocation.payload = std::move(envelope.payload);
    invocation.window_label = label;
    // Off the main thread, the answer is posted so that queue_delivery only touches windows_ on
    // the main loop. Example: call 3 is made on page 5 and the window reloads to page 6; the
    // answer still targets page 5, so push_to drops it rather than resolving page 6's own call 3.
    invocation.responder = Responder([this, label, id, page](bool ok, Json value) {
        Delivery delivery{Delivery::Kind::Answer, id, ok, std::move(value)};
        if (on_main_thread())
            queue_delivery(label, std::move(delivery), page);
        else
            post([this, label, page, delivery = std::move(delivery)]() mutable {
                queue_delivery(label, std::move(delivery), page);
            });
    });
    app_.route(std::move(invocation));
}

void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Any host other than the app origin is answered with a NOT_FOUND error.
    if (!uri || !is_app_uri(uri)) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse response = serve_asset(backend->app_.context().assets, path ? path : "");
    // The length is read before the body moves. The vector moves to the heap, and the GBytes free
    // function deletes it when the stream drops its last reference, so the bytes are never copied.
    const gsize length = response.body.size();
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), length, [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response.mime_type.c_str());
    // Without HTTP headers the page's fetch() sees no Content-Type; the response takes ownership of them.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_type(headers, response.mime_type.c_str(), nullptr);
    soup_message_headers_set_content_length(headers, static_cast<goffset>(length));
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void GtkBackend::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* entry = static_cast<WebWindow*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Non-string messages are ignored, and a null conversion reaches on_message as an empty text.
    if (!jsc_value_is_string(value))
        return;
    GCharPtr text(jsc_value_to_string(value));
    entry->backend->on_message(*entry, text ? text.get() : "");
}

gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
    // Requests for new windows are always refused. Returning TRUE means the decision was handled
    // here, while FALSE leaves it to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !is_app_uri(uri)) {
        // The main frame never leaves the app's origin; links to the web go to the system browser instead.
        if (g_str_has_prefix(uri ? uri : "", "about:"))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void GtkBackend::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Only a commit matters: at that point the new document has replaced the old one.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* entry = static_cast<WebWindow*>(data);
    // A new document: listeners, undelivered callbacks and unanswered calls of the old one are gone with it.
    entry->backend->app_.events().forget_window(entry->window->label());
    entry->deliveries.new_page();
}

void GtkBackend::load_start_page(WebWindow& entry) {
    // Also used after a web process ends and by the notice's reload button.
    webkit_web_view_load_uri(entry.view, entry.start_uri.c_str());
}

void GtkBackend::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
    auto* entry = static_cast<WebWindow*>(data);
    GtkBackend& backend = *entry->backend;
    const std::string label = entry->window->label();
    // The page is gone with its process: nothing more goes to its listeners and callbacks. Native state (a
    // running download, the stored sign-in) stays; the page loaded again reads it as at a start.
    backend.app_.events().forget_window(label);
    entry->deliveries.new_page();

    // The policy decides with the current time whether another reload is allowed. The log shows
    // how many recent ends it counted against its limit and window.
    const bool reload = entry->reloads.on_process_ended(ReloadPolicy::Clock::now());
    const ReloadLimit& limit = entry->reloads.limit();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit.window).count();
    if (reload) {
        std::fprintf(
            stderr, "Web process of window `%s` %s; loading the start page again (%zu of %zu within %llds)\n",
            label.c_str(), termination_reason_text(reason), entry->reloads.recent_ends(), limit.reloads,
            static_cast<long long>(seconds));
        std::fflush(stderr);
        backend.load_start_page(*entry);
        return;
    }
    std::fprintf(
        stderr,
        "Web process of window `%s` %s; it ended %zu times within %llds, so the window shows a notice "
        "instead of loading the page again\n",
        label.c_str(), termination_reason_text(reason), entry->reloads.recent_ends(),
        static_cast<long long>(seconds));
    std::fflush(stderr);
    // The notice's actions capture the raw entry pointer. "Neu laden" resets the policy's count
    // before loading again, and "Beenden" closes the window, which reaches on_window_destroyed
    // through the destroy signal.
    entry->window->show_notice(
        "Die Anzeige des Launchers ist abgestürzt",
        "Sie ist mehrmals kurz hintereinander ausgefallen und wird nicht mehr von selbst neu geladen. Ein "
        "laufender Download geht im Hintergrund weiter.",
        {{"Neu laden",
          [entry] {
              entry->reloads.reset();
              entry->window->show_content();
              entry->backend->load_start_page(*entry);
          }},
         {"Beenden", [entry] { entry->window->close(); }}});
}

void GtkBackend::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quintara-launcher");
    // The session reports the package's major, minor and patch version.
    const SemVer& version = static_cast<GtkBackend*>(self)->app_.context().package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkBackend::on_automation_create_view), self);
}

// Returns the view of the window labelled "main", creating the configured windows first when it is
// missing. Windows made here are skipped later by create_windows in run_loop. Otherwise it falls
// back to the first window in label order, or null when none exists.
WebKitWebView* GtkBackend::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    auto found = backend->windows_.find("main");
    if (found == backend->windows_.end()) {
        if (backend->create_windows())
            found = backend->windows_.find("main");
    }
    if (found == backend->windows_.end() && !backend->windows_.empty())
        found = backend->windows_.begin();
    return found == backend->windows_.end() ? nullptr : found->second->view;
}

} // namespace shell::gtk
