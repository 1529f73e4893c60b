// The http plugin's request arguments: the page's argument object, as JSON text, turned into a request
// (nothing is sent). An accepted request has a method that is an upper-case token, header names that are
// tokens and header values that cannot break a header line, and carries the page's address, headers and
// body unchanged.
#include "shell/plugins/http_fetch.h"
#include "support.h"

#include <algorithm>

namespace {

using shell::Json;

bool is_token_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The arguments arrive inside a page message, read by the same strict reader.
    auto parsed = shell::parse_json(qh_fuzz::as_text(data, size));
    if (!parsed)
        return 0;
    const Json& args = *parsed;
    auto request = shell::parse_fetch_request(args);
    if (!request) {
        QH_FUZZ_REQUIRE(!request.error().empty(), "a refusal has a text");
        return 0;
    }
    QH_FUZZ_REQUIRE(args.is_object(), "only an object is a request");
    QH_FUZZ_REQUIRE(is_token(request->method), "the method is a token");
    QH_FUZZ_REQUIRE(std::none_of(request->method.begin(), request->method.end(),
                                 [](char c) { return c >= 'a' && c <= 'z'; }),
                    "the method is upper case");
    QH_FUZZ_REQUIRE(request->url == args["url"].get<std::string>(), "the address as given");
    const Json headers = args.value("headers", Json());
    QH_FUZZ_REQUIRE(request->headers.size() == (headers.is_array() ? headers.size() : 0),
                    "every header is kept");
    for (std::size_t i = 0; i < request->headers.size(); ++i) {
        const auto& [name, value] = request->headers[i];
        QH_FUZZ_REQUIRE(is_token(name), "a header name is a token");
        QH_FUZZ_REQUIRE(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                        "a header value stays on its line");
        QH_FUZZ_REQUIRE(name == headers[i][0] && value == headers[i][1], "headers as given, in order");
    }
    const Json body = args.value("body", Json());
    QH_FUZZ_REQUIRE(request->body.has_value() == body.is_string(), "a body exactly when one is given");
    if (request->body)
        QH_FUZZ_REQUIRE(*request->body == body.get<std::string>(), "the body as given");
    // The answer side of the same plugin: its JSON form carries what it holds.
    shell::FetchResponse response{200, "OK", request->url, request->headers, request->body.value_or("")};
    (void)shell::to_json(response).dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
