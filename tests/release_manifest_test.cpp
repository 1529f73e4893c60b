// The release manifest rules, the version order the updater uses and the choice of the package.
#include "shell/core/release_manifest.h"

#include <gtest/gtest.h>

namespace {

using shell::Json;

// Platform keys of a Linux x86_64 launcher of kind `run`, shared by every `select_package` call
// below; the key with the kind comes first, so it is tried before the plain one.
const std::vector<std::string> kKeys = shell::platform_keys("linux", "x86_64", "run");

// One accepted manifest. `name` becomes the test name through the lambda below, so it must be
// unique and usable as an identifier.
struct ValidManifest {
    const char* name;
    const char* json;
    const char* version; // the offered version text
    const char* url;     // of the package chosen for this platform
};

class ValidManifests : public ::testing::TestWithParam<ValidManifest> {};

// Checks three things: the version text has every leading lowercase `v` removed (`vv2.0.0` gives
// `2.0.0`); `raw` keeps the input JSON as it was given, unknown keys included; and the chosen
// package's URL is the expected one.
TEST_P(ValidManifests, AreReadAndChooseThisPlatformsPackage) {
    auto manifest = shell::parse_release_manifest(Json::parse(GetParam().json));
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version_text, GetParam().version);
    EXPECT_EQ(manifest->raw, Json::parse(GetParam().json));
    auto package = shell::select_package(*manifest, kKeys);
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(package->url, GetParam().url);
}

