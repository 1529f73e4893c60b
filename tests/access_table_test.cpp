// The access table of window main: which plugin commands the page may call, the exact refusals, and the
// address scopes of fetch and the opener, as tables of command names and URLs.
#include "build_config.h"
#include "plugin_harness.h"
#include "shell/core/access_table.h"
#include "shell/plugins/command_table_plugin.h"
#include "shell/plugins/url_scope.h"
#include "src/access_list.h"
#include "src/embedded_data.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

using shell::AccessTable;
using shell::CommandScopes;
using shell::Json;
using shell::PageContent;

// Builds the access table from the embedded access document once, on first use, and keeps it in a
// function-local static shared by every test below. A build error is thrown as std::runtime_error,
// so a broken document fails whichever test first asks for the table. That test reports the
// builder's message.
const AccessTable& launcher_table() {
    static const std::shared_ptr<const shell::AccessControl> access = [] {
        auto built = quintara::build_access_list(quintara::embedded::text("access_json"));
        if (!built)
            throw std::runtime_error(built.error());
        return built.value();
    }();
    return *shell::as_access_table(access.get());
}

// Expands one plugin's command names into full keys of the form "plugin:<plugin>|<command>". For
// example, keys("dialog", {"open"}) gives {"plugin:dialog|open"}, which is the spelling check()
// and allowed_commands() use.
std::vector<std::string> keys(const std::string& plugin, std::initializer_list<const char*> commands) {
    std::vector<std::string> out;
    for (const char* command : commands)
        out.push_back("plugin:" + plugin + "|" + command);
    return out;
}

// The commands window main may call, grant by grant.
std::set<std::string> expected_commands() {
    // Window appears twice: once for its 28 core-default commands and once for the three extra
    // title-bar grants. The groups are merged into one set afterwards, so their order does not
    // matter.
    std::vector<std::vector<std::string>> groups = {
        keys("app", {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
                     "remove_listener", "supports_multiple_windows"}),
        keys("event", {"listen", "unlisten", "emit", "emit_to"}),
        keys("image", {"new", "from_bytes", "from_path", "rgba", "size"}),
        keys("menu", {"new",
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
                      "set_icon"}),
        keys("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                      "is_absolute"}),
        keys("resources", {"close"}),
        keys("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                      "set_show_menu_on_left_click"}),
        keys("webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}),
        keys("window", {"get_all_windows",    "scale_factor",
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
                        "scene_identifier",   "internal_toggle_maximize"}),
        keys("window", {"start_dragging", "minimize", "close"}),
        keys("dialog", {"open"}),
        keys("http", {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}),
        keys("notification", {"is_permission_granted", "request_permission", "notify",
                              "register_action_types", "register_listener", "cancel", "get_pending",
                              "remove_active", "get_active", "check_permissions", "show", "batch",
                              "list_channels", "delete_channel", "create_channel", "permission_state"}),
        keys("opener", {"open_url", "reveal_item_in_dir"}),
        keys("process", {"exit", "restart"}),
        keys("shell", {"open"}),
        keys("store", {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values",
                       "entries", "length", "reload", "save"}),
        keys("updater", {"check", "download", "install", "download_and_install"}),
        // The launcher's own grant for the sign-in token.
        keys("credentials", {"get", "set", "delete"}),
    };
    // Collecting into a set drops order and duplicates. A name listed twice would shrink the set
    // and trip the size check in the test that uses it.
    std::set<std::string> all;
    for (const auto& group : groups)
        all.insert(group.begin(), group.end());
    return all;
}

TEST(LauncherAccessList, AllowsExactlyTheGrantedCommands) {
    // Converting the allowed commands into a set makes the comparison blind to the order and
    // repetition the table returns them in.
    auto allowed = launcher_table().allowed_commands();
    std::set<std::string> actual(allowed.begin(), allowed.end());
    const std::set<std::string> expected = expected_commands();
    // Compares the two sets in both directions: a grant missing from the table fails here, and so
    // does an extra command the table allows.
    EXPECT_EQ(actual, expected);
    // 92 core defaults, three window grants, 45 plugin commands and the three of the credential store.
    EXPECT_EQ(expected.size(), 92u + 3u + 45u + 3u);
}

// Resolves the core default set on its own, apart from the launcher document, and counts its
// commands per plugin. This pins down where the 92 in the size check comes from.
TEST(LauncherAccessList, CoreDefaultHoldsTheNinetyTwoModuleCommands) {
    auto core = shell::resolve_permission("core:default");
    ASSERT_TRUE(core) << core.error();
    std::map<std::string, int> per_module;
    for (const auto& key : core->allow)
        ++per_module[key.substr(7, key.find('|') - 7)];
    EXPECT_EQ(core->allow.size(), 92u);
    // The counts add up to 8+4+5+22+8+1+12+4+28 = 92, matching the total checked just above.
    EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 8},
                                                      {"event", 4},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"path", 8},
                                                      {"resources", 1},
                                                      {"tray", 12},
                                                      {"webview", 4},
                                                      {"window", 28}}));
    // The core default set only grants. An empty deny list means it cannot remove anything another
    // grant adds.
    EXPECT_TRUE(core->deny.empty());
}

