/*
 * Sends GET and HEAD requests through one easy handle that is reused and driven by a private multi
 * handle, and follows redirects in its own loop instead of letting libcurl do it. send normalizes
 * and checks each address, builds the header list, and calls Impl::run once for each hop. run
 * polls the transfer, flushes gathered body bytes, and watches the abort hook, the stall timeout
 * and the low-speed window. libcurl's header and write callbacks feed a Transfer held on the
 * stack, which tells interim answers and redirects apart from the final answer and hands its head
 * and body to the caller's handlers.
 */
#include "shell/core/http_client.h"

#include "shell/core/curl_handles.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <utility>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

// Only ASCII letters change, so the comparison does not depend on the current locale.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// Header lines arrive with their CRLF, so the value part " text/html\r\n" comes back as
// "text/html".
std::string_view trim_blanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// These are the statuses that send follows itself, and only when a Location header came with them;
// 300, 304 and 305 are delivered as final answers.
bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one transfer (one request, no redirects) has seen so far. Lives on the sending thread's stack;
// libcurl's callbacks reach it through their user pointer.
struct Transfer {
    CURL* easy = nullptr;
    const std::string* url = nullptr;
    // Pointers to the caller's handlers; either std::function may be empty, which deliver_head and
    // deliver_chunk test before calling.
    const HttpHeadHandler* on_head = nullptr;
    const HttpChunkHandler* on_chunk = nullptr;
    // The clamped receive buffer size; body slices are gathered up to this size before being
    // handed out.
    std::size_t chunk_capacity = 0;

    HttpResponseHead head;
    // Reset at every status line, so they describe only the latest answer in a chain of interim
    // answers or redirects.
    bool location_seen = false;
    bool redirecting = false;
    // Once true, the head has gone to on_head; later header lines are trailers and the head is
    // never delivered twice.
    bool head_delivered = false;
    // The first error a handler returned; once set, no further chunk goes out and send reports it
    // as rejected.
    std::optional<std::string> handler_error;
    std::string pending; // body bytes received but not yet handed to on_chunk
    // run resets this before its first poll, so the stall timeout counts from the start of each
    // hop.
    Clock::time_point last_activity = Clock::now();
    // The low-speed window: when it began (at the answer's first line) and the bytes received since then.
    bool answer_started = false;
    Clock::time_point window_start;
    std::uint64_t window_bytes = 0;

    // Every received byte, whether header or body, counts as activity, and the first one opens the
    // low-speed window.
    void count_received(std::size_t bytes) {
        last_activity = Clock::now();
        if (!answer_started) {
            answer_started = true;
            window_start = last_activity;
        }
        window_bytes += bytes;
    }

    // Whether the window that has run out brought too few bytes; a window that brought enough starts the
    // next.
    bool too_slow(const LowSpeedLimit& limit, Clock::time_point now) {
        // Nothing is judged while there is no limit, no answer yet, or the window has not run out.
        // Example with bytes 1000 and a 60 s window: 800 bytes in the first 60 s is too slow,
        // while 1200 bytes restarts the count from now.
        if (limit.bytes == 0 || !answer_started || now - window_start < limit.window) {
            return false;
        }
        if (window_bytes < limit.bytes) {
            return true;
        }
        window_start = now;
        window_bytes = 0;
        return false;
    }

    // The status is read from libcurl when the head ends, and the URL of the current hop is
    // stamped on it, so the handler sees the address that actually answered. head_delivered is set
    // first, so a refused head is not offered again.
    bool deliver_head() {
        head_delivered = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = status;
        head.url = *url;
        if (*on_head) {
            if (auto accepted = (*on_head)(head); !accepted) {
                handler_error = accepted.error();
                return false;
            }
        }
        return true;
    }

    bool deliver_chunk(std::string_view chunk) {
        if (*on_chunk) {
            if (auto accepted = (*on_chunk)(chunk); !accepted) {
                handler_error = accepted.error();
                return false;
            }
        }
        return true;
    }

