// A small HTTP client over libcurl for long transfers: GET and HEAD, request headers such as Range, redirects
// followed by hand (at most a fixed number in a row), the answer's status and headers, and the body delivered
// as a stream of chunks. One client holds one connection cache, so that the requests sent through it reuse
// their connections. Failures come back as the texts the user sees; `http_error_text` is the one place that
// forms them.
#pragma once

#include "shell/core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class HttpMethod { get, head };

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    std::string url;
    std::vector<HttpHeader> headers;
};

// The status line and headers of the final answer (the one no redirect was followed from).
struct HttpResponseHead {
    long status = 0;
    std::string url; // the address that gave this answer
    std::vector<HttpHeader> headers;

    // The first value of header `name` (compared ignoring ASCII case), without the blanks around it.
    std::optional<std::string> header(std::string_view name) const;
};

// Decides whether a request may go to `url`; the error is the refusal text.
using UrlCheck = std::function<Result<void>(const std::string& url)>;
// Decides whether a redirect from `from` (the address that answered) to `to` may be followed; the error is
// the refusal text.
using RedirectCheck = std::function<Result<void>(const std::string& from, const std::string& to)>;

// A transfer whose answer brings fewer than `bytes` bytes (headers and body) in `window` ends as a stall
// does. The first window starts with the answer's first line. `bytes` 0: no limit.
struct LowSpeedLimit {
    std::uint64_t bytes = 0;
    std::chrono::milliseconds window{60000};
};

struct HttpClientOptions {
    // A transfer that receives no byte for this long (while connecting, waiting for the answer or between two
    // pieces of the body) ends with an error.
    std::chrono::milliseconds stall_timeout{60000};
    // Size of the receive buffer and the largest chunk handed to a chunk handler.
    std::size_t receive_buffer_size = 512 * 1024;
    // Redirects followed one after the other before the request fails.
    int max_redirects = 10;
    // Every address the request goes to, the first and each redirect target, must pass this check before it
    // is asked; a refusal ends the request (HttpError::Kind::rejected) with the check's text.
    UrlCheck check_url;
    // Every redirect must pass this check before its target is asked (or checked by check_url); a refusal
    // ends the request (HttpError::Kind::rejected) with the check's text. Empty: every redirect is followed.
    RedirectCheck check_redirect;
    // Ends a trickling transfer, which the stall timeout does not catch. No limit unless set.
    LowSpeedLimit low_speed;
    // Polled on the sending thread at least every 100 ms while a request runs; true ends the request
    // (HttpError::Kind::aborted).
    std::function<bool()> should_abort;
};

struct HttpError {
    enum class Kind {
        request,  // no answer: bad URL, no connection, failed or looping redirect, no answer in time
        body,     // the answer came but its body broke off or stalled
        rejected, // check_url refused an address, or a head or chunk handler returned an error; `text` is
                  // that error
        aborted,  // should_abort returned true
    };
    Kind kind;
    std::string text;
};

class [[nodiscard]] HttpOutcome {
  public:
    HttpOutcome() = default;
    HttpOutcome(HttpError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const HttpError& error() const { return *error_; }

  private:
    std::optional<HttpError> error_;
};

// Called once with the final answer's head, before any body byte. An error ends the transfer.
using HttpHeadHandler = std::function<Result<void>(const HttpResponseHead&)>;
// Called for every piece of the body, in order; a piece may be empty. An error ends the transfer.
using HttpChunkHandler = std::function<Result<void>(std::string_view)>;

// The answer's reason phrase table: "416 Range Not Satisfiable"; codes outside it read "<unknown status
// code>". Any thread.
std::string status_line(long status);

// Where in a request a failure happened; decides its text.
enum class HttpStage {
    building,    // the URL cannot be used
    sending,     // connecting, sending, waiting for the answer
    redirecting, // too many redirects in a row, or a redirect that cannot be followed
    body,        // receiving the body
};

// The one mapping from a libcurl result to the text the user sees: "builder error",
// "error sending request for url (URL)", "error following redirect for url (URL)",
// "error decoding response body". `curl_code` is a CURLcode (0 when the failure is our own, e.g. a stall).
// Any thread.
std::string http_error_text(HttpStage stage, int curl_code, const std::string& url);

// The URL in the form requests and error texts use (scheme and host lower case, an empty path written as "/",
// blanks percent-encoded), or "builder error" when it is not an absolute http or https URL. Any thread.
Result<std::string> normalize_http_url(const std::string& url);

// Whether a redirect from `from` to `to` leaves https for plain http (schemes compared ignoring ASCII case).
// Any thread.
bool redirect_leaves_https(std::string_view from, std::string_view to);

// Not thread-safe: create, use and destroy a client on one thread. Independent clients may run on different
// threads at once.
class HttpClient {
  public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends `request`, follows redirects, and streams the final answer into the handlers. Returns once the
    // body has ended, or with the first error. A HEAD request delivers no chunks. Either handler may be
    // empty.
    HttpOutcome send(const HttpRequest& request, const HttpHeadHandler& on_head,
                     const HttpChunkHandler& on_chunk);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace shell