// One row of the call table: the full command key, the calling window's label, whether the page
// content is local or remote, and whether the call must pass.
struct CallCase {
    std::string command;
    std::string window;
    PageContent content;
    bool allowed;
};

class LauncherAccessCheck : public ::testing::TestWithParam<CallCase> {};

// Each row is checked against the shared launcher table. A refusal must carry exactly the "Command
// <key> not allowed by ACL" text, since that string is what the page receives.
TEST_P(LauncherAccessCheck, AllowsOrRefusesWithTheCommandName) {
    const CallCase& c = GetParam();
    auto result = launcher_table().check(c.window, c.command, c.content);
    if (c.allowed) {
        EXPECT_TRUE(result) << result.error();
    } else {
        // ASSERT stops the row before error() is read from a result that unexpectedly succeeded.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
    }
}

// Short aliases keep the rows of the table below on one line each.
constexpr PageContent kLocal = PageContent::local;
constexpr PageContent kRemote = PageContent::remote;

// Among the refusals, "plugin:window" has no '|' separator. "plugin:Window|minimize" shows keys
// are case-sensitive, and the trailing-space key shows no trimming. "main2" and "" show window
// labels are matched whole rather than by prefix. The remote rows refuse even commands window main
// may call with local content.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherAccessCheck,
    ::testing::Values(
        // The title bar: drag, minimize, close and the maximize toggle of a double click.
        CallCase{"plugin:window|start_dragging", "main", kLocal, true},
        CallCase{"plugin:window|minimize", "main", kLocal, true},
        CallCase{"plugin:window|close", "main", kLocal, true},
        CallCase{"plugin:window|internal_toggle_maximize", "main", kLocal, true},
        CallCase{"plugin:window|is_maximized", "main", kLocal, true},
        CallCase{"plugin:event|listen", "main", kLocal, true},
        CallCase{"plugin:event|unlisten", "main", kLocal, true},
        CallCase{"plugin:dialog|open", "main", kLocal, true},
        CallCase{"plugin:http|fetch", "main", kLocal, true},
        CallCase{"plugin:store|load", "main", kLocal, true},
        CallCase{"plugin:shell|open", "main", kLocal, true},
        CallCase{"plugin:opener|open_url", "main", kLocal, true},
        CallCase{"plugin:process|restart", "main", kLocal, true},
        CallCase{"plugin:notification|notify", "main", kLocal, true},
        CallCase{"plugin:updater|download_and_install", "main", kLocal, true},
        CallCase{"plugin:credentials|get", "main", kLocal, true},
        // Every other window change is refused.
        CallCase{"plugin:window|maximize", "main", kLocal, false},
        CallCase{"plugin:window|hide", "main", kLocal, false},
        CallCase{"plugin:window|set_title", "main", kLocal, false},
        CallCase{"plugin:window|toggle_maximize", "main", kLocal, false},
        CallCase{"plugin:window|set_size", "main", kLocal, false},
        CallCase{"plugin:window|create", "main", kLocal, false},
        CallCase{"plugin:webview|create_webview", "main", kLocal, false},
        // Only the dialog's open is granted.
        CallCase{"plugin:dialog|message", "main", kLocal, false},
        CallCase{"plugin:dialog|save", "main", kLocal, false},
        CallCase{"plugin:dialog|ask", "main", kLocal, false},
        CallCase{"plugin:dialog|confirm", "main", kLocal, false},
        // Other plugin commands, unknown plugins and malformed keys.
        CallCase{"plugin:shell|execute", "main", kLocal, false},
        CallCase{"plugin:opener|open_path", "main", kLocal, false},
        CallCase{"plugin:fs|read_file", "main", kLocal, false},
        CallCase{"plugin:window", "main", kLocal, false},
        CallCase{"plugin:Window|minimize", "main", kLocal, false},
        CallCase{"plugin:window|minimize ", "main", kLocal, false},
        // Another window, and remote content in window main, get nothing.
        CallCase{"plugin:window|minimize", "other", kLocal, false},
        CallCase{"plugin:store|load", "main2", kLocal, false},
        CallCase{"plugin:store|load", "", kLocal, false},
        CallCase{"plugin:window|minimize", "main", kRemote, false},
        CallCase{"plugin:http|fetch", "main", kRemote, false},
        CallCase{"plugin:event|listen", "main", kRemote, false}));

