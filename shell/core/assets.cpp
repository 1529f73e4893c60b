/*
 * Serves the embedded front-end files. Each lookup is a linear scan over exact keys, and every
 * read unpacks the Brotli data again, so nothing is cached. serve_asset reduces a request path to
 * a key, tries fallbacks ending at "/index.html", and takes the content type from the extension of
 * the key it found. Percent decoding and hex parsing are plain local helpers.
 */
#include "shell/core/assets.h"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace shell {

namespace {

// This deleter lets unique_ptr destroy the decoder on every return path of brotli_decompress.
struct BrotliDecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Input size is only a first guess at the output size; the whole stream is decoded in 64 KiB
// pieces.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> input) {
    std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;
    std::vector<std::uint8_t> output;
    output.reserve(input.size());
    const std::uint8_t* next_in = input.data();
    std::size_t available_in = input.size();
    for (;;) {
        std::uint8_t chunk[65536];
        std::uint8_t* next_out = chunk;
        std::size_t available_out = sizeof chunk;
        // The bytes produced are appended before the result is judged, so output from a round that
        // merely needs more room is kept. All input is given at once, so "needs more input" means
        // truncated data.
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        output.insert(output.end(), chunk, next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            return output;
        if (result == BROTLI_DECODER_RESULT_ERROR || result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return std::nullopt;
    }
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// -1 marks a character that is not a hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The first entry with an equal key wins when keys repeat.
const EmbeddedAsset* AssetTable::find(std::string_view key) const {
    auto found =
        std::find_if(assets_.begin(), assets_.end(), [&](const EmbeddedAsset& a) { return a.key == key; });
    return found == assets_.end() ? nullptr : &*found;
}

bool AssetTable::contains(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const EmbeddedAsset* asset = find(key);
    if (!asset)
        return std::nullopt;
    return brotli_decompress(asset->compressed);
}

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present and valid: "a%20b" becomes "a b", while "%zz" and a
        // trailing "%4" stay literal.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // The decoded byte may be any value, including "/" from "%2F".
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::string mime_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},   {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},     {".png", "image/png"},        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},  {".svg", "image/svg+xml"},    {".ico", "image/x-icon"},
        {".webp", "image/webp"},  {".gif", "image/gif"},        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},   {".ogg", "audio/ogg"},        {".json", "application/json"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"},       {".ttf", "font/ttf"},
        {".txt", "text/plain"},   {".wasm", "application/wasm"}};
    // Suffixes match case-sensitively, so ".PNG" gets the octet-stream type.
    for (const auto& [extension, type] : kTypes)
        if (ends_with(key, extension))
            return std::string(type);
    return "application/octet-stream";
}

SchemeResponse serve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view path = request_path;
    // Everything from the first "?" or "#" is cut before decoding.
    if (auto query = path.find_first_of("?#"); query != std::string_view::npos)
        path = path.substr(0, query);
    // Only one trailing slash goes: "/" becomes empty and serves "/index.html", while "//" leaves
    // "/".
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    std::string key;
    if (decoded.empty()) {
        key = "/index.html";
    } else {
        // Leading slashes collapse to one: "//a/b" becomes "/a/b", and a path of slashes only
        // becomes "/".
        std::size_t first = decoded.find_first_not_of('/');
        key = "/" + (first == std::string::npos ? std::string() : decoded.substr(first));
    }
    // For "/about" the tries are "/about", "/about.html", "/about/index.html", then "/index.html".
    // The last lets any unknown path serve the entry page, so 404 comes only when "/index.html"
    // itself is absent.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    for (const std::string& candidate : candidates) {
        if (!table.contains(candidate))
            continue;
        auto bytes = table.get(candidate);
        // A key that is present but fails to unpack gives 500 at once, without trying the later
        // candidates.
        if (!bytes)
            return SchemeResponse{500, "text/plain", {}};
        return SchemeResponse{200, mime_type_for(candidate), std::move(*bytes)};
    }
    return SchemeResponse{404, "text/plain", {}};
}

} // namespace shell
