/*
 * Fills the updater's endpoint template with version, target, architecture and bundle type, and
 * checks the resulting address with libcurl's URL parser. Plain http is accepted only for a
 * loopback host.
 */
#include "shell/core/update_endpoint.h"

#include "shell/core/curl_handles.h"

#include <curl/curl.h>
#include <memory>
#include <utility>

namespace shell {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value that itself contains a placeholder is
    // not replaced again and the loop always ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// ASCII-only lowering, independent of the locale.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // A part the URL lacks, or any curl failure, yields an empty string, which the callers then
    // treat as a missing scheme or host.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr)
        return {};
    curl::String owned(text);
    return std::string(owned.get());
}

} // namespace

std::string fill_endpoint_variables(std::string_view endpoint, const EndpointVariables& variables) {
    std::string url(endpoint);
    const std::pair<std::string_view, const std::string*> names[] = {
        {"current_version", &variables.current_version},
        {"target", &variables.target},
        {"arch", &variables.arch},
        {"bundle_type", &variables.bundle_type},
    };
    for (const auto& [name, value] : names) {
        std::string key(name);
        replace_all(url, "{{" + key + "}}", *value);
        // Both upper- and lower-case percent forms are tried, four pairs per name; for example
        // "%7B%7Barch%7d%7d" with arch "x86_64" becomes "x86_64". Mixed forms such as "%7b%7B" are
        // left as they are.
        for (const char* open : {"%7B%7B", "%7b%7b"})
            for (const char* close : {"%7D%7D", "%7d%7d"})
                replace_all(url, open + key + close, *value);
    }
    return url;
}

Result<void> check_update_address(const std::string& url) {
    curl::UrlHandle handle(curl_url());
    // With no flags, curl accepts only an absolute URL with a scheme, so a bare host or a relative
    // path is rejected here.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return Error{"the update address is not a valid URL: " + url};
    const std::string scheme = lower(url_part(handle.get(), CURLUPART_SCHEME));
    const std::string host = lower(url_part(handle.get(), CURLUPART_HOST));
    if (scheme == "https" && !host.empty())
        return {};
    if (scheme == "http" && (host == "127.0.0.1" || host == "[::1]" || host == "localhost"))
        return {};
    return Error{"the update address must use https: " + url};
}

} // namespace shell
