// Unpacking the downloaded archive with the extractor sidecar `7za`.
#pragma once

#include "shell/core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quintara::downloader {

// `bytes` as UTF-8, every invalid sequence replaced by U+FFFD. Any thread.
std::string utf8_lossy(std::string_view bytes);

// The extractor's arguments: "x", the archive, "-o" joined to the install folder, "-y". An archive path that
// would read as a switch is written as "./" followed by it. Any thread.
std::vector<std::string> extractor_arguments(const std::string& archive_path,
                                             const std::string& install_path);

// Whether the extractor's standard error reports archive data that cannot be sound (a CRC or data error, a
// headers error, a file that cannot be opened as an archive, an unexpected end) and no lack of space: then
// the downloaded parts are worth nothing and are fetched again. Any thread.
bool reports_damaged_archive(std::string_view error_output);

// Why an extraction did not end well.
struct ExtractFailure {
    enum class Kind {
        not_started, // the runner could not start the extractor
        damaged,     // the extractor ran and reported damaged archive data (reports_damaged_archive)
        other,       // the extractor ran and ended with another code than 0, or with none
    };
    Kind kind = Kind::other;
    // "Entpacken fehlgeschlagen: " followed by the runner's text, or by the extractor's standard error.
    std::string text;
};

// Runs the extractor at `program` on `archive_path` into `install_path` and waits for its end. None when it
// ends with code 0. Blocks the calling thread; any thread.
std::optional<ExtractFailure> extract_archive(const std::filesystem::path& program,
                                              const std::string& archive_path,
                                              const std::string& install_path);

} // namespace quintara::downloader
