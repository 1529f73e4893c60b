/*
 * Turns a page's fetch arguments into a FetchRequest, runs it with libcurl one hop at a time, and
 * turns the FetchResponse back into JSON. Each hop builds a fresh easy handle whose header and
 * body callbacks fill an Exchange. Redirects are resolved here rather than by libcurl, so each
 * target passes options.check_url, the method may become GET, and credentials drop when the origin
 * changes. One deadline spans all hops, while the connect and stall limits apply per hop. A
 * redirect answer without a Location header is returned as the final response.
 */
#include "shell/plugins/http_fetch.h"

#include "shell/core/curl_handles.h"
#include "shell/core/http_client.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace shell {

namespace {

// Lowercases byte by byte; the unsigned char cast keeps std::tolower from seeing negative values.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The front loses spaces and tabs and the end also loses CR and LF, so the value part of "Name:
// value\r\n" comes out as "value".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A token is a non-empty run of letters, digits and the listed punctuation, as HTTP requires of
// methods and header names; "GET" passes, "" and "X Y" fail.
bool is_token(std::string_view text) {
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// Refuses CR, LF and NUL, which would end or split the header line built from the value.
bool is_field_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Headers that describe the connection or the body's framing; libcurl sets them itself.
bool is_managed_header(std::string_view lower_name) {
    // Request headers named here, compared lowercase, are skipped in run_fetch and never reach
    // libcurl.
    return lower_name == "host" || lower_name == "content-length" || lower_name == "transfer-encoding" ||
           lower_name == "connection" || lower_name == "expect" || lower_name == "keep-alive" ||
           lower_name == "upgrade" || lower_name == "te";
}

// The reason phrase of codes an answer without one (HTTP/2) is given.
std::string canonical_reason(long status) {
    // Used only when the status line has no phrase; an unlisted code such as 418 gives an empty
    // status text.
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

// What one transfer collects.
struct Exchange {
    // Filled after the transfer from CURLINFO_RESPONSE_CODE, not by the callbacks.
    long status = 0;
    std::string reason;
    HeaderList headers;
    std::string body;
    std::size_t max_body = 0;
    // Tells run_fetch that a write error came from the max_body cap rather than the network.
    bool too_large = false;
};

// libcurl calls this once per header line, including each status line and the blank line closing a
// block; returning the full length lets the transfer go on.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer begins (an interim 100 Continue comes before the real one).
        exchange->headers.clear();
        exchange->reason.clear();
        // The reason is everything after the second space: "HTTP/1.1 404 Not Found\r\n" gives "Not
        // Found", while "HTTP/2 200\r\n" has no second space and leaves it empty.
        auto first = line.find(' ');
        if (first != std::string_view::npos) {
            auto second = line.find(' ', first + 1);
            if (second != std::string_view::npos)
                exchange->reason = std::string(trim(line.substr(second + 1)));
        }
        return size * count;
    }
    auto colon = line.find(':');
    // Lines without a colon, such as the closing blank line, are skipped; the colon may not come
    // first, so names are never empty. Names keep their case.
    if (colon != std::string_view::npos && colon > 0)
        exchange->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    // Checked before appending, so the kept body never passes max_body: with a cap of 10, 6 bytes
    // stored and 5 arriving, the transfer stops with 6 kept.
    if (exchange->body.size() + bytes > exchange->max_body) {
        exchange->too_large = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    exchange->body.append(data, bytes);
    return bytes;
}

// Compares lowercased keys, so `name` must be given lowercase; the first match wins.
std::optional<std::string> header_value(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (lower(key) == name)
            return value;
    return std::nullopt;
}

// Resolves a Location value against the address that sent it.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    // The base is set first, so a relative Location such as "../b" resolves against it;
    // CURLU_URLENCODE encodes characters a server left raw. Any parse failure gives nullopt.
    curl::UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return std::nullopt;
    // curl::String takes ownership of the text libcurl allocated.
    curl::String owned(text);
    return std::string(owned.get());
}

std::string origin_of(const std::string& url) {
    curl::UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) ==
            CURLUE_OK) {
            curl::String owned(text);
            origin += lower(owned.get());
        }
        origin += '|';
    }
    return origin;
}

} // namespace

