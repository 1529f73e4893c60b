// The HTTP plugin: requests from the page, sent natively (no CORS) on the task runtime.
//
//   fetch {method, url, headers: [[name, value], ...], body: string | null}
//     -> {status, statusText, url, headers: [[name, value], ...], body}
// The URL, and every redirect target, must fall under the fetch scope the access table grants the calling
// window; otherwise the call fails with "url not allowed on the configured scope: <url>" and nothing is sent.
#pragma once

#include "shell/plugins/command_table_plugin.h"
#include "shell/plugins/http_fetch.h"

namespace shell {

class HttpPlugin final : public CommandTablePlugin {
  public:
    explicit HttpPlugin(FetchOptions options = {});

  private:
    void fetch(Invocation& invocation);

    FetchOptions options_;
};

} // namespace shell
