/*
 * Reads HTTP header values for a part download and decides how an answer relates to the bytes
 * already on disk. Every number here is read the same way: decimal digits only, checked for
 * overflow before each step, giving 0 or none when anything is off. judge_part_answer combines the
 * encoding check, parse_content_range and answer_restarts_part into one plan and treats a HEAD
 * length of 0 as unknown. existing_size and sum_existing_part_sizes are the only functions that
 * touch the file system, through lstat on a path.
 */
#include "src/downloader/resume.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace quintara::downloader {

std::uint64_t parse_content_length(std::string_view value) {
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        // This first pass rejects control bytes and anything outside ASCII before any digit is
        // read.
        if (byte != '\t' && (byte < 32 || byte > 126)) {
            return 0;
        }
    }
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return 0;
    }
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return 0;
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: 18446744073709551615 is accepted, while 18446744073709551616
        // fails at its last digit because 1844674407370955161 exceeds (UINT64_MAX - 6) / 10 =
        // 1844674407370955160.
        if (length > (UINT64_MAX - digit) / 10) {
            return 0;
        }
        length = length * 10 + digit;
    }
    // A value of "0" also yields 0, so 0 stands for no usable length in either case.
    return length;
}

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// One or more decimal digits and nothing else, not above UINT64_MAX.
std::optional<std::uint64_t> parse_decimal(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        number = number * 10 + digit;
    }
    return number;
}

// "bytes" followed by one blank, ignoring the case of the unit; the rest of the value.
std::optional<std::string_view> after_bytes_unit(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < unit.size(); ++i) {
        // unit is lowercase, so "Bytes " and "BYTES " match too; the separator must be exactly one
        // space.
        if (ascii_lower(value[i]) != unit[i]) {
            return std::nullopt;
        }
    }
    return value.substr(unit.size());
}

} // namespace

std::uint64_t head_length(long status, const std::optional<std::string>& content_length) {
    if (status < 200 || status > 299 || !content_length) {
        return 0;
    }
    return parse_content_length(*content_length);
}

bool part_is_complete(std::uint64_t existing, std::uint64_t length) {
    // A length of 0 means unknown, so no part is judged complete or damaged without one.
    return length != 0 && existing == length;
}

bool part_is_damaged(std::uint64_t existing, std::uint64_t length) {
    return length != 0 && existing > length;
}

bool is_identity_encoding(const std::optional<std::string>& content_encoding) {
    if (!content_encoding) {
        return true;
    }
    // Blanks are trimmed and case is ignored: " Identity " passes and "gzip" does not; a value of
    // only blanks counts as no encoding.
    std::string_view value = trim_blanks(*content_encoding);
    std::string lower;
    for (char c : value) {
        lower.push_back(ascii_lower(c));
    }
    return lower.empty() || lower == "identity";
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
    auto rest = after_bytes_unit(trim_blanks(value));
    if (!rest) {
        return std::nullopt;
    }
    auto dash = rest->find('-');
    auto slash = rest->find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) {
        return std::nullopt;
    }
    auto first = parse_decimal(rest->substr(0, dash));
    auto last = parse_decimal(rest->substr(dash + 1, slash - dash - 1));
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    ContentRange range{*first, *last, std::nullopt};
    std::string_view total = rest->substr(slash + 1);
    if (total != "*") {
        range.total = parse_decimal(total);
        // The total must exceed the last byte index, since indices run from 0 to total - 1.
        if (!range.total || *range.total <= *last) {
            return std::nullopt;
        }
    }
    return range;
}

PartAnswerPlan judge_part_answer(const PartAnswerHead& head) {
    PartAnswerPlan plan;
    if (!is_identity_encoding(head.content_encoding)) {
        // The dereference holds because is_identity_encoding returns true when the header is
        // absent.
        plan.problem = "Content-Encoding " + std::string(trim_blanks(*head.content_encoding));
        return plan;
    }
    std::optional<std::uint64_t> length;
    if (head.length != 0) {
        length = head.length;
    }
    if (head.status == 206) {
        auto range = head.content_range ? parse_content_range(*head.content_range) : std::nullopt;
        if (!range) {
            plan.problem = "Content-Range fehlt oder ist unlesbar";
            return plan;
        }
        // Without a Range, the server must start at byte 0.
        std::uint64_t asked = head.range_asked ? head.existing : 0;
        if (range->first != asked) {
            plan.problem =
                "Beginn bei Byte " + std::to_string(range->first) + " statt " + std::to_string(asked);
            return plan;
        }
        if (range->total && length && *range->total != *length) {
            plan.problem = "Länge " + std::to_string(*range->total) + " statt " + std::to_string(*length);
            return plan;
        }
        // Example: existing 100, Range "bytes=100-", HEAD length 200 and Content-Range "bytes
        // 100-199/200": the start matches, the totals agree, end is 200 and last + 1 is 200, so
        // final_size is 200. With neither total nor HEAD length, end is last + 1 and the check
        // below cannot fail.
        std::uint64_t end = range->total ? *range->total : length ? *length : range->last + 1;
        if (range->last + 1 != end) {
            plan.problem =
                "Ende bei Byte " + std::to_string(range->last) + " statt " + std::to_string(end - 1);
            return plan;
        }
        plan.final_size = end;
        return plan;
    }
    plan.restarts = answer_restarts_part(head.range_asked.has_value(), head.status);
    std::optional<std::uint64_t> sent;
    if (head.content_length) {
        sent = parse_content_length(*head.content_length);
    }
    if (sent && length && *sent != *length) {
        plan.problem = "Länge " + std::to_string(*sent) + " statt " + std::to_string(*length);
        return plan;
    }
    // A restarted answer fills the file from 0; any other answer continues after the bytes on
    // disk. Example: a 200 to a Range request, with 100 bytes present, Content-Length 250 and no
    // HEAD length, restarts with final_size 250.
    std::uint64_t from = plan.restarts ? 0 : head.existing;
    if (length) {
        plan.final_size = length;
    } else if (sent) {
        plan.final_size = from + *sent;
    }
    return plan;
}

bool refused_range_means_complete(std::uint64_t existing, std::uint64_t length,
                                  const std::optional<std::string>& content_range) {
    if (!content_range) {
        return false;
    }
    auto rest = after_bytes_unit(trim_blanks(*content_range));
    if (!rest || !rest->starts_with("*/")) {
        return false;
    }
    auto total = parse_decimal(rest->substr(2));
    return total && *total == existing && (length == 0 || length == existing);
}

std::optional<std::string> range_for(std::uint64_t existing) {
    // Nothing on disk needs no Range; 100 bytes give "bytes=100-".
    if (existing == 0) {
        return std::nullopt;
    }
    return "bytes=" + std::to_string(existing) + "-";
}

bool answer_restarts_part(bool asked_for_range, long status) {
    return asked_for_range && status != 206;
}

std::uint64_t overall_after_restart(std::uint64_t overall, std::uint64_t existing) {
    // Clamped, so discarding more bytes than the count holds gives 0 instead of wrapping around.
    return overall >= existing ? overall - existing : 0;
}

std::uint64_t existing_size(const std::filesystem::path& path) {
    struct stat info {};
    // The same rule as the part folder's test: lstat does not follow a link, and a hard-linked or
    // special file counts 0.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t sum_existing_part_sizes(const std::vector<std::string>& parts,
                                      const std::filesystem::path& folder) {
    std::uint64_t sum = 0;
    for (const auto& part : parts) {
        sum += existing_size(folder / part);
    }
    return sum;
}

} // namespace quintara::downloader
