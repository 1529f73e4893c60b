// One HTTP request on behalf of the page: any method, request headers and a text body; the answer's status,
// headers and body as text. Redirects are followed by hand so that every address on the way passes the
// caller's scope check.
#pragma once

#include "shell/core/http_client.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers;
    std::optional<std::string> body;
};

struct FetchResponse {
    long status = 0;
    std::string status_text;
    std::string url; // the address that gave the final answer
    HeaderList headers;
    std::string body;
};

struct FetchOptions {
    std::chrono::milliseconds connect_timeout{30000};
    // No byte received for this long ends the request.
    std::chrono::milliseconds stall_timeout{60000};
    // The whole exchange, redirects included, takes at most this long.
    std::chrono::milliseconds total_timeout{300000};
    int max_redirects = 10;
    std::size_t max_body_bytes = 64 * 1024 * 1024;
    // Every address the request goes to, the first and each redirect target, must pass this check; the error
    // is the refusal text.
    UrlCheck check_url;
};

// Reads the argument object {method, url, headers: [[name, value], ...], body: string | null}. Any thread.
Result<FetchRequest> parse_fetch_request(const Json& args);

// The answer as the page receives it: {status, statusText, url, headers: [[name, value], ...], body}. Any
// thread.
Json to_json(const FetchResponse& response);

// Sends the request and waits for the whole answer. Blocks: call on the task runtime. Any thread.
Result<FetchResponse> run_fetch(const FetchRequest& request, const FetchOptions& options);

} // namespace shell
