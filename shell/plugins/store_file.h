// The files behind the key-value store: reading a store file (with the handling of a file that is not a JSON
// object) and writing one so that a crash never leaves a half-written file.
#pragma once

#include "shell/core/json.h"
#include "shell/core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct StoreFileContents {
    Json data = Json::object();
    // Where a file that was not a JSON object went: the store starts empty and the file stays there,
    // untouched.
    std::optional<std::filesystem::path> moved_aside;
};

// Reads the store file at `path`. A missing file gives an empty store. A file that is not a JSON object
// (broken JSON, another kind of value, an empty file, nesting deeper than kMaxJsonDepth) is renamed to
// "<name>.corrupt-<UTC time>" in the same folder and the store starts empty, so that it is never
// overwritten; if it cannot be renamed, the read fails. Left-over temporary files of earlier interrupted
// writes are removed. Errors carry the operating system's text. Any thread.
Result<StoreFileContents> read_store_file(const std::filesystem::path& path);

// Writes `text` to `path` with replace_file (shell/core/replace_file.h): either the old or the new contents
// are found at `path` afterwards, never a mix. Creates the folder when it is missing; a new file is readable
// by its owner only. Any thread.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text);

// The text a store document is written as. Any thread.
std::string store_text(const Json& data);

// Whether `name` can name a store file inside the data folder: relative, without "..", not a folder. On
// success the normalised name (the key under which one document is shared). Any thread.
Result<std::string> normalize_store_name(std::string_view name);

} // namespace shell