TEST(LauncherAccessList, FetchCarriesTheBackendScopeAndTheOpenerItsUrls) {
    auto fetch = launcher_table().scopes("main", "plugin:http|fetch");
    ASSERT_TRUE(fetch) << fetch.error();
    EXPECT_EQ(fetch->allow,
              (std::vector<Json>{Json{{"url", std::string(quintara::build::kBackendOrigin) + "/**"}}}));
    EXPECT_TRUE(fetch->deny.empty());

    auto open_url = launcher_table().scopes("main", "plugin:opener|open_url");
    ASSERT_TRUE(open_url) << open_url.error();
    // The opener's scope holds four entries, compared as a vector, so their order is part of what
    // the table must return.
    EXPECT_EQ(open_url->allow, (std::vector<Json>{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                                  Json{{"url", "http://*"}}, Json{{"url", "https://*"}}}));

    // A granted command with no scope in its grant still succeeds, but with an empty allow list.
    auto store = launcher_table().scopes("main", "plugin:store|set");
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->allow.empty());
    // Scopes are only handed out for allowed calls.
    auto refused = launcher_table().scopes("other", "plugin:http|fetch");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Command plugin:http|fetch not allowed by ACL");
}

// The router: application commands pass without any grant; refused plugin commands never reach their plugin.
class RecordingPlugin final : public shell::CommandTablePlugin {
  public:
    // Registers four commands under the given plugin name. Each appends "<plugin>|<command>" to
    // ran and resolves with null. The lambdas capture a string literal, which lives for the whole
    // program, and the caller's vector, which must outlive the plugin. In the test below, ran is
    // declared before the harness, so it is destroyed after it.
    explicit RecordingPlugin(std::string name, std::vector<std::string>* ran)
        : CommandTablePlugin(std::move(name)) {
        for (const char* command : {"maximize", "minimize", "message", "open"})
            add(command, [this, ran, command](shell::Invocation& invocation) {
                ran->push_back(this->name() + "|" + command);
                invocation.responder.resolve(nullptr);
            });
    }
};