// Each optional field treats null like absence; the first bad field ends parsing with its own
// message.
Result<FetchRequest> parse_fetch_request(const Json& args) {
    if (!args.is_object())
        return Error{"invalid fetch request: expected a map"};
    FetchRequest request;
    auto url = args.find("url");
    if (url == args.end() || !url->is_string())
        return Error{"invalid fetch request: `url` must be a string"};
    request.url = url->get<std::string>();
    if (auto method = args.find("method"); method != args.end() && !method->is_null()) {
        if (!method->is_string() || !is_token(method->get_ref<const std::string&>()))
            return Error{"invalid fetch request: `method` is not a valid HTTP method"};
        // Uppercased after validation, so "post" is sent as "POST" and matches the uppercase
        // comparisons in run_fetch.
        request.method = method->get<std::string>();
        std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                       [](unsigned char c) { return std::toupper(c); });
    }
    if (auto headers = args.find("headers"); headers != args.end() && !headers->is_null()) {
        if (!headers->is_array())
            return Error{"invalid fetch request: `headers` must be a list of [name, value] pairs"};
        for (const auto& header : *headers) {
            if (!header.is_array() || header.size() != 2 || !header[0].is_string() || !header[1].is_string())
                return Error{"invalid fetch request: `headers` must be a list of [name, value] pairs"};
            const std::string& name = header[0].get_ref<const std::string&>();
            const std::string& value = header[1].get_ref<const std::string&>();
            if (!is_token(name))
                return Error{"invalid fetch request: invalid header name `" + name + "`"};
            if (!is_field_value(value))
                return Error{"invalid fetch request: invalid value for header `" + name + "`"};
            // Headers keep their order and duplicates.
            request.headers.emplace_back(name, value);
        }
    }
    if (auto body = args.find("body"); body != args.end() && !body->is_null()) {
        if (!body->is_string())
            return Error{"invalid fetch request: `body` must be a string or null"};
        request.body = body->get<std::string>();
    }
    return request;
}

Json to_json(const FetchResponse& response) {
    Json headers = Json::array();
    for (const auto& [name, value] : response.headers)
        headers.push_back(Json::array({name, value}));
    // Headers stay a list of pairs rather than an object, so repeated names survive.
    return Json{{"status", response.status},
                {"statusText", response.status_text},
                {"url", response.url},
                {"headers", std::move(headers)},
                {"body", response.body}};
}

