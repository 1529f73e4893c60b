// The embedded asset table and the app scheme's lookup and fallback rules.
#include "shell/core/assets.h"
#include "shell/core/minisign.h"
#include "src/context.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Compresses at quality 5 into a buffer sized by the encoder's worst case plus 16 spare bytes.
// Size goes in as the buffer capacity and comes back as the written length, which the resize then
// keeps. EXPECT_TRUE records a failed compression but still returns the buffer.
std::vector<std::uint8_t> brotli(const std::string& text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// Each asset's content is "content of " followed by its own key. A served body therefore shows
// which key the lookup chose, not just that some file came back.
class AssetTableTest : public ::testing::Test {
  protected:
    AssetTableTest() {
        for (const char* key : {"/index.html", "/assets/app.js", "/docs.html", "/guide/index.html",
                                "/sounds/new-ticket.wav", "/a b.png"})
            blobs_.emplace_back(key, brotli(std::string("content of ") + key));
        std::vector<shell::EmbeddedAsset> assets;
        for (const auto& [key, data] : blobs_)
            assets.push_back({key, data});
        table_ = shell::AssetTable(std::move(assets));
    }
    // Holds the compressed bytes for the table's lifetime. It is declared before table_, so it is
    // destroyed after it.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blobs_;
    shell::AssetTable table_;
};

// A request path, the key whose content must come back, and the expected MIME type.
struct ServeCase {
    const char* path;
    const char* served_key;
    const char* mime;
};

class ServeTest : public AssetTableTest, public ::testing::WithParamInterface<ServeCase> {};

// The body is compared as plain text, so serve_asset returns the decompressed asset, not the
// stored brotli bytes.
TEST_P(ServeTest, ServesTheRightFile) {
    const auto& c = GetParam();
    shell::SchemeResponse response = shell::serve_asset(table_, c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()),
              std::string("content of ") + c.served_key);
    EXPECT_EQ(response.mime_type, c.mime);
}

// The rows cover several lookup rules. Empty and "/" map to the start page, and a trailing slash
// or a doubled leading slash is dropped. "/docs" finds "/docs.html" and "/guide" finds
// "/guide/index.html". "%20" is decoded to a space, and the query is ignored. Any path with no
// matching key, including traversal and malformed escapes, gets the start page with status 200.
INSTANTIATE_TEST_SUITE_P(
    Table, ServeTest,
    ::testing::Values(ServeCase{"", "/index.html", "text/html"}, ServeCase{"/", "/index.html", "text/html"},
                      ServeCase{"/index.html", "/index.html", "text/html"},
                      ServeCase{"/assets/app.js", "/assets/app.js", "text/javascript"},
                      ServeCase{"/assets/app.js/", "/assets/app.js", "text/javascript"},
                      ServeCase{"//assets/app.js", "/assets/app.js", "text/javascript"},
                      ServeCase{"/docs", "/docs.html", "text/html"},
                      ServeCase{"/guide", "/guide/index.html", "text/html"},
                      ServeCase{"/guide/", "/guide/index.html", "text/html"},
                      ServeCase{"/sounds/new-ticket.wav", "/sounds/new-ticket.wav", "audio/wav"},
                      ServeCase{"/a%20b.png", "/a b.png", "image/png"},
                      ServeCase{"/nowhere/at/all", "/index.html", "text/html"},
                      ServeCase{"/assets/app.js?v=1", "/assets/app.js", "text/javascript"},
                      // Hostile paths never reach outside the table: they fall back to the start page.
                      ServeCase{"/../../etc/passwd", "/index.html", "text/html"},
                      ServeCase{"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
                      ServeCase{"/%zz%", "/index.html", "text/html"}));

// get() takes keys exactly as stored. "index.html" without the leading slash is absent, since none
// of serve_asset's normalisation applies here.
TEST_F(AssetTableTest, LookupAnswersNothingForAbsentKeys) {
    EXPECT_FALSE(table_.get("/missing.js").has_value());
    EXPECT_FALSE(table_.get("index.html").has_value());
    EXPECT_TRUE(table_.get("/index.html").has_value());
}

TEST(AssetTable, DamagedDataIsAServerErrorNotACrash) {
    // Static, so the bytes outlive the table built from them. They are not a valid compressed
    // stream, and decompressing them must yield status 500.
    static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
    shell::AssetTable table({{"/index.html", garbage}});
    EXPECT_EQ(shell::serve_asset(table, "/").status, 500);
}

// With no start page to fall back to, even "/" answers 404.
TEST(AssetTable, EmptyTableAnswersNotFound) {
    EXPECT_EQ(shell::serve_asset(shell::AssetTable(), "/").status, 404);
}

// Only '%' followed by two hex digits, in either case, is decoded. A lone trailing '%' and the
// truncated "%4" stay literal. Decoded bytes are raw, so "%e2%82%ac" yields three bytes, not one
// character.
TEST(PercentDecode, DecodesValidEscapesOnly) {
    EXPECT_EQ(shell::percent_decode("a%20b%2Fc%"), "a b/c%");
    EXPECT_EQ(shell::percent_decode("%4"), "%4");
    EXPECT_EQ(shell::percent_decode("%e2%82%ac"), "\xe2\x82\xac");
}

// Builds the real application context from the embedded data and pins its configured values: one
// window with a fixed size and minimum size, no decorations, no CSP, the package version and the
// bundled icon's byte count.
TEST(EmbeddedContext, HoldsTheConfiguredWindowAndTheStartPage) {
    auto context = quintara::build_app_context();
    ASSERT_TRUE(context.ok()) << context.error();
    const auto& config = context->config;
    EXPECT_EQ(config.product_name, "Quintara Hub");
    EXPECT_EQ(config.version, "1.0.3");
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& window = config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Quintara Hub");
    EXPECT_EQ(std::tie(window.width, window.height, window.min_width, window.min_height),
              std::make_tuple(1280, 800, 1100, 700));
    EXPECT_TRUE(window.center);
    EXPECT_FALSE(window.decorations);
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(config.csp.is_null());
    EXPECT_EQ(context->package.package_name, "quintara-launcher");
    EXPECT_EQ(context->package.version.major, 1u);
    EXPECT_EQ(context->package.version.patch, 3u);
    EXPECT_EQ(context->default_icon.rgba.size(), 4096u);
    EXPECT_EQ(config.plugins["shell"]["open"], true);
    // The key the build was configured with, intact; its length varies, since the key file's comment names
    // the key id without leading zeros.
    const std::string pubkey = config.plugins["updater"]["pubkey"].get<std::string>();
    // The updater key must equal the key given to the build and must also decode as a minisign
    // public key, so a truncated or altered copy fails.
    EXPECT_EQ(pubkey, QH_EXPECTED_UPDATE_PUBKEY);
    EXPECT_TRUE(shell::minisign::decode_public_key(pubkey).ok());

    // The start page is checked for markers of the built single-page app, and one sound asset is
    // checked by key.
    auto page = context->assets.get("/index.html");
    ASSERT_TRUE(page);
    std::string html(page->begin(), page->end());
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
    EXPECT_NE(html.find("type=\"module\" crossorigin"), std::string::npos);
    EXPECT_TRUE(context->assets.contains("/sounds/new-ticket.wav"));
}

} // namespace