// Routes calls through the harness with the real access document. Bare commands go to the fallback
// handler with no access check, while plugin commands are checked first. A refused call answers
// with the refusal text and never runs its plugin's handler.
TEST(LauncherAccessList, RouterChecksPluginCommandsOnlyAndBeforeThePlugin) {
    std::vector<std::string> ran;
    std::vector<std::string> handled;
    shell::AppContext context;
    context.config = qh_test::test_config();
    // Builds a fresh table for this context instead of reusing the static one. A build error here
    // fails through ASSERT rather than an exception.
    auto built = quintara::build_access_list(quintara::embedded::text("access_json"));
    ASSERT_TRUE(built) << built.error();
    context.access = built.value();
    // Both recording plugins register maximize, minimize, message and open. Only the access table
    // decides which of them run; the plugins would answer all four.
    qh_test::Harness harness(qh_test::plugin_list(std::make_unique<RecordingPlugin>("window", &ran),
                                                  std::make_unique<RecordingPlugin>("dialog", &ran)),
                             std::move(context), [&](shell::Invocation& invocation) {
                                 handled.push_back(invocation.command);
                                 invocation.responder.resolve("ran");
                                 return true;
                             });

    // Expected outcome of one routed call. For refusals, value holds the refusal text instead of a
    // result.
    struct RouteCase {
        std::string command;
        bool ok;
        Json value;
    };
    const std::vector<RouteCase> cases = {
        {"check_realmlist", true, "ran"},
        {"download_client", true, "ran"},
        {"plugin:window|minimize", true, nullptr},
        {"plugin:window|maximize", false, "Command plugin:window|maximize not allowed by ACL"},
        {"plugin:dialog|message", false, "Command plugin:dialog|message not allowed by ACL"},
        {"plugin:dialog|open", true, nullptr},
    };
    for (const auto& c : cases) {
        auto answer = harness.call(c.command);
        EXPECT_EQ(answer.ok, c.ok) << c.command;
        EXPECT_EQ(answer.value, c.value) << c.command;
    }
    // Only the two bare commands reach the fallback, in call order. Plugin commands never fall
    // through to it, allowed or not.
    EXPECT_EQ(handled, (std::vector<std::string>{"check_realmlist", "download_client"}));
    // The refused maximize and message calls are absent. This shows the access check runs before
    // the plugin handler, not after it.
    EXPECT_EQ(ran, (std::vector<std::string>{"window|minimize", "dialog|open"}));

    // From another window the same plugin command is refused.
    auto other = harness.call("plugin:window|minimize", Json::object(), "settings");
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.value, "Command plugin:window|minimize not allowed by ACL");
}

// Building tables from other documents: permission forms, deny, window patterns and malformed input.
TEST(AccessTableBuild, ResolvesPermissionForms) {
    // Each identifier's expected allow and deny lists are compared as vectors, so the resolver's
    // order matters too. Hyphenated action names map to underscored commands:
    // "allow-start-dragging" becomes "plugin:window|start_dragging".
    struct Case {
        std::string identifier;
        std::vector<std::string> allow;
        std::vector<std::string> deny;
    };
    const std::vector<Case> cases = {
        {"core:window:allow-start-dragging", {"plugin:window|start_dragging"}, {}},
        {"core:window:allow-internal-toggle-maximize", {"plugin:window|internal_toggle_maximize"}, {}},
        {"core:window:deny-close", {}, {"plugin:window|close"}},
        {"core:event:default",
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"},
         {}},
        {"dialog:allow-open", {"plugin:dialog|open"}, {}},
        {"http:allow-fetch", {"plugin:http|fetch"}, {}},
        {"process:default", {"plugin:process|exit", "plugin:process|restart"}, {}},
        {"shell:default", {"plugin:shell|open"}, {}},
        {"credentials:default",
         {"plugin:credentials|get", "plugin:credentials|set", "plugin:credentials|delete"},
         {}},
    };
    for (const auto& c : cases) {
        auto resolved = shell::resolve_permission(c.identifier);
        ASSERT_TRUE(resolved) << c.identifier << ": " << resolved.error();
        EXPECT_EQ(resolved->allow, c.allow) << c.identifier;
        EXPECT_EQ(resolved->deny, c.deny) << c.identifier;
    }
}

// The list mixes unknown actions, missing or extra segments, the empty string, a bare separator,
// and the underscore spelling of a command. Each must fail both on its own and inside a document,
// so one bad permission rejects the whole table rather than being skipped.
TEST(AccessTableBuild, RefusesUnknownPermissions) {
    for (const char* identifier : {"core:window:allow-fly", "window:allow-minimize", "core:nothing:default",
                                   "fs:default", "dialog:allow", "dialog:open", "core:default:extra", "", ":",
                                   "core", "store:allow-load:x", "opener:allow-open_url"}) {
        auto resolved = shell::resolve_permission(identifier);
        EXPECT_FALSE(resolved) << identifier;
        auto table = AccessTable::build(Json{{"windows", {"main"}}, {"permissions", {identifier}}});
        EXPECT_FALSE(table) << identifier;
    }
}

