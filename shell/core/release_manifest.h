// The release manifest an update endpoint serves ("latest.json"): the offered version, optional notes and
// publication time, and the update package per platform (or one package for all).
#pragma once

#include "shell/core/config.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace shell {

struct ReleasePackage {
    std::string url;
    std::string signature; // standard base64 of the minisign signature file
};

struct ReleaseManifest {
    SemVer version;
    std::string version_text; // as offered, without the leading "v" characters
    std::optional<std::string> notes;
    std::optional<std::string> pub_date; // RFC 3339, as written
    // Platform key to package, in the manifest's order; with the single-package form one entry with an empty
    // key.
    std::vector<std::pair<std::string, ReleasePackage>> packages;
    bool single_package = false;
    Json raw;
};

// True when `text` is an RFC 3339 date-time ("2024-05-01T12:00:00Z", "...T12:00:00.5+02:00"). Any thread.
bool is_rfc3339_date_time(std::string_view text);

// Reads a manifest; the error names the first rule it breaks. Any thread.
Result<ReleaseManifest> parse_release_manifest(const Json& document);

// The platform keys this launcher looks for, in order: "<os>-<arch>-<installer kind>", then "<os>-<arch>".
// Any thread.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::string_view kind);

// The package for the first of `keys` the manifest holds (any key for the single-package form). Any thread.
Result<ReleasePackage> select_package(const ReleaseManifest& manifest, std::span<const std::string> keys);

} // namespace shell
