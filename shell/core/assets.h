// The embedded front-end files: Brotli-compressed bytes keyed by path ("/index.html", "/assets/...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct EmbeddedAsset {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
};

class AssetTable {
  public:
    AssetTable() = default;
    explicit AssetTable(std::vector<EmbeddedAsset> assets) : assets_(std::move(assets)) {}

    // The unpacked bytes of `key`, or nothing when the key is absent (or its data is damaged). Any thread.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    bool contains(std::string_view key) const;
    std::size_t size() const { return assets_.size(); }

  private:
    const EmbeddedAsset* find(std::string_view key) const;
    std::vector<EmbeddedAsset> assets_;
};

// What the app scheme answers for one request path.
struct SchemeResponse {
    int status = 200;
    std::string mime_type;
    std::vector<std::uint8_t> body;
};

// Serves a request path from the table: one trailing "/" dropped, percent-decoded, empty = "/index.html";
// absent keys fall back to key + ".html", key + "/index.html", then "/index.html". Any thread.
SchemeResponse serve_asset(const AssetTable& table, std::string_view request_path);

// The content type for a key, by its extension.
std::string mime_type_for(std::string_view key);

// Percent-decoding of a URL path; invalid escapes stay as they are.
std::string percent_decode(std::string_view text);

} // namespace shell
