/*
 * Validates a parsed update manifest, turns it into a ReleaseManifest, and then picks the package
 * for the running platform. parse_release_manifest checks the fields in a fixed order: version,
 * notes, pub_date, and then either the platforms object or a package at the top level. It returns
 * at the first failure, so the error names the first rule broken. The unnamed-namespace helpers do
 * the field and date checks. platform_keys builds the lookup order that select_package then walks.
 */
#include "shell/core/release_manifest.h"

namespace shell {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads `count` digits at `at`; nullopt unless they are all digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // A run past the end counts as not digits, so a short text fails here instead of being read
    // out of range. With at most four digits the value fits an int.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, while 1900 is not (divisible by 100 but not by
    // 400). The caller checks 1 <= month <= 12 before calling, which keeps kDays indexed in range.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A missing key and a JSON null both give an empty optional. Any other non-text value is an error
// whose text starts with the quoted key, and the caller adds its own prefix.
Result<std::optional<std::string>> optional_text(const Json& document, const char* key) {
    auto found = document.find(key);
    if (found == document.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return Error{std::string("`") + key + "` is not a text"};
    return std::optional<std::string>(found->get<std::string>());
}

Result<ReleasePackage> read_package(const Json& entry, const std::string& where) {
    if (!entry.is_object())
        return Error{where + " is not an object"};
    ReleasePackage package;
    // Both fields must be texts and url is checked first, so an entry lacking both reports `url`,
    // e.g. "the platform entry "linux-x86_64" has no `signature` text".
    for (auto [key, field] : {std::pair{"url", &package.url}, std::pair{"signature", &package.signature}}) {
        auto value = entry.find(key);
        if (value == entry.end() || !value->is_string())
            return Error{where + " has no `" + key + "` text"};
        *field = value->get<std::string>();
    }
    return package;
}

} // namespace

bool is_rfc3339_date_time(std::string_view text) {
    // full-date "T" partial-time time-offset
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // When all six digit reads succeed the text has at least 19 characters, so the separator
    // checks at 4, 7, 10, 13 and 16 stay in range.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
        return false;
    // A second of 60 passes, for a leap second.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 60)
        return false;
    std::size_t at = 19;
    // An optional fraction needs at least one digit: ".5" passes, a bare "." fails.
    if (at < text.size() && text[at] == '.') {
        std::size_t start = ++at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
        if (at == start)
            return false;
    }
    // The offset is required. Tracing "2024-05-01T12:00:00.5+02:00": the fraction stops at 21 on
    // '+', the offset digits are read at 22 and 25, text[24] is ':', and 21 + 6 equals the length
    // 27.
    if (at >= text.size())
        return false;
    if (text[at] == 'Z' || text[at] == 'z')
        return at + 1 == text.size();
    if (text[at] != '+' && text[at] != '-')
        return false;
    auto offset_hour = digits(text, at + 1, 2), offset_minute = digits(text, at + 4, 2);
    return offset_hour && offset_minute && text[at + 3] == ':' && *offset_hour <= 23 &&
           *offset_minute <= 59 && at + 6 == text.size();
}

Result<ReleaseManifest> parse_release_manifest(const Json& document) {
    if (!document.is_object())
        return Error{"the release manifest is not a JSON object"};
    ReleaseManifest manifest;
    // The whole document is kept as given, beside the checked fields.
    manifest.raw = document;

    auto version = document.find("version");
    // "name" is consulted only when "version" is absent. A "version" that is present but not text
    // is an error even if "name" is text.
    if (version == document.end())
        version = document.find("name");
    if (version == document.end() || !version->is_string())
        return Error{"the release manifest has no `version` text"};
    std::string_view text = version->get_ref<const std::string&>();
    // Every leading 'v' is dropped, so "vv1.2.3" parses as "1.2.3" and version_text holds "1.2.3".
    // The error message below quotes the text as written.
    while (text.starts_with('v'))
        text.remove_prefix(1);
    auto parsed = parse_semver(text);
    if (!parsed)
        return Error{"the release manifest's version is not a semantic version: " +
                     version->get<std::string>()};
    manifest.version = std::move(parsed.value());
    manifest.version_text = std::string(text);

    auto notes = optional_text(document, "notes");
    if (!notes)
        return Error{"the release manifest's " + notes.error()};
    manifest.notes = std::move(notes.value());
    auto pub_date = optional_text(document, "pub_date");
    if (!pub_date)
        return Error{"the release manifest's " + pub_date.error()};
    // A null or missing pub_date is allowed; only a present one must be an RFC 3339 date-time.
    if (pub_date.value() && !is_rfc3339_date_time(*pub_date.value()))
        return Error{"the release manifest's `pub_date` is not an RFC 3339 date-time: " + *pub_date.value()};
    manifest.pub_date = std::move(pub_date.value());

    auto platforms = document.find("platforms");
    // A null platforms counts as absent and leads to the single-package form below.
    if (platforms != document.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return Error{"the release manifest's `platforms` is not an object"};
        // One bad entry fails the whole manifest. An empty platforms object yields no packages, so
        // select_package later reports no package for the keys.
        for (const auto& [key, entry] : platforms->items()) {
            auto package = read_package(entry, "the platform entry \"" + key + "\"");
            if (!package)
                return Error{"the release manifest's " + package.error()};
            manifest.packages.emplace_back(key, std::move(package.value()));
        }
        return manifest;
    }
    // Without platforms, the top level itself must carry url and signature. The one package gets
    // an empty key and single_package is set, which makes select_package ignore the keys.
    auto package = read_package(document, "the release manifest");
    if (!package)
        return Error{package.error() + " and no `platforms`"};
    manifest.packages.emplace_back(std::string(), std::move(package.value()));
    manifest.single_package = true;
    return manifest;
}

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::string_view kind) {
    // For ("linux", "x86_64", "deb") this gives "linux-x86_64-deb" first, then "linux-x86_64".
    std::string base = std::string(os) + "-" + std::string(arch);
    return {base + "-" + std::string(kind), base};
}

Result<ReleasePackage> select_package(const ReleaseManifest& manifest, std::span<const std::string> keys) {
    // front() has an element here because single_package is set only together with the one package
    // pushed in parse_release_manifest.
    if (manifest.single_package)
        return manifest.packages.front().second;
    // The keys loop is the outer one, so an earlier key wins even when a later key comes first in
    // the manifest.
    for (const auto& key : keys)
        for (const auto& [name, package] : manifest.packages)
            if (name == key)
                return package;
    std::string names;
    // Joins the keys with " or ", e.g. "linux-x86_64-deb or linux-x86_64".
    for (const auto& key : keys)
        names += (names.empty() ? "" : " or ") + key;
    return Error{"the release " + manifest.version_text + " has no package for " + names};
}

} // namespace shell