Result<FetchResponse> run_fetch(const FetchRequest& original, const FetchOptions& options) {
    curl::global_init();
    FetchRequest request = original;
    // One deadline for the whole chain: each hop's CURLOPT_TIMEOUT_MS is the time left, so with a
    // 300 s budget and 280 s spent on the first hop, the next gets 20 s.
    const auto deadline = std::chrono::steady_clock::now() + options.total_timeout;
    const std::string first_origin = origin_of(original.url);

    // hop counts redirects followed so far; 0 is the first request.
    for (int hop = 0;; ++hop) {
        // Runs before every hop, so a redirect target outside the scope is refused before anything
        // is sent to it.
        if (options.check_url) {
            if (auto allowed = options.check_url(request.url); !allowed)
                return Error{allowed.error()};
        }
        curl::EasyHandle easy(curl_easy_init());
        if (!easy)
            return Error{http_error_text(HttpStage::building, 0, request.url)};
        Exchange exchange;
        exchange.max_body = options.max_body_bytes;
        CURL* handle = easy.get();
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        // Only http and https are accepted, and FOLLOWLOCATION stays off because redirects are
        // handled below; NOSIGNAL keeps libcurl's timeouts from using signals on this worker
        // thread.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty string makes libcurl offer each encoding it supports and decode the body
        // itself.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connect_timeout.count()));
        // Below one byte per second for LOW_SPEED_TIME seconds counts as a stall; milliseconds
        // become whole seconds, at least one, so 60000 gives 60 and 500 gives 1.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(options.stall_timeout.count() / 1000)));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // At least 1 ms, because a passed deadline would give zero or less and libcurl reads 0 as
        // no timeout.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left.count())));
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);

        // HEAD skips the body, and a body-less GET uses libcurl's GET path; any other case sends a
        // custom method, with post fields when there is a body or the method usually carries one.
        if (request.method == "HEAD") {
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else if (request.method == "GET" && !request.body) {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else {
            if (request.body || request.method == "POST" || request.method == "PUT" ||
                request.method == "PATCH") {
                const std::string& body = request.body ? *request.body : std::string();
                // The size is set before COPYPOSTFIELDS, so libcurl copies exactly that many
                // bytes, embedded NULs included, and an empty body goes out with zero length.
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
            }
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        curl::HeaderList headers;
        // libcurl adds a default Accept and an Expect for large bodies; the page decides the first, the
        // second only delays.
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
        bool has_accept = false, has_content_type = false;
        for (const auto& [name, value] : request.headers) {
            const std::string key = lower(name);
            if (is_managed_header(key))
                continue;
            has_accept = has_accept || key == "accept";
            has_content_type = has_content_type || key == "content-type";
            // "Name;" sends a header with an empty value; "Name:" would remove it.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            // release hands the list to curl_slist_append, and reset takes back the head it
            // returns.
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        }
        if (!has_accept)
            headers.reset(curl_slist_append(headers.release(), "Accept: */*"));
        // A text body without a Content-Type is labelled UTF-8 plain text.
        if (request.body && !has_content_type)
            headers.reset(curl_slist_append(headers.release(), "Content-Type: text/plain;charset=UTF-8"));
        // A body-less POST, PUT or PATCH goes out with empty post fields, which libcurl labels a form;
        // without a body there is no content type to name, so that default is removed.
        if (!request.body && !has_content_type)
            headers.reset(curl_slist_append(headers.release(), "Content-Type:"));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

        CURLcode code = curl_easy_perform(handle);
        // Checked first, because to libcurl the cap looks like an ordinary write error.
        if (exchange.too_large)
            return Error{"error decoding response body: the body is larger than " +
                         std::to_string(options.max_body_bytes) + " bytes"};
        if (code != CURLE_OK) {
            // A nonzero response code means headers had arrived, so the failure counts as a body
            // error; zero means it failed while connecting or sending.
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            return Error{
                http_error_text(status > 0 ? HttpStage::body : HttpStage::sending, code, request.url)};
        }
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &exchange.status);

        // Only these five codes with a Location header count as redirects; any other answer, 300
        // or 304 included, is returned as it is.
        const bool redirect = exchange.status == 301 || exchange.status == 302 || exchange.status == 303 ||
                              exchange.status == 307 || exchange.status == 308;
        auto location = redirect ? header_value(exchange.headers, "location") : std::nullopt;
        if (location) {
            // With max_redirects 10, hops 0 to 9 may redirect, and an eleventh redirect answer
            // fails.
            if (hop >= options.max_redirects)
                return Error{http_error_text(HttpStage::redirecting, 0, request.url)};
            auto next = resolve_location(request.url, *location);
            if (!next)
                return Error{http_error_text(HttpStage::redirecting, 0, request.url)};
            // 303 always, and 301/302 after a POST, continue as a GET without the body.
            if (exchange.status == 303
                    ? request.method != "HEAD"
                    : (exchange.status == 301 || exchange.status == 302) && request.method == "POST") {
                // The content-type goes with the body, so the GET does not describe a body it no
                // longer carries.
                request.method = "GET";
                request.body.reset();
                std::erase_if(request.headers, [](const auto& header) {
                    const std::string key = lower(header.first);
                    return key == "content-type";
                });
            }
            // Credentials stay with the origin they were meant for.
            if (origin_of(*next) != first_origin)
                std::erase_if(request.headers, [](const auto& header) {
                    const std::string key = lower(header.first);
                    return key == "authorization" || key == "cookie";
                });
            request.url = *next;
            // The next hop rebuilds the handle and header list from the changed request.
            continue;
        }

        FetchResponse response;
        response.status = exchange.status;
        // The server's own phrase wins; otherwise canonical_reason supplies one.
        response.status_text = exchange.reason.empty() ? canonical_reason(exchange.status) : exchange.reason;
        // The URL of the last hop, after any redirects.
        response.url = request.url;
        response.headers = std::move(exchange.headers);
        response.body = std::move(exchange.body);
        return response;
    }
}

} // namespace shell
