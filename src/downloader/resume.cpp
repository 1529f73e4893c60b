#include "src/downloader/resume.h"

#include <cstdint>
#include <sys/stat.h>

namespace quintara::downloader {

std::uint64_t parse_content_length(std::string_view value) {
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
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
        if (length > (UINT64_MAX - digit) / 10) {
            return 0;
        }
        length = length * 10 + digit;
    }
    return length;
}

std::uint64_t head_length(long status, const std::optional<std::string>& content_length) {
    if (status < 200 || status > 299 || !content_length) {
        return 0;
    }
    return parse_content_length(*content_length);
}

bool part_is_complete(std::uint64_t existing, std::uint64_t length) {
    return length != 0 && existing >= length;
}

std::optional<std::string> range_for(std::uint64_t existing) {
    if (existing == 0) {
        return std::nullopt;
    }
    return "bytes=" + std::to_string(existing) + "-";
}

bool answer_restarts_part(bool asked_for_range, long status) {
    return asked_for_range && status != 206;
}

std::uint64_t overall_after_restart(std::uint64_t overall, std::uint64_t existing) {
    return overall >= existing ? overall - existing : 0;
}

std::uint64_t existing_size(const std::filesystem::path& path) {
    struct stat info {};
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
