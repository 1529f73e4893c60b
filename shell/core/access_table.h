// The access table: which plugin commands the page of a window may call, and with which scopes. Built once
// from a capability document (the windows it applies to, the content kind, a list of permission identifiers)
// and read-only afterwards.
//
// A permission identifier names a plugin, or a module of the shell core, and one of its permissions:
//   "core:default"                     the default sets of every core module
//   "core:<module>:default"            the default set of one core module (window, event, app, ...)
//   "core:<module>:allow-<command>"    one command of a core module; "deny-<command>" refuses it
//   "<plugin>:default"                 the default set of a plugin (store, http, ...)
//   "<plugin>:allow-<command>"         one command of a plugin; "deny-<command>" refuses it
// Dashes in a command part stand for underscores ("allow-start-dragging" names start_dragging). A grant given
// as an object {"identifier": ..., "allow": [...], "deny": [...]} carries a command scope; the scope values
// are handed to the plugin, which interprets them. A plugin's default set may bring a plugin-wide scope (the
// opener's URLs).
#pragma once

#include "shell/core/access.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What a page shows: the app's own content, served by the shell, or something from elsewhere.
enum class PageContent { local, remote };

// Scope values handed to a scoped command: what its grants allow and what they deny.
struct CommandScopes {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// The commands one permission identifier stands for, as full command keys ("plugin:window|close").
struct ResolvedPermission {
    std::string plugin;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    CommandScopes plugin_scope; // brought along by the plugin's default set
};

// Resolves a permission identifier through the shell's catalogue of its core modules and plugins; unknown
// identifiers and commands are errors. Any thread.
Result<ResolvedPermission> resolve_permission(std::string_view identifier);

// Glob match of a whole text: "*" matches any run of characters, "?" one character. Any thread.
bool glob_match(std::string_view pattern, std::string_view text);

class AccessTable final : public AccessControl {
  public:
    // Builds the table from one capability document. Fails with the first malformed field or unknown
    // permission. Any thread.
    static Result<AccessTable> build(const Json& capability);

    // The call comes from the app's own content (the only content whose messages the backend accepts).
    Result<void> check(std::string_view window_label, std::string_view command) const override;

    // Whether the page of window `window_label`, showing `content`, may call `command` (the full name
    // "plugin:<plugin>|<command>"). The error is "Command <command> not allowed by ACL". Any thread.
    Result<void> check(std::string_view window_label, std::string_view command, PageContent content) const;

    // As check, and on success the scopes the command gets: the command scopes of the matching grants, then
    // the plugin-wide scope of the command's plugin. Any thread.
    Result<CommandScopes> scopes(std::string_view window_label, std::string_view command,
                                 PageContent content = PageContent::local) const;

    // Every allowed command key, sorted. Any thread.
    std::vector<std::string> allowed_commands() const;

  private:
    struct Entry {
        std::vector<std::string> windows; // label patterns
        bool local = true;
        std::optional<std::size_t> scope; // command scope number
    };
    using EntryMap = std::map<std::string, std::vector<Entry>, std::less<>>;

    std::vector<const Entry*> matching(const EntryMap& map, std::string_view window_label,
                                       std::string_view command, PageContent content) const;

    EntryMap allowed_;
    EntryMap denied_;
    std::map<std::size_t, CommandScopes> command_scopes_;
    std::map<std::string, CommandScopes, std::less<>> plugin_scopes_;
};

// The access table behind an AccessControl, or null when it is another kind (tests that allow everything).
// Any thread.
const AccessTable* as_access_table(const AccessControl* access);

} // namespace shell
