/*
 * Shows desktop notifications through libnotify and answers the permission commands by asking
 * whether a server replies. Each command hands its work to on_worker. on_worker runs that work on
 * the task runtime under one static mutex, initialises libnotify with the product name from setup
 * when needed, and answers the call with the result.
 */
#include "shell/plugins/notification_plugin.h"

#include "shell/core/app.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/plugins/plugin_args.h"

#include <libnotify/notify.h>
#include <mutex>

namespace shell {

namespace {

// Whether the notification server reads the body as markup (it announces "body-markup"). Asked on every
// notification: the server may have been replaced since the last one.
bool server_reads_body_markup() {
    GList* caps = notify_get_server_caps();
    bool markup = false;
    // Scans the whole list for the capability; the list and its strings belong to the caller and
    // are freed below.
    for (GList* cap = caps; cap; cap = cap->next)
        markup = markup || g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0;
    g_list_free_full(caps, g_free);
    return markup;
}

// The body as the server should receive it: the text as written, escaped where the server would read markup
// in it (the texts come from other users; as markup they could carry links and images from anywhere).
std::string body_for_server(const std::string& body) {
    // An empty body skips the server query, since there is nothing to escape.
    if (body.empty() || !server_reads_body_markup())
        return body;
    // Escaping turns "<b>" into "&lt;b&gt;", so a markup-reading server shows the characters
    // instead of bold text.
    gtk::GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    return escaped.get();
}

Result<Json> show_notification(const std::string& app_name, const std::string& title, const std::string& body,
                               const std::string& icon) {
    if (!notify_is_initted() && !notify_init(app_name.c_str()))
        return Error{"the notification service could not be initialised"};
    const std::string sent_body = body_for_server(body);
    gtk::GObjectPtr<NotifyNotification> notification(
        notify_notification_new(title.c_str(), sent_body.empty() ? nullptr : sent_body.c_str(),
                                icon.empty() ? nullptr : icon.c_str()));
    if (!notification)
        return Error{"the notification could not be created"};
    if (!app_name.empty())
        notify_notification_set_app_name(notification.get(), app_name.c_str());
    GError* raw = nullptr;
    // raw may stay null on failure; the message then says no server answered.
    if (!notify_notification_show(notification.get(), &raw)) {
        gtk::GErrorPtr error(raw);
        return Error{std::string("the notification could not be shown: ") +
                     (error ? error->message : "no notification server answered")};
    }
    return Json(nullptr);
}

} // namespace

bool notification_server_answers() {
    // All four strings are freed; only the return value matters.
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
    const bool answered = notify_get_server_info(&name, &vendor, &version, &spec);
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(spec);
    return answered;
}

NotificationPlugin::NotificationPlugin() : CommandTablePlugin("notification") {
    add("is_permission_granted", [this](Invocation& invocation) {
        // is_permission_granted gives a bool, while the two commands below map the same check to
        // "granted" or "denied".
        on_worker(invocation, [] { return Result<Json>(Json(notification_server_answers())); });
    });
    for (const char* command : {"request_permission", "permission_state"}) {
        add(command, [this](Invocation& invocation) {
            on_worker(invocation, [] {
                return Result<Json>(Json(notification_server_answers() ? "granted" : "denied"));
            });
        });
    }
    add("notify", [this](Invocation& invocation) {
        auto options = args::required(invocation, "options");
        if (!options)
            return invocation.responder.reject(options.error());
        const Json& given = *options.value();
        // Only `title` is required and must be text; `body` and `icon` become empty when missing
        // or not text.
        if (!given.is_object() || !given.contains("title") || !given["title"].is_string())
            return invocation.responder.reject(
                args::invalid(invocation, "options", "a notification needs a `title` text").message);
        auto text = [&](const char* key) {
            auto found = given.find(key);
            return found != given.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        on_worker(invocation,
                  [app_name = app_name_, title = given["title"].get<std::string>(), body = text("body"),
                   icon = text("icon")] { return show_notification(app_name, title, body, icon); });
    });
}

Result<void> NotificationPlugin::setup(AppHandle& app, const Json&) {
    // Until setup runs, app_name_ is empty and on_worker initialises libnotify as "app".
    app_name_ = app.config().product_name;
    return {};
}

void NotificationPlugin::on_worker(Invocation& invocation, std::function<Result<Json>()> work) {
    // libnotify keeps one global bus proxy, made on first use without a lock of its own.
    static std::mutex libnotify;
    invocation.app->tasks().spawn(
        [app_name = app_name_, work = std::move(work), responder = invocation.responder] {
            std::lock_guard guard(libnotify);
            // Runs under the lock whenever libnotify is not yet initialised, so
            // show_notification's own check normally finds it done.
            if (!notify_is_initted())
                notify_init(app_name.empty() ? "app" : app_name.c_str());
            responder.respond(work());
        });
}

} // namespace shell