// Several rules come from these rows. A `platforms` table wins over a top-level `url`/`signature`.
// Within it, `linux-x86_64-run` is chosen over `linux-x86_64`, and other platforms' keys are
// skipped. `name` is read only when `version` is absent. Null `notes` and `pub_date` count as
// absent.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidManifests,
    ::testing::Values(
        ValidManifest{"Full",
                      R"({"version":"1.0.4","notes":"n","pub_date":"2026-01-02T03:04:05Z","platforms":{
                          "linux-x86_64-run":{"url":"https://h/a.run","signature":"c2ln"}}})",
                      "1.0.4", "https://h/a.run"},
        ValidManifest{"LeadingV", R"({"version":"v1.0.4","url":"https://h/s","signature":"c2ln"})", "1.0.4",
                      "https://h/s"},
        ValidManifest{"SeveralLeadingV", R"({"version":"vv2.0.0","url":"https://h/s","signature":"c2ln"})",
                      "2.0.0", "https://h/s"},
        ValidManifest{"NameInsteadOfVersion", R"({"name":"1.1.0","url":"https://h/s","signature":"c2ln"})",
                      "1.1.0", "https://h/s"},
        ValidManifest{"VersionWinsOverName",
                      R"({"version":"1.2.0","name":"9.9.9","url":"https://h/s","signature":"c2ln"})", "1.2.0",
                      "https://h/s"},
        ValidManifest{"PreRelease", R"({"version":"2.0.0-rc.1+b7","url":"https://h/s","signature":"c2ln"})",
                      "2.0.0-rc.1+b7", "https://h/s"},
        ValidManifest{"KindSpecificKeyFirst",
                      R"({"version":"1.0.4","platforms":{
                          "linux-x86_64":{"url":"https://h/plain","signature":"c2ln"},
                          "linux-x86_64-run":{"url":"https://h/run","signature":"c2ln"}}})",
                      "1.0.4", "https://h/run"},
        ValidManifest{"PlainKeyAsFallback",
                      R"({"version":"1.0.4","platforms":{
                          "windows-x86_64-nsis":{"url":"https://h/win","signature":"c2ln"},
                          "linux-x86_64":{"url":"https://h/plain","signature":"c2ln"}}})",
                      "1.0.4", "https://h/plain"},
        ValidManifest{"PlatformsWinOverSinglePackage",
                      R"({"version":"1.0.4","url":"https://h/single","signature":"c2ln","platforms":{
                          "linux-x86_64":{"url":"https://h/plain","signature":"c2ln"}}})",
                      "1.0.4", "https://h/plain"},
        ValidManifest{
            "NullOptionalFields",
            R"({"version":"1.0.4","notes":null,"pub_date":null,"url":"https://h/s","signature":"c2ln"})",
            "1.0.4", "https://h/s"},
        ValidManifest{"UnknownKeysIgnored",
                      R"({"version":"1.0.4","extra":[1,2],"url":"https://h/s","signature":"c2ln"})", "1.0.4",
                      "https://h/s"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidManifest {
    const char* name;
    const char* json;
    // Matched as a substring of the error, so it may be any distinctive part of the message.
    const char* error; // a part of the expected error text
};

class InvalidManifests : public ::testing::TestWithParam<InvalidManifest> {};

// The full error text is printed on failure, so a changed wording shows up directly.
TEST_P(InvalidManifests, AreRefusedWithTheBrokenRule) {
    auto manifest = shell::parse_release_manifest(Json::parse(GetParam().json));
    ASSERT_FALSE(manifest);
    EXPECT_NE(manifest.error().find(GetParam().error), std::string::npos) << manifest.error();
}

// A non-text `version` gets the same message as a missing one. Only lowercase `v` is stripped, so
// a leading blank, `V`, or a lone `v` leaves no valid semantic version. Errors about a platform
// entry name its key.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidManifests,
    ::testing::Values(
        InvalidManifest{"NotAnObject", R"([1])", "not a JSON object"},
        InvalidManifest{"NoVersion", R"({"url":"https://h/s","signature":"c2ln"})", "no `version`"},
        InvalidManifest{"VersionNotText", R"({"version":104,"url":"u","signature":"s"})", "no `version`"},
        InvalidManifest{"VersionNotSemantic", R"({"version":"1.0","url":"u","signature":"s"})",
                        "not a semantic version"},
        InvalidManifest{"VersionWithBlank", R"({"version":" 1.0.4","url":"u","signature":"s"})",
                        "not a semantic version"},
        InvalidManifest{"OnlyV", R"({"version":"v","url":"u","signature":"s"})", "not a semantic version"},
        InvalidManifest{"UpperCaseV", R"({"version":"V1.0.4","url":"u","signature":"s"})",
                        "not a semantic version"},
        InvalidManifest{"PubDateNotRfc3339",
                        R"({"version":"1.0.4","pub_date":"01.02.2026","url":"u","signature":"s"})",
                        "RFC 3339"},
        InvalidManifest{"PubDateNotText", R"({"version":"1.0.4","pub_date":5,"url":"u","signature":"s"})",
                        "`pub_date` is not a text"},
        InvalidManifest{"NotesNotText", R"({"version":"1.0.4","notes":{},"url":"u","signature":"s"})",
                        "`notes` is not a text"},
        InvalidManifest{"SinglePackageWithoutSignature", R"({"version":"1.0.4","url":"u"})", "`signature`"},
        InvalidManifest{"SinglePackageWithoutUrl", R"({"version":"1.0.4","signature":"s"})", "`url`"},
        InvalidManifest{"PlatformsNotObject", R"({"version":"1.0.4","platforms":[]})", "`platforms`"},
        InvalidManifest{"PlatformEntryWithoutSignature",
                        R"({"version":"1.0.4","platforms":{"linux-x86_64":{"url":"u"}}})", "linux-x86_64"},
        InvalidManifest{"PlatformEntryNotObject", R"({"version":"1.0.4","platforms":{"linux-x86_64":"u"}})",
                        "not an object"},
        InvalidManifest{"UrlNotText", R"({"version":"1.0.4","url":7,"signature":"s"})", "`url`"}),
    [](const auto& info) { return std::string(info.param.name); });

// Parsing succeeds even with no entry for this platform; the lack is reported only by
// `select_package`, whose message names the version and lists both keys in `kKeys` order, joined
// by `or`.
TEST(ReleaseManifest, NewerVersionWithoutThisPlatformHasNoPackage) {
    auto manifest = shell::parse_release_manifest(Json::parse(R"({"version":"1.0.4","platforms":{
        "windows-x86_64-nsis":{"url":"u","signature":"s"},"linux-aarch64":{"url":"u","signature":"s"}}})"));
    ASSERT_TRUE(manifest);
    auto package = shell::select_package(*manifest, kKeys);
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error(), "the release 1.0.4 has no package for linux-x86_64-run or linux-x86_64");
}

TEST(ReleaseManifest, PlatformKeysOfThisLauncher) {
    // Pins the order `select_package` relies on: the key with the kind first, then the key without
    // it.
    EXPECT_EQ(kKeys, (std::vector<std::string>{"linux-x86_64-run", "linux-x86_64"}));
}

// One date-time text and whether `is_rfc3339_date_time` should accept it.
struct DateCase {
    const char* text;
    bool valid;
};