TEST(AccessTableBuild, RefusesMalformedDocuments) {
    // Each document breaks one rule the builder keeps: a top-level array, an absent or empty
    // window list, no permissions, windows given as a string, a numeric permission, a non-boolean
    // "local", an allow scope that is a string, and a remote section. dump() names the offending
    // document in the failure message.
    const std::vector<Json> documents = {
        Json::array(),
        Json{{"permissions", {"core:default"}}},                             // no window
        Json{{"windows", Json::array()}, {"permissions", {"core:default"}}}, // no window
        Json{{"windows", {"main"}}},                                         // no permissions
        Json{{"windows", "main"}, {"permissions", {"core:default"}}},        // windows not a list
        Json{{"windows", {"main"}}, {"permissions", {5}}},                   // a permission that is a number
        Json{{"windows", {"main"}}, {"local", "yes"}, {"permissions", Json::array()}},
        Json{{"windows", {"main"}},
             {"permissions", {Json{{"identifier", "http:allow-fetch"}, {"allow", "x"}}}}},
        Json{{"windows", {"main"}}, {"remote", {{"urls", {"https://*"}}}}, {"permissions", {"core:default"}}},
    };
    for (const auto& document : documents)
        EXPECT_FALSE(AccessTable::build(document)) << document.dump();
    // The text-level builder also refuses input that is not JSON, as well as valid JSON naming an
    // unknown permission.
    EXPECT_FALSE(quintara::build_access_list("not json"));
    EXPECT_FALSE(
        quintara::build_access_list(R"({"windows":["main"],"permissions":["core:window:allow-fly"]})"));
}

// Window patterns are globs, so "tool-*" admits "tool-1" but not "tool". The deny of is_visible
// removes that command even though core:window:default grants it, while is_focused, from the same
// default set, stays allowed.
TEST(AccessTableBuild, DenyWinsAndWindowPatternsMatchLabels) {
    auto table = AccessTable::build(Json{
        {"windows", {"main", "tool-*"}},
        {"permissions", {"core:window:default", "core:window:allow-close", "core:window:deny-is-visible"}}});
    ASSERT_TRUE(table) << table.error();
    EXPECT_TRUE(table->check("main", "plugin:window|close"));
    EXPECT_TRUE(table->check("tool-1", "plugin:window|close"));
    EXPECT_FALSE(table->check("tool", "plugin:window|close"));
    EXPECT_FALSE(table->check("main", "plugin:window|is_visible"));
    EXPECT_TRUE(table->check("main", "plugin:window|is_focused"));

    // With "local" set to false, the two-argument check refuses a command core:default grants.
    auto remote_off =
        AccessTable::build(Json{{"windows", {"main"}}, {"local", false}, {"permissions", {"core:default"}}});
    ASSERT_TRUE(remote_off);
    EXPECT_FALSE(remote_off->check("main", "plugin:event|listen"));
}

