// The self-updater's release manifest on arbitrary bytes, read the way the updater reads an endpoint's body.
// An accepted manifest offers a semantic version that prints as its version text, a valid date when it has
// one, and a package the updater can pick; its raw document goes back to the page in the update handle.
#include "shell/core/release_manifest.h"

#include "shell/core/config.h"
#include "support.h"

namespace {

using shell::Json;

const std::vector<std::string> kKeys = shell::platform_keys("linux", "x86_64", "run");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = shell::parse_json(qh_fuzz::as_text(data, size));
    if (!parsed)
        return 0;
    const Json& document = *parsed;
    auto manifest = shell::parse_release_manifest(document);
    if (!manifest)
        return 0;
    QH_FUZZ_REQUIRE(shell::to_string(manifest->version) == manifest->version_text,
                    "the version prints as its text");
    auto again = shell::parse_semver(manifest->version_text);
    QH_FUZZ_REQUIRE(again.ok() && shell::compare_semver(*again, manifest->version) == 0,
                    "the version text reads back as the same version");
    for (const char* other : {"0.0.0", "1.0.3", "1.0.4-rc.1", "1.0.4", "18446744073709551615.0.0"}) {
        auto fixed = shell::parse_semver(other);
        QH_FUZZ_REQUIRE(fixed.ok(), "fixed versions parse");
        QH_FUZZ_REQUIRE(shell::compare_semver(manifest->version, *fixed) ==
                            -shell::compare_semver(*fixed, manifest->version),
                        "the version order is antisymmetric");
    }
    if (manifest->pub_date)
        QH_FUZZ_REQUIRE(shell::is_rfc3339_date_time(*manifest->pub_date), "the date is RFC 3339");
    QH_FUZZ_REQUIRE(!manifest->single_package || manifest->packages.size() == 1,
                    "the single-package form has one package");
    auto package = shell::select_package(*manifest, kKeys);
    if (manifest->single_package)
        QH_FUZZ_REQUIRE(package.ok(), "the single-package form always offers its package");

    // The update handle carries the raw manifest to the page.
    Json handle = {{"version", manifest->version_text}, {"rawJson", manifest->raw}};
    std::string text = handle.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto page_side = shell::parse_json(text);
    QH_FUZZ_REQUIRE(page_side && (*page_side)["rawJson"] == document,
                    "the raw manifest reaches the page unchanged");
    return 0;
}
