// The download's decisions about what is already on disk: how long the server says a part is, whether a part
// file is complete, which Range to ask for, and what a whole-part answer to a Range request does to the
// count. Pure functions, apart from the two that read file sizes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quintara::downloader {

// A Content-Length value as an unsigned 64-bit number: every byte a tab or visible ASCII, then at most one
// leading "+" and one or more digits and nothing else, not above 18446744073709551615. Anything else gives 0.
// Any thread.
std::uint64_t parse_content_length(std::string_view value);

// The length a HEAD answer gives a part: its Content-Length for a status from 200 to 299, else 0. Any thread.
std::uint64_t head_length(long status, const std::optional<std::string>& content_length);

// A part is complete, and skipped, when the server gave a length and the file holds at least that much. Any
// thread.
bool part_is_complete(std::uint64_t existing, std::uint64_t length);

// The Range header value that asks for the rest of a part of which `existing` bytes are on disk, or none when
// the part is fetched whole. Any thread.
std::optional<std::string> range_for(std::uint64_t existing);

// Whether an answer holds the whole part although the request asked for a Range: the part file then starts
// afresh. Any thread.
bool answer_restarts_part(bool asked_for_range, long status);

// The count after a part restarts: `overall` lowered by the `existing` bytes thrown away (never below 0). Any
// thread.
std::uint64_t overall_after_restart(std::uint64_t overall, std::uint64_t existing);

// The size of the file at `path` when it is a regular file with a single link (a link in its place is not
// followed), else 0. Any thread.
std::uint64_t existing_size(const std::filesystem::path& path);

// The sizes of the part files found in `folder`, added up in the order of `parts`; a missing file counts 0
// and a name given twice counts twice. Any thread.
std::uint64_t sum_existing_part_sizes(const std::vector<std::string>& parts,
                                      const std::filesystem::path& folder);

} // namespace quintara::downloader
