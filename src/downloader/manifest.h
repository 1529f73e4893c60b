// The download manifest a client file server publishes for one client, version and variant, and its strict
// reader.
#pragma once

#include "shell/core/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quintara::downloader {

struct Manifest {
    std::uint64_t totalBytes = 0;   // the client's size as the server states it; only reported, never checked
    std::string baseUrl;            // a part's URL is baseUrl followed directly by the part's name
    std::string archive;            // the file in the temporary folder that the extractor unpacks
    std::vector<std::string> parts; // part names in download order; may be empty, a name may repeat

    bool operator==(const Manifest&) const = default;
};

// Reads a manifest from the complete body of the manifest answer: one JSON document in UTF-8, either an
// object with the keys "totalBytes", "baseUrl", "archive" and "parts" (any order; other keys are skipped but
// must be well-formed; a known key given twice fails) or an array of the four values in that order.
// `totalBytes` is a non-negative integer without fraction or exponent that fits in 64 bits. Only space, tab,
// line feed and carriage return count as whitespace around the document; a byte-order mark or any other
// trailing text fails. The failure text is for developers; the download reports every failure with its own
// text. Any thread.
shell::Result<Manifest> parse_manifest(std::string_view body);

// Whether `name` is one plain file name: not empty, no "/" or "\", not "." or "..", and no NUL byte, so that
// joining it to a folder stays inside that folder. Any thread.
bool is_plain_file_name(std::string_view name);

} // namespace quintara::downloader
