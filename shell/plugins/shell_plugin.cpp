/*
 * Lets the page hand a target to the desktop's default handler only when it matches the pattern
 * configured by setup. setup turns the `open` setting into an OpenPattern or into none, and open
 * checks the call's arguments, then the pattern, then launches asynchronously and answers the page
 * from the launch callback.
 */
#include "shell/plugins/shell_plugin.h"

#include "shell/plugins/desktop_launch.h"
#include "shell/plugins/plugin_args.h"

namespace shell {

Result<OpenPattern> OpenPattern::compile(const std::string& pattern) {
    OpenPattern compiled;
    compiled.text_ = pattern;
    // A malformed pattern throws from the std::regex constructor; it is turned into an Error so
    // that setup fails instead of the exception escaping.
    try {
        compiled.regex_ = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        return Error{"the shell plugin's `open` pattern is not a valid regular expression: " +
                     std::string(error.what())};
    }
    return compiled;
}

bool OpenPattern::matches(const std::string& target) const {
    // The regular-expression engine recurses once per character; longer targets are refused, not matched.
    if (target.size() > kMaxOpenTargetLength)
        return false;
    return std::regex_match(target, regex_);
}

ShellPlugin::ShellPlugin() : CommandTablePlugin("shell") {
    add("open", [this](Invocation& invocation) { open(invocation); });
}

Result<void> ShellPlugin::setup(AppHandle&, const Json& settings) {
    // Cleared first so that a setup without a usable `open` leaves the command disabled; a missing
    // key, null and false all return here with no pattern.
    pattern_.reset();
    if (!settings.is_object())
        return {};
    auto open = settings.find("open");
    if (open == settings.end() || open->is_null() || (open->is_boolean() && !open->get<bool>()))
        return {};
    std::string text;
    if (open->is_boolean())
        text = kDefaultOpenPattern;
    else if (open->is_string())
        text = open->get<std::string>();
    else
        return Error{"the shell plugin's `open` setting must be a boolean or a pattern"};
    auto compiled = OpenPattern::compile(text);
    if (!compiled)
        return Error{compiled.error()};
    pattern_ = std::move(compiled.value());
    return {};
}

void ShellPlugin::open(Invocation& invocation) {
    auto path = args::string(invocation, "path");
    if (!path)
        return invocation.responder.reject(path.error());
    auto with = args::optional(invocation, "with");
    if (!with)
        return invocation.responder.reject(with.error());
    // Any non-null `with`, even an empty text, is refused; only null or an absent key goes on.
    if (with.value())
        return invocation.responder.reject("opening with a named program is not supported");
    if (!pattern_)
        return invocation.responder.reject("the shell plugin's open is not enabled");
    if (!pattern_->matches(*path))
        return invocation.responder.reject(
            "Scoped command argument at position 0 was found, but failed regex validation " +
            pattern_->text());
    // The responder is copied into the callback because the launch finishes after this function
    // has returned.
    launch_default_for_uri(*path, [responder = invocation.responder](Result<void> result) {
        if (result)
            responder.resolve(nullptr);
        else
            responder.reject(result.error());
    });
}

} // namespace shell
