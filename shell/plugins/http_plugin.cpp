/*
 * Registers the single `fetch` command. It parses the request and builds a URL check from the
 * scopes granted to the calling window for this command. It refuses a first URL outside them at
 * once, then runs the fetch on the task runtime and answers through a copy of the responder.
 */
#include "shell/plugins/http_plugin.h"

#include "shell/core/access_table.h"
#include "shell/core/app.h"
#include "shell/plugins/plugin_args.h"
#include "shell/plugins/url_scope.h"

namespace shell {

HttpPlugin::HttpPlugin(FetchOptions options) : CommandTablePlugin("http"), options_(std::move(options)) {
    add("fetch", [this](Invocation& invocation) { fetch(invocation); });
}

void HttpPlugin::fetch(Invocation& invocation) {
    auto payload = args::object(invocation);
    if (!payload)
        return invocation.responder.reject(payload.error());
    auto request = parse_fetch_request(*payload.value());
    if (!request)
        return invocation.responder.reject(request.error());

    // The scopes are those the calling window's grants carry; without a scoped grant nothing is reachable.
    CommandScopes scopes;
    if (const AccessTable* table = as_access_table(invocation.app->context().access.get())) {
        auto granted = table->scopes(invocation.window_label, invocation.command);
        if (!granted)
            return invocation.responder.reject(granted.error());
        scopes = std::move(granted.value());
    }
    // A copy for each call, so one window's check never lands in the shared options_.
    FetchOptions options = options_;
    // Captures the scopes by value, so the check still holds them while the fetch runs on another
    // thread; run_fetch applies it before every hop.
    options.check_url = [scopes](const std::string& url) -> Result<void> {
        if (!fetch_scope_allows(scopes, url))
            return Error{"url not allowed on the configured scope: " + url};
        return {};
    };
    // Refused before anything runs: no request is sent.
    if (auto allowed = options.check_url(request->url); !allowed)
        return invocation.responder.reject(allowed.error());

    invocation.app->tasks().spawn([request = std::move(request.value()), options = std::move(options),
                                   responder = invocation.responder] {
        auto response = run_fetch(request, options);
        if (response)
            responder.resolve(to_json(response.value()));
        else
            responder.reject(response.error());
    });
}

} // namespace shell
