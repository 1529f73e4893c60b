// Unpacking the downloaded archive with the extractor sidecar `7za`.
#pragma once

#include "shell/core/result.h"

#include <filesystem>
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

// Runs the extractor at `program` on `archive_path` into `install_path` and waits for its end. Fails with
// "Entpacken fehlgeschlagen: " followed by the runner's text when it cannot be started, or by its standard
// error when it ends with a code other than 0 or none. Blocks the calling thread; any thread.
shell::Result<void> extract_archive(const std::filesystem::path& program, const std::string& archive_path,
                                    const std::string& install_path);

} // namespace quintara::downloader
