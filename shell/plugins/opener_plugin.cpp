/*
 * Registers `open_url` and `reveal_item_in_dir`, which hand a URL or an absolute path to the
 * desktop and reply when the launch reports back. The plugin can also supply a page script that
 * routes link clicks to open_url. open_url is honoured only for URLs that the scopes granted to
 * the calling window allow.
 */
#include "shell/plugins/opener_plugin.h"

#include "shell/core/access_table.h"
#include "shell/core/app.h"
#include "shell/plugins/desktop_launch.h"
#include "shell/plugins/plugin_args.h"
#include "shell/plugins/url_scope.h"

#include <filesystem>

namespace shell {

namespace {

// Clicks on links to web, mail and telephone addresses go to the system's handler; the page itself never
// leaves the app. A handler of the page that has already taken the click (preventDefault) keeps it.
constexpr const char* kLinkScript = R"JS((function () {
  "use strict";
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  function onClick(event) {
    if (event.defaultPrevented) return;
    if (event.type === "click" ? event.button !== 0 : event.button !== 1) return;
    var start = event.target;
    if (!start || typeof start.closest !== "function") return;
    var anchor = start.closest("a[href], area[href]");
    if (!anchor) return;
    var url;
    try {
      url = new URL(anchor.getAttribute("href"), document.baseURI);
    } catch (error) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0) return;
    var external = url.origin !== window.location.origin;
    if (!external && anchor.getAttribute("target") !== "_blank") return;
    event.preventDefault();
    window.__QH_INTERNALS__.invoke("plugin:opener|open_url", { url: url.href }).catch(function (error) {
      console.error("Opening the link failed:", error);
    });
  }
  window.addEventListener("click", onClick);
  window.addEventListener("auxclick", onClick);
})();)JS";

// Maps a launch result to the page's reply: null on success, the error text otherwise.
void answer(const Responder& responder, const Result<void>& result) {
    if (result)
        responder.resolve(nullptr);
    else
        responder.reject(result.error());
}

void open_url(Invocation& invocation) {
    auto url = args::string(invocation, "url");
    if (!url)
        return invocation.responder.reject(url.error());
    // `with` may be absent; any value that args::optional reports as given is refused.
    auto with = args::optional(invocation, "with");
    if (!with)
        return invocation.responder.reject(with.error());
    if (with.value())
        return invocation.responder.reject("opening with a named program is not supported");
    // Without an access table the scopes stay empty, and url_glob_scope_allows decides on that
    // empty set.
    CommandScopes scopes;
    if (const AccessTable* table = as_access_table(invocation.app->context().access.get())) {
        auto granted = table->scopes(invocation.window_label, invocation.command);
        if (!granted)
            return invocation.responder.reject(granted.error());
        scopes = std::move(granted.value());
    }
    if (!url_glob_scope_allows(scopes, *url))
        return invocation.responder.reject("Not allowed to open url " + *url);
    // The responder is copied into the callback, so the reply can come after this call returns.
    launch_default_for_uri(
        *url, [responder = invocation.responder](Result<void> result) { answer(responder, result); });
}

void reveal_item_in_dir(Invocation& invocation) {
    auto path = args::string(invocation, "path");
    if (!path)
        return invocation.responder.reject(path.error());
    // A relative path such as "docs/a.txt" is refused before the file manager is asked.
    if (!std::filesystem::path(*path).is_absolute())
        return invocation.responder.reject("the path " + *path + " is not absolute");
    reveal_in_file_manager(
        *path, [responder = invocation.responder](Result<void> result) { answer(responder, result); });
}

} // namespace

OpenerPlugin::OpenerPlugin(bool open_links_in_browser)
    : CommandTablePlugin("opener"), open_links_in_browser_(open_links_in_browser) {
    // Both commands are free functions that need no plugin state.
    add("open_url", &open_url);
    add("reveal_item_in_dir", &reveal_item_in_dir);
}

std::string OpenerPlugin::page_script() const {
    // With the option off, the page gets an empty script and links behave as the page defines.
    return open_links_in_browser_ ? kLinkScript : "";
}

} // namespace shell
