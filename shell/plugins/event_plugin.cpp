/*
 * Serves the page's four event commands. Each call must carry a JSON object whose `event` names a
 * valid event. The call then registers or drops a listener for the calling window, or emits the
 * payload to all windows or to one. Every answer goes through the invocation's responder, and bad
 * arguments are rejected.
 */
#include "shell/plugins/event_plugin.h"

#include "shell/core/app.h"

namespace shell {

namespace {

Result<std::string> event_name(const Json& args) {
    auto event = args.find("event");
    if (event == args.end() || !event->is_string())
        return Error{"missing or invalid `event`"};
    const std::string& name = event->get_ref<const std::string&>();
    if (!is_valid_event_name(name))
        return Error{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
    return name;
}

} // namespace

bool EventPlugin::handle(std::string_view command, Invocation& invocation) {
    // Any other command returns false and stays unhandled; from here on the method returns true,
    // rejections included.
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to")
        return false;
    const Responder& responder = invocation.responder;
    if (!std::holds_alternative<Json>(invocation.payload) ||
        !std::get<Json>(invocation.payload).is_object()) {
        responder.reject("invalid arguments for plugin:event|" + std::string(command));
        return true;
    }
    const Json& args = std::get<Json>(invocation.payload);
    auto name = event_name(args);
    if (!name) {
        responder.reject(name.error());
        return true;
    }
    AppHandle& app = *invocation.app;
    if (command == "listen") {
        auto handler = args.find("handler");
        if (handler == args.end() || !handler->is_number_unsigned()) {
            responder.reject("missing or invalid `handler`");
            return true;
        }
        // The listener is tied to the calling window's label and the page's handler number; the
        // call resolves with what listen returns.
        responder.resolve(app.events().listen(*name, invocation.window_label, handler->get<std::uint64_t>()));
    } else if (command == "unlisten") {
        auto id = args.find("eventId");
        if (id == args.end() || !id->is_number_unsigned()) {
            responder.reject("missing or invalid `eventId`");
            return true;
        }
        app.events().unlisten(*name, id->get<std::uint64_t>());
        responder.resolve(nullptr);
    } else if (command == "emit") {
        // A missing `payload` is emitted as JSON null.
        app.emit(*name, args.value("payload", Json()));
        responder.resolve(nullptr);
    } else {
        auto target = args.find("target");
        std::string label;
        // Only a target object whose `kind` is not "Any" names a window: {"label":"main"} goes to
        // "main", while {"kind":"Any","label":"main"} or no target broadcasts.
        if (target != args.end() && target->is_object() && target->value("kind", "") != "Any")
            label = target->value("label", "");
        // An empty label, including a target without one, falls back to emitting to every window.
        if (label.empty())
            app.emit(*name, args.value("payload", Json()));
        else
            app.emit_to(label, *name, args.value("payload", Json()));
        responder.resolve(nullptr);
    }
    return true;
}

} // namespace shell