// Two allow-fetch grants each carry their own URL scope. Their allows are concatenated in grant
// order, and the deny of the second grant is kept alongside.
TEST(AccessTableBuild, ScopesGoToTheCommandsOfTheirGrant) {
    auto table = AccessTable::build(
        Json{{"windows", {"main"}},
             {"permissions",
              {"http:default",
               Json{{"identifier", "http:allow-fetch"}, {"allow", {{{"url", "https://a.example/**"}}}}},
               Json{{"identifier", "http:allow-fetch"},
                    {"allow", {{{"url", "https://b.example/**"}}}},
                    {"deny", {{{"url", "https://b.example/private/**"}}}}}}}});
    ASSERT_TRUE(table) << table.error();
    auto fetch = table->scopes("main", "plugin:http|fetch");
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->allow, (std::vector<Json>{Json{{"url", "https://a.example/**"}},
                                               Json{{"url", "https://b.example/**"}}}));
    EXPECT_EQ(fetch->deny, (std::vector<Json>{Json{{"url", "https://b.example/private/**"}}}));
    // The deny entry overrides the broader b.example allow, so "/public" passes while
    // "/private/key" is refused.
    EXPECT_TRUE(shell::fetch_scope_allows(*fetch, "https://a.example/x"));
    EXPECT_TRUE(shell::fetch_scope_allows(*fetch, "https://b.example/public"));
    EXPECT_FALSE(shell::fetch_scope_allows(*fetch, "https://b.example/private/key"));
    // fetch_send is allowed, yet the URL scopes of the allow-fetch grants do not attach to it.
    // Scopes stay with the command of their grant.
    auto send = table->scopes("main", "plugin:http|fetch_send");
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->allow.empty());
}

