/*
 * Builds a table of which window pages may call which plugin commands from one capability JSON
 * object, and answers calls against it. A static catalogue lists each core module and plugin with
 * every command it has and its default set; resolve_permission turns an identifier such as
 * "core:window:allow-set-title" or "dialog:default" into full command keys
 * "plugin:<name>|<command>". AccessTable::build resolves each grant and files an allow or deny
 * entry per command key, carrying the capability's window patterns and local flag. It stores a
 * grant's own scope lists under a fresh number and plugin-wide scopes under the plugin name.
 * scopes() refuses on any matching deny, otherwise merges the scopes of matching allows; check()
 * keeps only whether that failed.
 */
#include "shell/core/access_table.h"

#include <algorithm>
#include <initializer_list>

namespace shell {

namespace {

// One core module or plugin as the catalogue knows it: every command it has, and its default set.
struct CatalogueEntry {
    std::string_view name;
    // find_entry matches on the name and this flag together: core entries are reached only as
    // "core:<name>:…", the others only as "<name>:…".
    bool core;
    std::vector<std::string_view> commands;           // every command a permission may name
    std::vector<std::string_view> defaults;           // the default set
    std::vector<std::string_view> default_scope_urls; // plugin-wide scope that comes with the default set
};

// Concatenates the parts in order and keeps duplicates; the catalogue uses it so a command list
// reads as the default set followed by the commands outside it.
std::vector<std::string_view> join(std::initializer_list<std::vector<std::string_view>> parts) {
    std::vector<std::string_view> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<CatalogueEntry>& catalogue() {
    // Built once, on the first call, by a function-local static. The views point at string
    // literals, which live for the whole program, so they stay valid after the lambda's local
    // vectors are gone.
    static const std::vector<CatalogueEntry> entries = [] {
        const std::vector<std::string_view> app_defaults = {"version",         "name",
                                                            "shell_version",   "identifier",
                                                            "bundle_type",     "register_listener",
                                                            "remove_listener", "supports_multiple_windows"};
        const std::vector<std::string_view> event_defaults = {"listen", "unlisten", "emit", "emit_to"};
        const std::vector<std::string_view> image_defaults = {"new", "from_bytes", "from_path", "rgba",
                                                              "size"};
        const std::vector<std::string_view> menu_defaults = {"new",
                                                             "append",
                                                             "prepend",
                                                             "insert",
                                                             "remove",
                                                             "remove_at",
                                                             "items",
                                                             "get",
                                                             "popup",
                                                             "create_default",
                                                             "set_as_app_menu",
                                                             "set_as_window_menu",
                                                             "text",
                                                             "set_text",
                                                             "is_enabled",
                                                             "set_enabled",
                                                             "set_accelerator",
                                                             "set_as_windows_menu_for_nsapp",
                                                             "set_as_help_menu_for_nsapp",
                                                             "is_checked",
                                                             "set_checked",
                                                             "set_icon"};
        const std::vector<std::string_view> path_defaults = {
            "resolve_directory", "resolve", "normalize", "join",
            "dirname",           "extname", "basename",  "is_absolute"};
        const std::vector<std::string_view> resources_defaults = {"close"};
        const std::vector<std::string_view> tray_defaults = {"new",
                                                             "get_by_id",
                                                             "remove_by_id",
                                                             "set_icon",
                                                             "set_menu",
                                                             "set_tooltip",
                                                             "set_title",
                                                             "set_visible",
                                                             "set_temp_dir_path",
                                                             "set_icon_as_template",
                                                             "set_icon_with_as_template",
                                                             "set_show_menu_on_left_click"};
        const std::vector<std::string_view> webview_defaults = {"get_all_webviews", "webview_position",
                                                                "webview_size", "internal_toggle_devtools"};
        const std::vector<std::string_view> window_defaults = {
            "get_all_windows",    "scale_factor",
            "inner_position",     "outer_position",
            "inner_size",         "outer_size",
            "is_fullscreen",      "is_minimized",
            "is_maximized",       "is_focused",
            "is_decorated",       "is_resizable",
            "is_maximizable",     "is_minimizable",
            "is_closable",        "is_visible",
            "is_enabled",         "title",
            "current_monitor",    "primary_monitor",
            "monitor_from_point", "available_monitors",
            "cursor_position",    "theme",
            "is_always_on_top",   "activity_name",
            "scene_identifier",   "internal_toggle_maximize"};
        // Window commands outside the default set: everything that changes a window.
        const std::vector<std::string_view> window_changes = {"create",
                                                              "center",
                                                              "request_user_attention",
                                                              "set_resizable",
                                                              "set_maximizable",
                                                              "set_minimizable",
                                                              "set_closable",
                                                              "set_title",
                                                              "maximize",
                                                              "unmaximize",
                                                              "toggle_maximize",
                                                              "minimize",
                                                              "unminimize",
                                                              "show",
                                                              "hide",
                                                              "close",
                                                              "destroy",
                                                              "set_decorations",
                                                              "set_shadow",
                                                              "set_always_on_top",
                                                              "set_always_on_bottom",
                                                              "set_size",
                                                              "set_min_size",
                                                              "set_max_size",
                                                              "set_position",
                                                              "set_fullscreen",
                                                              "set_focus",
                                                              "set_skip_taskbar",
                                                              "set_icon",
                                                              "set_theme",
                                                              "start_dragging",
                                                              "start_resize_dragging"};
        const std::vector<std::string_view> webview_changes = {
            "create_webview",   "set_webview_size", "set_webview_position",   "set_webview_focus",
            "set_webview_zoom", "webview_close",    "clear_all_browsing_data"};
        const std::vector<std::string_view> app_changes = {"app_show", "app_hide", "default_window_icon",
                                                           "set_app_theme"};

        const std::vector<std::string_view> dialog_all = {"open", "save", "message", "ask", "confirm"};
        const std::vector<std::string_view> http_all = {"fetch", "fetch_cancel", "fetch_send",
                                                        "fetch_read_body", "fetch_cancel_body"};
        const std::vector<std::string_view> notification_all = {"is_permission_granted",
                                                                "request_permission",
                                                                "notify",
                                                                "register_action_types",
                                                                "register_listener",
                                                                "cancel",
                                                                "get_pending",
                                                                "remove_active",
                                                                "get_active",
                                                                "check_permissions",
                                                                "show",
                                                                "batch",
                                                                "list_channels",
                                                                "delete_channel",
                                                                "create_channel",
                                                                "permission_state"};
        const std::vector<std::string_view> opener_defaults = {"open_url", "reveal_item_in_dir"};
        const std::vector<std::string_view> process_all = {"exit", "restart"};
        const std::vector<std::string_view> store_all = {"load",    "get_store", "set",    "get",  "has",
                                                         "delete",  "clear",     "reset",  "keys", "values",
                                                         "entries", "length",    "reload", "save"};
        const std::vector<std::string_view> updater_all = {"check", "download", "install",
                                                           "download_and_install"};
        const std::vector<std::string_view> credentials_all = {"get", "set", "delete"};

        // For app, webview and window the command list is the defaults followed by the changes, so
        // "allow-<change>" resolves but "default" does not grant it. The same holds for opener's
        // open_path and for shell, whose default is only "open". Only opener's default set also
        // carries plugin-wide URL scopes.
        return std::vector<CatalogueEntry>{
            {"app", true, join({app_defaults, app_changes}), app_defaults, {}},
            {"event", true, event_defaults, event_defaults, {}},
            {"image", true, image_defaults, image_defaults, {}},
            {"menu", true, menu_defaults, menu_defaults, {}},
            {"path", true, path_defaults, path_defaults, {}},
            {"resources", true, resources_defaults, resources_defaults, {}},
            {"tray", true, tray_defaults, tray_defaults, {}},
            {"webview", true, join({webview_defaults, webview_changes}), webview_defaults, {}},
            {"window", true, join({window_defaults, window_changes}), window_defaults, {}},
            {"dialog", false, dialog_all, dialog_all, {}},
            {"http", false, http_all, http_all, {}},
            {"notification", false, notification_all, notification_all, {}},
            {"opener",
             false,
             join({opener_defaults, {"open_path"}}),
             opener_defaults,
             {"mailto:*", "tel:*", "http://*", "https://*"}},
            {"process", false, process_all, process_all, {}},
            {"shell", false, {"open", "execute", "spawn", "stdin_write", "kill"}, {"open"}, {}},
            {"store", false, store_all, store_all, {}},
            {"updater", false, updater_all, updater_all, {}},
            {"credentials", false, credentials_all, credentials_all, {}},
        };
    }();
    return entries;
}

// Linear search. The pointer is into the static catalogue, so it stays valid for the life of the
// program; nullptr when no entry has both the name and the flag.
const CatalogueEntry* find_entry(std::string_view name, bool core) {
    for (const auto& entry : catalogue())
        if (entry.name == name && entry.core == core)
            return &entry;
    return nullptr;
}

// Core modules get the same "plugin:" prefix as plugins, e.g. ("window", "set_title") gives
// "plugin:window|set_title".
std::string command_key(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

// Keeps empty parts and never returns an empty vector: "core::x" gives {"core", "", "x"}, "a:"
// gives {"a", ""}, and "" gives {""}.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Appends without removing duplicates, so resolving "core:default" lists each core module's
// defaults after the previous module's.
void add_defaults(const CatalogueEntry& entry, ResolvedPermission& resolved) {
    for (auto command : entry.defaults)
        resolved.allow.push_back(command_key(entry.name, command));
    for (auto url : entry.default_scope_urls)
        resolved.plugin_scope.allow.push_back(Json{{"url", url}});
}

// `permission` is the part after the module or plugin name; `identifier` is the whole text and is
// used only in error messages.
Result<ResolvedPermission> resolve_in(const CatalogueEntry& entry, std::string_view permission,
                                      std::string_view identifier) {
    ResolvedPermission resolved;
    resolved.plugin = std::string(entry.name);
    if (permission == "default") {
        add_defaults(entry, resolved);
        return resolved;
    }
    // The two prefixes exclude each other, so at most one of the flags is set.
    const bool allow = permission.starts_with("allow-");
    const bool deny = permission.starts_with("deny-");
    if (!allow && !deny)
        return Error{"unknown permission `" + std::string(identifier) + "`"};
    // Strips "allow-" (6 characters) or "deny-" (5), e.g. "allow-set-title" leaves "set-title".
    std::string command(permission.substr(allow ? 6 : 5));
    // Underscores are refused so that each command has exactly one spelling in a permission.
    if (command.find('_') != std::string::npos)
        return Error{"unknown permission `" + std::string(identifier) +
                     "`: command names are written with dashes"};
    // Dashes become underscores to match the catalogue: "set-title" becomes "set_title".
    std::replace(command.begin(), command.end(), '-', '_');
    // Also refuses a bare "allow-" or "deny-", since the empty name is in no command list.
    if (std::find(entry.commands.begin(), entry.commands.end(), command) == entry.commands.end())
        return Error{"unknown permission `" + std::string(identifier) + "`: `" + std::string(entry.name) +
                     "` has no command `" + command + "`"};
    (allow ? resolved.allow : resolved.deny).push_back(command_key(entry.name, command));
    // On success exactly one key is in allow or deny, and there is no plugin scope.
    return resolved;
}

// A missing key reads as an empty list. One element that is not a string fails the whole list.
Result<std::vector<std::string>> read_string_list(const Json& capability, const char* key) {
    auto found = capability.find(key);
    if (found == capability.end())
        return std::vector<std::string>{};
    if (!found->is_array())
        return Error{std::string("the capability's `") + key + "` is not a list"};
    std::vector<std::string> values;
    for (const auto& item : *found) {
        if (!item.is_string())
            return Error{std::string("the capability's `") + key + "` holds a value that is not a text"};
        values.push_back(item.get<std::string>());
    }
    return values;
}

// A missing key reads as an empty list. The elements are copied as any JSON values; their shape is
// not checked here.
Result<std::vector<Json>> read_scope_list(const Json& grant, const char* key) {
    auto found = grant.find(key);
    if (found == grant.end())
        return std::vector<Json>{};
    if (!found->is_array())
        return Error{std::string("the scope list `") + key + "` of a permission is not a list"};
    return std::vector<Json>(found->begin(), found->end());
}

} // namespace

// `*` matches any run of characters, including none, and `?` matches any one character. Every
// other character matches itself and there is no escape. For "a*b" against "acb": `a` matches, `*`
// records star=1 and resume=1, `b` fails against `c`, so the star takes `c` and `b` then matches.
bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // A literal or `?` step comes first, so a `*` in the text is matched like any other
        // character.
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and first tries letting it match nothing.
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // Backtracks: the last star takes one more character of the text and matching resumes
            // just after it.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest. So an empty pattern matches only empty text, and "*"
    // matches everything.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Accepts three forms, "core:default", "core:<module>:<permission>" and "<plugin>:<permission>".
// Any other number of colon-separated parts is refused.
Result<ResolvedPermission> resolve_permission(std::string_view identifier) {
    auto parts = split(identifier, ':');
    // Collects every core module's default set under the plugin name "core". No core entry has
    // scope URLs, so no plugin-wide scope results.
    if (parts.size() == 2 && parts[0] == "core" && parts[1] == "default") {
        ResolvedPermission resolved;
        resolved.plugin = "core";
        for (const auto& entry : catalogue())
            if (entry.core)
                add_defaults(entry, resolved);
        return resolved;
    }
    if (parts.size() == 3 && parts[0] == "core") {
        const CatalogueEntry* entry = find_entry(parts[1], true);
        if (!entry)
            return Error{"unknown permission `" + std::string(identifier) + "`: no core module `" +
                         std::string(parts[1]) + "`"};
        return resolve_in(*entry, parts[2], identifier);
    }
    // "core:<x>" with two parts other than "core:default" does not get here and falls through to
    // the generic error.
    if (parts.size() == 2 && parts[0] != "core") {
        const CatalogueEntry* entry = find_entry(parts[0], false);
        if (!entry)
            return Error{"unknown permission `" + std::string(identifier) + "`: no plugin `" +
                         std::string(parts[0]) + "`"};
        return resolve_in(*entry, parts[1], identifier);
    }
    // Reached for, e.g., "dialog" with no colon, four parts, or "core:window" without a
    // permission.
    return Error{"unknown permission `" + std::string(identifier) + "`"};
}

// Any failure rejects the whole capability. No partial table is returned.
Result<AccessTable> AccessTable::build(const Json& capability) {
    if (!capability.is_object())
        return Error{"the capability is not a JSON object"};
    // The presence of the key is enough, whatever its value.
    if (capability.contains("remote"))
        return Error{"the capability grants remote content, which this shell does not support"};
    auto windows = read_string_list(capability, "windows");
    if (!windows)
        return Error{windows.error()};
    if (windows->empty())
        return Error{"the capability names no window"};
    // A capability without `local` counts as granting local content.
    bool local = true;
    if (auto found = capability.find("local"); found != capability.end()) {
        if (!found->is_boolean())
            return Error{"the capability's `local` is not a boolean"};
        local = found->get<bool>();
    }
    auto permissions = capability.find("permissions");
    // An empty list is accepted and yields a table that allows nothing.
    if (permissions == capability.end() || !permissions->is_array())
        return Error{"the capability has no list of permissions"};

    AccessTable table;
    // Scope numbers start at 1 and advance only for grants that carry scope lists. Grants without
    // them get no number, and their entries add no command scope.
    std::size_t next_scope = 1;
    for (const auto& grant : *permissions) {
        std::string identifier;
        std::optional<std::size_t> scope;
        if (grant.is_string()) {
            identifier = grant.get<std::string>();
        } else if (grant.is_object() && grant.contains("identifier") && grant["identifier"].is_string()) {
            identifier = grant["identifier"].get<std::string>();
            auto allow = read_scope_list(grant, "allow");
            if (!allow)
                return Error{allow.error()};
            auto deny = read_scope_list(grant, "deny");
            if (!deny)
                return Error{deny.error()};
            // A grant with both lists empty or absent gets no scope number, the same as a plain
            // string grant.
            if (!allow->empty() || !deny->empty()) {
                scope = next_scope++;
                table.command_scopes_[*scope] =
                    CommandScopes{std::move(allow.value()), std::move(deny.value())};
            }
        } else {
            return Error{"a permission is neither an identifier nor an object with an `identifier`"};
        }
        // A bad identifier rejects the whole capability, even after its scope lists were already
        // filed.
        auto resolved = resolve_permission(identifier);
        if (!resolved)
            return Error{resolved.error()};
        // Every entry carries the capability's full window list and local flag. A command granted
        // by several grants gets several entries.
        for (const auto& command : resolved->allow)
            table.allowed_[command].push_back(Entry{windows.value(), local, scope});
        for (const auto& command : resolved->deny)
            table.denied_[command].push_back(Entry{windows.value(), local, scope});
        // Plugin-wide scopes accumulate per plugin across grants, so granting "opener:default"
        // twice lists its URLs twice.
        if (!resolved->plugin_scope.allow.empty() || !resolved->plugin_scope.deny.empty()) {
            CommandScopes& global = table.plugin_scopes_[resolved->plugin];
            global.allow.insert(global.allow.end(), resolved->plugin_scope.allow.begin(),
                                resolved->plugin_scope.allow.end());
            global.deny.insert(global.deny.end(), resolved->plugin_scope.deny.begin(),
                               resolved->plugin_scope.deny.end());
        }
    }
    return table;
}

// An entry matches only when its local flag agrees with the page content and at least one of its
// window patterns globs the label.
std::vector<const AccessTable::Entry*> AccessTable::matching(const EntryMap& map,
                                                             std::string_view window_label,
                                                             std::string_view command,
                                                             PageContent content) const {
    std::vector<const Entry*> found;
    auto entries = map.find(command);
    if (entries == map.end())
        return found;
    for (const Entry& entry : entries->second) {
        if (entry.local != (content == PageContent::local))
            continue;
        if (std::any_of(entry.windows.begin(), entry.windows.end(),
                        [&](const std::string& pattern) { return glob_match(pattern, window_label); }))
            found.push_back(&entry);
    }
    return found;
}

// The AccessControl entry point treats every page as local content.
Result<void> AccessTable::check(std::string_view window_label, std::string_view command) const {
    return check(window_label, command, PageContent::local);
}

Result<void> AccessTable::check(std::string_view window_label, std::string_view command,
                                PageContent content) const {
    auto result = scopes(window_label, command, content);
    if (!result)
        return Error{result.error()};
    return {};
}

// Both refusals use the same text, so a caller cannot tell a denied command from one that was
// never allowed.
Result<CommandScopes> AccessTable::scopes(std::string_view window_label, std::string_view command,
                                          PageContent content) const {
    const Error refusal{"Command " + std::string(command) + " not allowed by ACL"};
    // A matching deny wins over any allow, whatever the order of the grants.
    if (!matching(denied_, window_label, command, content).empty())
        return refusal;
    auto entries = matching(allowed_, window_label, command, content);
    if (entries.empty())
        return refusal;
    CommandScopes scopes;
    // Scopes of every matching allow grant are concatenated in entry order. Deny-entry scopes are
    // never consulted, since a matching deny has already refused.
    for (const Entry* entry : entries) {
        if (!entry->scope)
            continue;
        // at() finds the number because build files the scope before it creates entries that refer
        // to it.
        const CommandScopes& own = command_scopes_.at(*entry->scope);
        scopes.allow.insert(scopes.allow.end(), own.allow.begin(), own.allow.end());
        scopes.deny.insert(scopes.deny.end(), own.deny.begin(), own.deny.end());
    }
    // "plugin:<plugin>|<command>": the plugin-wide scope of <plugin>.
    std::string_view rest = command.substr(std::min<std::size_t>(7, command.size()));
    std::string_view plugin = rest.substr(0, rest.find('|'));
    if (auto global = plugin_scopes_.find(plugin); global != plugin_scopes_.end()) {
        scopes.allow.insert(scopes.allow.end(), global->second.allow.begin(), global->second.allow.end());
        scopes.deny.insert(scopes.deny.end(), global->second.deny.begin(), global->second.deny.end());
    }
    return scopes;
}

// Lists the keys with at least one allow entry, in the map's iteration order. It ignores windows,
// content and deny entries, so a listed command can still be refused.
std::vector<std::string> AccessTable::allowed_commands() const {
    std::vector<std::string> keys;
    for (const auto& [key, entries] : allowed_)
        if (!entries.empty())
            keys.push_back(key);
    return keys;
}

// Gives nullptr when the object is not an AccessTable, and for a null pointer.
const AccessTable* as_access_table(const AccessControl* access) {
    return dynamic_cast<const AccessTable*>(access);
}

} // namespace shell