    // Answers false whenever a handler has already failed, even with nothing pending; otherwise
    // the gathered bytes go out as one chunk, and pending is cleared even when the handler refuses
    // them.
    bool flush() {
        if (pending.empty() || handler_error) {
            return !handler_error;
        }
        bool accepted = deliver_chunk(pending);
        pending.clear();
        return accepted;
    }

    // One header line, or the empty line that ends a block of headers.
    bool on_header_line(std::string_view line) {
        count_received(line.size());
        if (head_delivered) {
            return true; // trailers after the body are not looked at
        }
        // A status line starts a new answer (interim, redirect or final), so the headers of the
        // previous one are dropped.
        if (line.starts_with("HTTP/")) {
            head.headers.clear();
            location_seen = false;
            redirecting = false;
            return true;
        }
        // A blank line ends a block: a 1xx block is skipped, a followed redirect status with
        // Location is marked for send to follow, and any other status makes the final head.
        if (trim_blanks(line).empty()) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 100 && status < 200) {
                return true; // an interim answer; the real one follows
            }
            if (is_followed_redirect(status) && location_seen) {
                redirecting = true;
                return true;
            }
            return deliver_head();
        }
        if (line.front() == ' ' || line.front() == '\t') {
            return true; // an obsolete folded continuation line
        }
        // A line without a colon is skipped rather than failing the transfer.
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return true;
        }
        // The name is kept as sent and only the value is trimmed; lookups compare names ignoring
        // ASCII case.
        HttpHeader header{std::string(line.substr(0, colon)),
                          std::string(trim_blanks(line.substr(colon + 1)))};
        if (equals_ignoring_ascii_case(header.name, "location")) {
            location_seen = true;
        }
        head.headers.push_back(std::move(header));
        return true;
    }

    bool on_body_bytes(std::string_view bytes) {
        count_received(bytes.size());
        if (redirecting || bytes.empty()) {
            return true; // the body of a redirect is read and dropped, so that the connection can be reused
        }
        // If the head has not gone out yet, it goes before the first body byte, which keeps
        // on_head ahead of every chunk.
        if (!head_delivered && !deliver_head()) {
            return false;
        }
        // After any handler failure, every further write reports an error, so libcurl stops the
        // transfer.
        if (handler_error) {
            return false;
        }
        // libcurl hands out its receive buffer in small slices; gather them into chunks of up to the buffer's
        // size so that every chunk costs one write and one progress report.
        if (pending.size() + bytes.size() > chunk_capacity && !flush()) {
            return false;
        }
        // A slice at least a whole chunk long, with nothing gathered, goes straight through
        // without a copy. Example with a 512 KiB capacity: slices are appended until pending holds
        // 500 KiB; a further 16 KiB slice would make 516 KiB, so the 500 KiB go out first and the
        // slice starts the next chunk.
        if (pending.empty() && bytes.size() >= chunk_capacity) {
            return deliver_chunk(bytes);
        }
        pending.append(bytes);
        return true;
    }
};

// Returning less than the full length makes libcurl abort the transfer; 0 is used for a refused
// head.
std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    return transfer->on_header_line(std::string_view(data, length)) ? length : 0;
}

// CURL_WRITEFUNC_ERROR makes libcurl stop; the reason stays in handler_error for send to report.
std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    return transfer->on_body_bytes(std::string_view(data, length)) ? length : CURL_WRITEFUNC_ERROR;
}

// The URL's scheme in lower case, empty when it has none.
std::string scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) {
        return std::string();
    }
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        scheme.push_back(ascii_lower(c));
    }
    return scheme;
}

bool is_http_scheme(std::string_view url) {
    std::string scheme = scheme_of(url);
    return scheme == "http" || scheme == "https";
}

} // namespace