// Matching is whole-string: "main" does not match "main2". '*' matches any run including the empty
// one, so "tool-*" matches "tool-" and "*" matches "". '?' matches exactly one character.
TEST(GlobMatch, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    for (const Case& c : std::vector<Case>{{"main", "main", true},
                                           {"main", "main2", false},
                                           {"main", "mai", false},
                                           {"*", "", true},
                                           {"*", "anything", true},
                                           {"tool-*", "tool-", true},
                                           {"tool-*", "tool", false},
                                           {"a*b*c", "aXXbYYc", true},
                                           {"a*b*c", "aXXbYY", false},
                                           {"?ain", "main", true},
                                           {"https://*", "https://", true},
                                           {"https://*", "http://x", false},
                                           {"**", "x", true}})
        EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// The fetch scope: the backend origin's scheme, host and port, any path and query.
struct UrlCase {
    std::string url;
    bool allowed;
};

class FetchScope : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FetchScope, BackendHostOverHttpsOnly) {
    CommandScopes scopes;
    scopes.allow.push_back(Json{{"url", "https://api.quintara.example/**"}});
    EXPECT_EQ(shell::fetch_scope_allows(scopes, GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FetchScope,
    ::testing::Values(
        UrlCase{"https://api.quintara.example/api/news", true},
        UrlCase{"https://api.quintara.example/", true}, UrlCase{"https://api.quintara.example", true},
        UrlCase{"https://api.quintara.example/api/forum/threads/7?per_page=15&page=2", true},
        UrlCase{"https://api.quintara.example/api/gm/users?q=a%20b", true},
        UrlCase{"https://API.Quintara.Example/api/status", true},
        UrlCase{"https://api.quintara.example:443/api/me", true},
        UrlCase{"https://api.quintara.example/api/../x", true},
        UrlCase{"https://api.quintara.example/api/news#top", true},
        // Plain http to the backend host, and every other host.
        UrlCase{"http://api.quintara.example/api/news", false},
        UrlCase{"https://quintara.example/api/news", false}, UrlCase{"https://evil.example/api/news", false},
        UrlCase{"https://x.api.quintara.example/api", false},
        UrlCase{"https://api.quintara.example.evil.example/api", false},
        UrlCase{"https://api.quintara.example:8443/api", false},
        UrlCase{"https://api.quintara.example@evil.example/api", false},
        UrlCase{"https://evil.example/https://api.quintara.example/", false},
        UrlCase{"https://evil.example?https://api.quintara.example/", false},
        UrlCase{"wss://api.quintara.example/socket", false}, UrlCase{"file:///etc/passwd", false},
        UrlCase{"ftp://api.quintara.example/", false}, UrlCase{"api.quintara.example/api", false},
        UrlCase{"/api/news", false}, UrlCase{"", false}, UrlCase{"https:///api", false},
        UrlCase{std::string("https://api.quintara.example/\0x", 31), false}));

class LoopbackFetchScope : public ::testing::TestWithParam<UrlCase> {};

// A scope naming port 4123 refuses 4124 and refuses a URL with no port, which means port 80 for
// http. It also refuses https and the names localhost and [::1]: hosts are compared as written,
// not resolved to addresses.
TEST_P(LoopbackFetchScope, PortIsPartOfTheOrigin) {
    CommandScopes scopes;
    scopes.allow.push_back(Json{{"url", "http://127.0.0.1:4123/**"}});
    EXPECT_EQ(shell::fetch_scope_allows(scopes, GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackFetchScope,
                         ::testing::Values(UrlCase{"http://127.0.0.1:4123/api/status", true},
                                           UrlCase{"http://127.0.0.1:4124/api/status", false},
                                           UrlCase{"http://127.0.0.1/api/status", false},
                                           UrlCase{"https://127.0.0.1:4123/api/status", false},
                                           UrlCase{"http://localhost:4123/api/status", false},
                                           UrlCase{"http://[::1]:4123/api/status", false}));

TEST(UrlPattern, PathGlobs) {
    struct Case {
        const char* pattern;
        const char* url;
        bool match;
    };
    for (const Case& c : std::vector<Case>{
             {"https://a.example/api/*", "https://a.example/api/news", true},
             {"https://a.example/api/*", "https://a.example/api/news/3", false},
             {"https://a.example/api/**", "https://a.example/api/news/3", true},
             {"https://a.example/api/**", "https://a.example/other", false},
             {"https://*.a.example/**", "https://x.a.example/y", true},
             {"https://*.a.example/**", "https://a.example/y", false},
             {"https://a.example:*/**", "https://a.example:9/y", true},
             {"https://[::1]:8443/**", "https://[::1]:8443/y", true},
             {"https://a.example", "https://a.example/", true},
             {"https://a.example", "https://a.example/x", false},
         }) {
        auto pattern = shell::UrlPattern::parse(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.url), c.match) << c.pattern << " ~ " << c.url;
    }
    // Rejected patterns: no scheme, an empty scheme, no host, a non-numeric port, and userinfo
    // before the host.
    for (const char* invalid :
         {"a.example/**", "://a.example", "https://", "https://a.example:x/", "https://u@a.example/"})
        EXPECT_FALSE(shell::UrlPattern::parse(invalid)) << invalid;
    // A scope entry that cannot be read allows nothing; as a denial it refuses everything.
    CommandScopes broken;
    // Neither allow entry can be read: the first is not a URL pattern, and the second is a bare
    // string rather than an object with "url". So nothing is allowed, even a URL the second one
    // spells.
    broken.allow.push_back(Json{{"url", "not a pattern"}});
    broken.allow.push_back(Json("https://a.example/**"));
    EXPECT_FALSE(shell::fetch_scope_allows(broken, "https://a.example/"));
    CommandScopes broken_deny;
    broken_deny.allow.push_back(Json{{"url", "https://a.example/**"}});
    // A denial that cannot be read, here a numeric url, refuses the URL even though the allow
    // entry alone would admit it.
    broken_deny.deny.push_back(Json{{"url", 5}});
    EXPECT_FALSE(shell::fetch_scope_allows(broken_deny, "https://a.example/"));
}

// The opener's URL scope of its default set.
class OpenerScope : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenerScope, WebMailAndTelephoneAddressesOnly) {
    auto scopes = launcher_table().scopes("main", "plugin:opener|open_url");
    ASSERT_TRUE(scopes);
    EXPECT_EQ(shell::url_glob_scope_allows(*scopes, GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Table, OpenerScope,
                         ::testing::Values(UrlCase{"https://quintara.example/news/3", true},
                                           UrlCase{"http://vote.example/site?id=1", true},
                                           UrlCase{"mailto:support@quintara.example", true},
                                           UrlCase{"tel:+49301234567", true}, UrlCase{"https://", true},
                                           UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"file:///home/user/Wow.exe", false},
                                           UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"data:text/html,<b>x</b>", false},
                                           UrlCase{"ftp://files.quintara.example/", false},
                                           UrlCase{"HTTPS://quintara.example/", false},
                                           UrlCase{"app://localhost/index.html", false},
                                           UrlCase{" https://quintara.example/", false}, UrlCase{"", false}));

} // namespace
