#include "shell/plugins/url_scope.h"

#include "shell/core/curl_handles.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <vector>

namespace shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Copies the part into a std::string and hands the curl-allocated text to curl::String. Any curl
// error, or a null result, gives nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    curl::String owned(text);
    return std::string(owned.get());
}

// Port 0 stands for schemes with no known default, so such patterns only match URLs that parse to
// port 0.
long default_port(std::string_view scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return 0;
}

// Path glob: "**" crosses segments, "*" stays within one, everything else is literal.
bool path_match(std::string_view pattern, std::string_view path) {
    const std::size_t n = pattern.size(), m = path.size();
    // reachable[j]: pattern prefix consumed so far matches path prefix of length j.
    std::vector<char> reachable(m + 1, 0), next(m + 1, 0);
    reachable[0] = 1;
    std::size_t i = 0;
    while (i < n) {
        std::fill(next.begin(), next.end(), 0);
        if (pattern[i] == '*') {
            const bool cross = i + 1 < n && pattern[i + 1] == '*';
            for (std::size_t j = 0; j <= m; ++j) {
                // A star reaches j either with zero characters, because reachable[j] is set, or by
                // extending the match at j-1 by one character. That character may be '/' only for
                // "**".
                if (!reachable[j] && !(j > 0 && next[j - 1] && (cross || path[j - 1] != '/')))
                    continue;
                next[j] = 1;
            }
            i += cross ? 2 : 1;
        } else {
            // A literal advances only where the path has the same character; case is compared
            // exactly here, unlike scheme and host.
            for (std::size_t j = 0; j < m; ++j)
                if (reachable[j] && path[j] == pattern[i])
                    next[j + 1] = 1;
            i += 1;
        }
        reachable.swap(next);
    }
    return reachable[m] != 0;
}

std::optional<std::string> scope_url(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    auto url = entry.find("url");
    if (url == entry.end() || !url->is_string())
        return std::nullopt;
    return url->get<std::string>();
}

} // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    // An embedded NUL would cut the C string handed to curl, so such input is refused outright.
    if (url.find('\0') != std::string_view::npos)
        return std::nullopt;
    curl::UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    const std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
    auto host = url_part(handle.get(), CURLUPART_HOST);
    // CURLU_DEFAULT_PORT makes curl report the scheme's default port when none is written. When
    // curl reports none at all, default_port supplies 80, 443 or 0.
    auto port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = url_part(handle.get(), CURLUPART_PATH);
    // A URL without a host, or with an empty host, never matches any pattern.
    if (!scheme || !host || host->empty())
        return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(*scheme);
    parts.host = lower(*host);
    parts.port = port ? std::strtol(port->c_str(), nullptr, 10) : default_port(parts.scheme);
    parts.path = path ? *path : "/";
    return parts;
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
    const Error invalid{"invalid URL pattern `" + std::string(pattern) + "`"};
    auto separator = pattern.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return invalid;
    UrlPattern parsed;
    parsed.scheme_ = lower(pattern.substr(0, separator));
    std::string_view rest = pattern.substr(separator + 3);
    std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view path =
        authority_end == std::string_view::npos ? std::string_view("/") : rest.substr(authority_end);
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty())
        path = "/";
    // Patterns with user information before '@' are rejected.
    if (authority.find('@') != std::string_view::npos)
        return invalid;
    std::string_view host = authority, port;
    // A bracketed IPv6 host keeps its brackets, and a port is read only after a ':' that follows
    // the closing bracket.
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return invalid;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return invalid;
            port = after.substr(1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return invalid;
    parsed.host_ = lower(host);
    // "*" leaves the port unset, and matches then skips the port test. An omitted port means the
    // scheme's default, not any port.
    if (port == "*") {
        parsed.port_ = std::nullopt;
    } else if (!port.empty()) {
        // At most five digits, with no sign or spaces, so strtol cannot overflow here.
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return invalid;
        parsed.port_ = std::strtol(std::string(port).c_str(), nullptr, 10);
    } else {
        parsed.port_ = default_port(parsed.scheme_);
    }
    parsed.path_ = std::string(path);
    return parsed;
}

bool UrlPattern::matches(std::string_view url) const {
    auto parts = parse_url(url);
    if (!parts)
        return false;
    // Scheme is compared exactly; the host goes through glob_match, the port is compared when set,
    // and the path uses path_match.
    if (parts->scheme != scheme_)
        return false;
    if (!glob_match(host_, parts->host))
        return false;
    if (port_ && *port_ != parts->port)
        return false;
    return path_match(path_, parts->path);
}

bool fetch_scope_allows(const CommandScopes& scopes, std::string_view url) {
    auto matches = [&](const Json& entry) {
        auto pattern_text = scope_url(entry);
        if (!pattern_text)
            return false;
        auto pattern = UrlPattern::parse(*pattern_text);
        return pattern && pattern->matches(url);
    };
    // A deny entry without a string url, or whose url is not a valid pattern, refuses every URL. A
    // broken deny rule therefore fails closed, while a broken allow rule only never matches.
    for (const Json& entry : scopes.deny) {
        auto pattern_text = scope_url(entry);
        if (!pattern_text || !UrlPattern::parse(*pattern_text) || matches(entry))
            return false;
    }
    return std::any_of(scopes.allow.begin(), scopes.allow.end(), matches);
}

bool url_glob_scope_allows(const CommandScopes& scopes, std::string_view url) {
    auto matches = [&](const Json& entry) {
        auto glob = scope_url(entry);
        return glob && glob_match(*glob, url);
    };
    // Here the deny and allow entries are globs over the full URL text, with no parsing; a deny
    // entry without a string url again refuses everything.
    if (std::any_of(scopes.deny.begin(), scopes.deny.end(),
                    [&](const Json& entry) { return !scope_url(entry) || matches(entry); }))
        return false;
    return std::any_of(scopes.allow.begin(), scopes.allow.end(), matches);
}

} // namespace shell