// A linear scan that returns the first match, so a repeated header yields its first value.
std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    for (const auto& header : headers) {
        if (equals_ignoring_ascii_case(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

// Statuses missing from the table, 1xx and 2xx included, read as unknown: 200 gives "200 <unknown
// status code>".
std::string status_line(long status) {
    const char* reason = nullptr;
    switch (status) {
    case 300:
        reason = "Multiple Choices";
        break;
    case 301:
        reason = "Moved Permanently";
        break;
    case 302:
        reason = "Found";
        break;
    case 303:
        reason = "See Other";
        break;
    case 304:
        reason = "Not Modified";
        break;
    case 305:
        reason = "Use Proxy";
        break;
    case 307:
        reason = "Temporary Redirect";
        break;
    case 308:
        reason = "Permanent Redirect";
        break;
    case 400:
        reason = "Bad Request";
        break;
    case 401:
        reason = "Unauthorized";
        break;
    case 402:
        reason = "Payment Required";
        break;
    case 403:
        reason = "Forbidden";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 405:
        reason = "Method Not Allowed";
        break;
    case 406:
        reason = "Not Acceptable";
        break;
    case 407:
        reason = "Proxy Authentication Required";
        break;
    case 408:
        reason = "Request Timeout";
        break;
    case 409:
        reason = "Conflict";
        break;
    case 410:
        reason = "Gone";
        break;
    case 411:
        reason = "Length Required";
        break;
    case 412:
        reason = "Precondition Failed";
        break;
    case 413:
        reason = "Payload Too Large";
        break;
    case 414:
        reason = "URI Too Long";
        break;
    case 415:
        reason = "Unsupported Media Type";
        break;
    case 416:
        reason = "Range Not Satisfiable";
        break;
    case 417:
        reason = "Expectation Failed";
        break;
    case 418:
        reason = "I'm a teapot";
        break;
    case 421:
        reason = "Misdirected Request";
        break;
    case 422:
        reason = "Unprocessable Entity";
        break;
    case 423:
        reason = "Locked";
        break;
    case 424:
        reason = "Failed Dependency";
        break;
    case 425:
        reason = "Too Early";
        break;
    case 426:
        reason = "Upgrade Required";
        break;
    case 428:
        reason = "Precondition Required";
        break;
    case 429:
        reason = "Too Many Requests";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    case 451:
        reason = "Unavailable For Legal Reasons";
        break;
    case 500:
        reason = "Internal Server Error";
        break;
    case 501:
        reason = "Not Implemented";
        break;
    case 502:
        reason = "Bad Gateway";
        break;
    case 503:
        reason = "Service Unavailable";
        break;
    case 504:
        reason = "Gateway Timeout";
        break;
    case 505:
        reason = "HTTP Version Not Supported";
        break;
    case 506:
        reason = "Variant Also Negotiates";
        break;
    case 507:
        reason = "Insufficient Storage";
        break;
    case 508:
        reason = "Loop Detected";
        break;
    case 510:
        reason = "Not Extended";
        break;
    case 511:
        reason = "Network Authentication Required";
        break;
    default:
        reason = "<unknown status code>";
        break;
    }
    return std::to_string(status) + " " + reason;
}

// The CURLcode can override the stage. A malformed URL or unsupported protocol reads as a builder
// error unless the body had begun, and too many redirects always reads as a redirect error.
// Example: sending with CURLE_URL_MALFORMAT gives "builder error".
std::string http_error_text(HttpStage stage, int curl_code, const std::string& url) {
    switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (stage != HttpStage::body) {
            stage = HttpStage::building;
        }
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        stage = HttpStage::redirecting;
        break;
    default:
        break;
    }
    switch (stage) {
    case HttpStage::building:
        return "builder error";
    case HttpStage::sending:
        return "error sending request for url (" + url + ")";
    case HttpStage::redirecting:
        return "error following redirect for url (" + url + ")";
    case HttpStage::body:
        return "error decoding response body";
    }
    // Reached only for a stage value outside the enumerators, which falls back to the sending
    // text.
    return "error sending request for url (" + url + ")";
}

// Only this exact downgrade counts; https to https, or http to anything, answers false.
bool redirect_leaves_https(std::string_view from, std::string_view to) {
    return scheme_of(from) == "https" && scheme_of(to) == "http";
}

Result<std::string> normalize_http_url(const std::string& url) {
    curl::global_init();
    curl::UrlHandle handle(curl_url());
    if (!handle || !is_http_scheme(url)) {
        return Error{http_error_text(HttpStage::building, 0, url)};
    }
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) !=
        CURLUE_OK) {
        return Error{http_error_text(HttpStage::building, 0, url)};
    }
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return Error{http_error_text(HttpStage::building, 0, url)};
    }
    // The text libcurl allocated is freed with curl_free when owned leaves scope, after the copy
    // has been made.
    curl::String owned(text);
    return std::string(owned.get());
}

