// The download's decisions about what is already on disk: how long the server says a part is, whether a part
// file is complete or damaged, which Range to ask for, whether an answer can be written to the part file, and
// what a whole-part answer to a Range request does to the count. Pure functions, apart from the two that read
// file sizes.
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

// A part is complete, and skipped, when the server gave a length and the file holds exactly that much. Any
// thread.
bool part_is_complete(std::uint64_t existing, std::uint64_t length);

// A part file longer than the length the server gave holds bytes that are not the part's: it is dropped and
// the part fetched whole. Any thread.
bool part_is_damaged(std::uint64_t existing, std::uint64_t length);

// Whether a Content-Encoding value leaves the body as the file is stored: none, empty or "identity"
// (ignoring ASCII case). Any thread.
bool is_identity_encoding(const std::optional<std::string>& content_encoding);

// A Content-Range value "bytes FIRST-LAST/TOTAL" of a 206 answer; TOTAL "*" (unknown) gives none.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
};

// Reads a Content-Range value of a 206 answer: "bytes", one blank, decimal FIRST "-" LAST with FIRST <= LAST,
// "/" and a decimal TOTAL above LAST or "*". Anything else gives none. Any thread.
std::optional<ContentRange> parse_content_range(std::string_view value);

// The head of a 2xx answer to a part's GET, with what the request asked for.
struct PartAnswerHead {
    long status = 200;
    std::optional<std::string> range_asked; // the Range header sent, none for a whole-part request
    std::uint64_t existing = 0;             // the part file's size when the request was sent
    std::uint64_t length = 0;               // the length the HEAD answer gave, 0 when none
    std::optional<std::string> content_range;
    std::optional<std::string> content_length;
    std::optional<std::string> content_encoding;
};

// How a 2xx answer goes into the part file.
struct PartAnswerPlan {
    // Empty when the answer can be written; else what makes it unusable, as a German phrase.
    std::string problem;
    // The body holds the part from its first byte: the part file is emptied first.
    bool restarts = false;
    // The part file's size once the whole body is written, when the answer or the HEAD gives it. A body that
    // would go past it, or that ends short of it, does not hold the part.
    std::optional<std::uint64_t> final_size;
};

// Judges a 2xx answer: a Content-Encoding other than identity is unusable; a 206 must carry a readable
// Content-Range that starts at the byte asked for, runs to the part's end and gives the HEAD's length as its
// total (when both are known); another answer holds the whole part, and its Content-Length must equal the
// HEAD's length (when both are known). Any thread.
PartAnswerPlan judge_part_answer(const PartAnswerHead& head);

// Whether a 416 answer to "bytes=`existing`-" says the part is complete: its Content-Range is "bytes */T"
// with T equal to `existing` (and to the HEAD's `length` when that is known). Otherwise the part is fetched
// again from its first byte. Any thread.
bool refused_range_means_complete(std::uint64_t existing, std::uint64_t length,
                                  const std::optional<std::string>& content_range);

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