class Rfc3339 : public ::testing::TestWithParam<DateCase> {};

TEST_P(Rfc3339, DateTimeForms) {
    EXPECT_EQ(shell::is_rfc3339_date_time(GetParam().text), GetParam().valid) << GetParam().text;
}

// Accepted forms include lowercase `t`/`z`, fractional seconds, numeric offsets, a leap day in a
// leap year and second 60. Rejected: a missing offset, a blank separator, a fraction with no
// digits, an offset without a colon or with hour 24, a trailing blank, a two-digit year, day 31 in
// a 30-day month, and empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, Rfc3339,
    ::testing::Values(DateCase{"2026-01-02T03:04:05Z", true}, DateCase{"2026-01-02t03:04:05z", true},
                      DateCase{"2026-01-02T03:04:05.123456789+02:00", true},
                      DateCase{"2026-01-02T03:04:05-11:30", true}, DateCase{"2024-02-29T00:00:00Z", true},
                      DateCase{"2016-12-31T23:59:60Z", true}, DateCase{"2026-01-02T03:04:05", false},
                      DateCase{"2026-01-02 03:04:05Z", false}, DateCase{"2026-01-02", false},
                      DateCase{"2025-02-29T00:00:00Z", false}, DateCase{"2026-13-01T00:00:00Z", false},
                      DateCase{"2026-04-31T00:00:00Z", false}, DateCase{"2026-01-00T00:00:00Z", false},
                      DateCase{"2026-01-02T24:00:00Z", false}, DateCase{"2026-01-02T03:60:00Z", false},
                      DateCase{"2026-01-02T03:04:05.Z", false}, DateCase{"2026-01-02T03:04:05+0200", false},
                      DateCase{"2026-01-02T03:04:05+24:00", false}, DateCase{"2026-01-02T03:04:05Z ", false},
                      DateCase{"26-01-02T03:04:05Z", false}, DateCase{"2026/01/02T03:04:05Z", false},
                      DateCase{"", false}));

// An offered version and the running one. `offered` goes through manifest parsing, so it may carry
// a leading `v`; `running` goes straight to `parse_semver`.
struct Order {
    const char* offered;
    const char* running;
    bool newer; // offered to a launcher at `running`
};

class VersionOrder : public ::testing::TestWithParam<Order> {};

// The manifest is built with a Json initializer list instead of parsed text, so `offered` passes
// through the same `v` stripping as real manifests. Only a strictly positive `compare_semver`
// counts as newer, so equal versions are never offered.
TEST_P(VersionOrder, OffersOnlyGreaterVersions) {
    auto manifest = shell::parse_release_manifest(
        Json{{"version", GetParam().offered}, {"url", "https://h/s"}, {"signature", "c2ln"}});
    ASSERT_TRUE(manifest) << manifest.error();
    auto running = shell::parse_semver(GetParam().running);
    ASSERT_TRUE(running);
    EXPECT_EQ(shell::compare_semver(manifest->version, *running) > 0, GetParam().newer)
        << GetParam().offered << " vs " << GetParam().running;
}

// Traced orderings: components compare as numbers (1.0.10 > 1.0.9, 1.1.0 > 1.0.99). A pre-release
// sorts below its release (1.0.3-beta.1 < 1.0.3) but above the previous patch (1.0.4-beta.1 >
// 1.0.3). Numeric identifiers compare as numbers (beta.11 > beta.2), and text identifiers compare
// as text (beta > alpha). Build metadata is ignored, so 1.0.3+build.9 equals 1.0.3 and is not
// offered.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionOrder,
    ::testing::Values(Order{"v1.0.4", "1.0.3", true}, Order{"1.0.3", "1.0.3", false},
                      Order{"1.0.2", "1.0.3", false}, Order{"v1.0.3", "1.0.3", false},
                      Order{"1.0.10", "1.0.9", true}, Order{"1.1.0", "1.0.99", true},
                      Order{"2.0.0", "1.99.99", true}, Order{"0.9.9", "1.0.3", false},
                      Order{"1.0.4-beta.1", "1.0.3", true}, Order{"1.0.3-beta.1", "1.0.3", false},
                      Order{"1.0.3", "1.0.3-beta.1", true}, Order{"1.0.3-beta.11", "1.0.3-beta.2", true},
                      Order{"1.0.3-beta", "1.0.3-alpha", true}, Order{"1.0.3+build.9", "1.0.3", false}));

} // namespace