// The client keeps one easy handle and one multi handle for its lifetime, so consecutive requests
// and redirect hops can share connections.
struct HttpClient::Impl {
    HttpClientOptions options;
    curl::MultiHandle multi;
    curl::EasyHandle easy;

    // Runs one request to `url` without following redirects. Returns the libcurl result, or sets `stalled`
    // (no byte for the stall timeout, or too few for the low-speed limit) / `aborted` when the wait was ended
    // from here.
    CURLcode run(Transfer& transfer, bool& stalled, bool& aborted) {
        CURL* handle = easy.get();
        // The callbacks were installed by the constructor; only their user pointer changes for
        // each hop, pointing at this Transfer on the stack.
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        CURLcode result = CURLE_OK;
        transfer.last_activity = Clock::now();
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            // What arrived during this turn goes out first: it is part of the body even when the body ends
            // with an error right after it.
            transfer.flush();
            bool done = false;
            int queued = 0;
            // Every queued message is drained, not just the first, so none is left over for the
            // next hop.
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                    result = message->data.result;
                    done = true;
                }
            }
            // A handler error ends the wait although libcurl has not finished; removing the handle
            // below ends the transfer.
            if (done || transfer.handler_error) {
                break;
            }
            if (options.should_abort && options.should_abort()) {
                aborted = true;
                break;
            }
            auto now = Clock::now();
            auto idle = now - transfer.last_activity;
            // A silent transfer and a trickling one both end as stalled, which send turns into a
            // timeout text.
            if (idle >= options.stall_timeout || transfer.too_slow(options.low_speed, now)) {
                stalled = true;
                break;
            }
            // The wait lasts until the stall deadline plus 1 ms, clamped to between 1 and 100 ms,
            // so should_abort is polled at least every 100 ms. Example with a 60 s timeout: after
            // 2 s idle, left is 58000 ms and the wait is 100 ms; with 0.4 ms left the cast
            // truncates to 0 and the wait is 1 ms.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(options.stall_timeout - idle);
            int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 1, 100));
            curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
        }
        // The handle is removed on every path out of the loop, so the same easy handle can be
        // added again for the next hop or request.
        curl_multi_remove_handle(multi.get(), handle);
        return result;
    }
};

