// The download manifest reader on arbitrary bytes. A document it accepts is written back in both wire forms
// (object and array, compact and spaced) and must read back as the same manifest; its strings must be valid
// UTF-8, since the download puts them into URLs, file names and events.
#include "src/downloader/manifest.h"

#include "support.h"

#include <nlohmann/json.hpp>

namespace {

using quintara::downloader::Manifest;
using quintara::downloader::parse_manifest;

nlohmann::ordered_json object_form(const Manifest& manifest) {
    return {{"totalBytes", manifest.totalBytes},
            {"baseUrl", manifest.baseUrl},
            {"archive", manifest.archive},
            {"parts", manifest.parts}};
}

nlohmann::ordered_json array_form(const Manifest& manifest) {
    return nlohmann::ordered_json::array(
        {manifest.totalBytes, manifest.baseUrl, manifest.archive, manifest.parts});
}

void require_reads_back(const std::string& text, const Manifest& expected) {
    auto again = parse_manifest(text);
    QH_FUZZ_REQUIRE(again.ok(), "a written manifest reads back");
    QH_FUZZ_REQUIRE(*again == expected, "a written manifest reads back unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto manifest = parse_manifest(qh_fuzz::as_text(data, size));
    if (!manifest)
        return 0;
    for (const auto& form : {object_form(*manifest), array_form(*manifest)}) {
        std::string compact, spaced;
        try {
            compact = form.dump();
            spaced = " \r\n" + form.dump(1, '\t') + "\n\t ";
        } catch (const nlohmann::json::exception&) {
            QH_FUZZ_REQUIRE(false, "every string of an accepted manifest is valid UTF-8");
        }
        require_reads_back(compact, *manifest);
        require_reads_back(spaced, *manifest);
    }
    return 0;
}
