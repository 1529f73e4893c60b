// The realm check and fix on arbitrary Config.wtf bytes, in a private client folder. After a fix that
// succeeded, the check must find the line the fix wrote and count it correct; when the fix fails (the file is
// not UTF-8), the file keeps its bytes and the check fails with the same text.
#include "src/realmcheck.h"

#include "shell/core/json.h"
#include "support.h"

namespace {

namespace realm = quintara::realmcheck;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qh_fuzz::TempFolder folder("qh-fuzz-realm");
    static const std::filesystem::path config = folder.path() / "WTF" / "Config.wtf";
    static const std::string client = (folder.path() / "Wow.exe").string();
    static const bool created = std::filesystem::create_directories(config.parent_path());
    (void)created;

    // The first byte picks the realm type; the rest is the file.
    if (size == 0)
        return 0;
    const std::string_view realm_type = data[0] & 1 ? "legion" : "mop";
    const std::string_view bytes = qh_fuzz::as_text(data + 1, size - 1);
    const realm::RealmProfile& profile = realm::profile_for(realm_type);
    qh_fuzz::write_all(config, bytes);

    auto before = realm::check_realmlist(client, realm_type);
    if (before) {
        QH_FUZZ_REQUIRE(before->expected == profile.expected_host, "the check names the expected host");
        QH_FUZZ_REQUIRE(before->found == before->value.has_value(), "found means a value");
        QH_FUZZ_REQUIRE(!before->is_correct || before->found, "only a found value is correct");
        auto json = realm::to_json(*before);
        QH_FUZZ_REQUIRE(shell::parse_json(realm::to_json_text(*before)) == json,
                        "the answer's JSON text reads back");
    }

    auto fixed = realm::fix_realmlist(client, realm_type);
    if (!fixed) {
        QH_FUZZ_REQUIRE(!before, "a file the check reads can be fixed");
        QH_FUZZ_REQUIRE(fixed.error() == before.error(), "the fix fails like the check");
        QH_FUZZ_REQUIRE(qh_fuzz::read_all(config) == bytes, "a failed fix leaves the file unchanged");
        return 0;
    }
    QH_FUZZ_REQUIRE(before.ok(), "a file the fix rewrote could be checked");
    auto after = realm::check_realmlist(client, realm_type);
    QH_FUZZ_REQUIRE(after.ok(), "the fixed file can be checked");
    QH_FUZZ_REQUIRE(after->found, "the check finds the line the fix wrote");
    QH_FUZZ_REQUIRE(after->value == std::string(profile.expected_host),
                    "the fixed line names the expected host");
    QH_FUZZ_REQUIRE(after->is_correct, "the fixed file checks as correct");
    return 0;
}