// The buffer size is clamped to libcurl's own bounds before use, so a requested 1 KiB becomes
// CURL_MAX_WRITE_SIZE, and chunk_capacity later reads the clamped value.
HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    curl::global_init();
    impl_->options = std::move(options);
    impl_->options.receive_buffer_size =
        std::clamp<std::size_t>(impl_->options.receive_buffer_size, CURL_MAX_WRITE_SIZE, CURL_MAX_READ_SIZE);
    impl_->multi.reset(curl_multi_init());
    impl_->easy.reset(curl_easy_init());
    if (!impl_->multi || !impl_->easy) {
        return; // every send then fails with "error sending request"
    }
    CURL* handle = impl_->easy.get();
    // NOSIGNAL keeps libcurl from relying on signals, so clients can run on different threads.
    // Only http and https may be spoken, redirects are left to send, and content decoding is off,
    // so chunks hold the bytes exactly as sent.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Proxy CONNECT answers are kept from the header callback, so they cannot be taken for the
    // final answer's headers.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(impl_->options.receive_buffer_size));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_callback);
}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::send(const HttpRequest& request, const HttpHeadHandler& on_head,
                             const HttpChunkHandler& on_chunk) {
    // The first address is normalized too, so error texts and the head carry the normalized form.
    auto normalized = normalize_http_url(request.url);
    if (!normalized) {
        return HttpError{HttpError::Kind::request, normalized.error()};
    }
    std::string url = std::move(normalized).value();
    if (!impl_->easy || !impl_->multi) {
        return HttpError{HttpError::Kind::request,
                         http_error_text(HttpStage::sending, CURLE_FAILED_INIT, url)};
    }
    CURL* handle = impl_->easy.get();

    // release followed by reset moves ownership to the head the append returned without freeing
    // the list it extended; a failed append leaves the list built so far owned, and it is freed on
    // return.
    curl::HeaderList headers;
    for (const auto& header : request.headers) {
        std::string line = header.name + ": " + header.value;
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr) {
            return HttpError{HttpError::Kind::request, http_error_text(HttpStage::building, 0, url)};
        }
        (void)headers.release();
        headers.reset(extended);
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // The handle must not point at the header list once it is freed.
    struct HeaderReset {
        CURL* handle;
        ~HeaderReset() { curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr); }
    } header_reset{handle};
    // Both branches set the method explicitly, because the reused easy handle would otherwise keep
    // NOBODY from an earlier HEAD request.
    if (request.method == HttpMethod::head) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }

    // One pass per hop, where followed counts the redirects already taken; with max_redirects 10,
    // the eleventh redirect in a row fails.
    for (int followed = 0;; ++followed) {
        // check_url runs before every hop, including redirect targets that check_redirect has
        // already passed.
        if (impl_->options.check_url) {
            if (auto allowed = impl_->options.check_url(url); !allowed) {
                return HttpError{HttpError::Kind::rejected, allowed.error()};
            }
        }
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // A fresh Transfer for each hop, so the headers, counters and low-speed window of a
        // redirect do not carry over.
        Transfer transfer;
        transfer.easy = handle;
        transfer.url = &url;
        transfer.on_head = &on_head;
        transfer.on_chunk = &on_chunk;
        transfer.chunk_capacity = impl_->options.receive_buffer_size;

        bool stalled = false;
        bool aborted = false;
        CURLcode result = impl_->run(transfer, stalled, aborted);

        // Order of precedence: a handler's refusal outranks an abort, which outranks a stall or a
        // libcurl error.
        if (transfer.handler_error) {
            return HttpError{HttpError::Kind::rejected, *transfer.handler_error};
        }
        if (aborted) {
            return HttpError{HttpError::Kind::aborted, "operation aborted"};
        }
        // Whether the head went out decides between a request failure and a body failure; a stall
        // after the head reads "error decoding response body".
        bool in_body = transfer.head_delivered;
        if (stalled) {
            HttpStage stage = in_body ? HttpStage::body : HttpStage::sending;
            return HttpError{in_body ? HttpError::Kind::body : HttpError::Kind::request,
                             http_error_text(stage, CURLE_OPERATION_TIMEDOUT, url)};
        }
        if (result != CURLE_OK) {
            HttpStage stage = in_body ? HttpStage::body : HttpStage::sending;
            return HttpError{in_body ? HttpError::Kind::body : HttpError::Kind::request,
                             http_error_text(stage, result, url)};
        }
        // The head is delivered here if the callbacks never did it, so on_head is called for every
        // successful request.
        if (!transfer.redirecting) {
            if (!transfer.head_delivered && !transfer.deliver_head()) {
                return HttpError{HttpError::Kind::rejected, *transfer.handler_error};
            }
            return {};
        }
        // Follow the redirect, unless that would be one too many or its target cannot be used.
        char* target = nullptr;
        // The target comes from libcurl's CURLINFO_REDIRECT_URL, which is null when libcurl gives
        // none.
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target);
        // Too many hops and a missing target both read as a redirect error naming the address that
        // answered.
        if (followed >= impl_->options.max_redirects || target == nullptr) {
            return HttpError{HttpError::Kind::request, http_error_text(HttpStage::redirecting, 0, url)};
        }
        auto next = normalize_http_url(target);
        if (!next) {
            return HttpError{HttpError::Kind::request, http_error_text(HttpStage::redirecting, 0, url)};
        }
        if (impl_->options.check_redirect) {
            if (auto allowed = impl_->options.check_redirect(url, *next); !allowed) {
                return HttpError{HttpError::Kind::rejected, allowed.error()};
            }
        }
        // The next hop goes to the normalized target, which the loop then passes through
        // check_url.
        url = std::move(next).value();
    }
}

} // namespace shell
