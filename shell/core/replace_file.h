// Replacing a file's whole content so that a failure or a crash never leaves it half written: the new text
// goes to a temporary file beside it, is flushed to disk and renamed over the file. Where the folder lets no
// new file take the file's place, or a new file would not keep the file's owner or hard links, the file can
// instead be written in place, with room for its new length reserved first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace shell {

// Why a file could not be replaced: the step that failed and the operating system's error code.
struct ReplaceFileError {
    std::string_view
        step; // "cannot write", "cannot create a temporary file", "cannot flush", "cannot replace it"
    int code;
};

// What replace_file does with an existing regular file when its folder refuses the temporary file: its
// creation, its owner, permission bits or rename fail with EACCES, EPERM, EROFS or EBUSY (a folder that is
// not writable, a sticky folder with another user's file, a file that is a mount point).
enum class WhenFolderRefuses {
    fail,           // answer the refusal; the file keeps its bytes
    write_in_place, // write the file itself: room for its new length is reserved before a byte of it changes
                    // (without changing its length), so that a full disk or a size limit leaves the old text;
                    // only a crash during the write can leave a mix of old and new bytes. A file of another
                    // owner than the process's user, or with more than one hard link, is always written in
                    // place, since a new file in its place would belong to this user or lose the links.
};

// Gives `path` the content `text`, in its existing folder: writes a new temporary file there (named
// temp_file_prefix(path) + six characters), flushes it, renames it over `path` and flushes the folder. Either
// the old or the new content is found at `path` afterwards, never a part; on failure the temporary file is
// removed again and `path` keeps its bytes (a write in place, see WhenFolderRefuses, keeps them on a failure
// but not on a crash).
// - A symbolic link at `path` stays: the file at the end of its chain is replaced.
// - An existing file keeps its permission bits (and its group where the process may give it), and one that
//   cannot be opened for writing is refused (as a write in place would be), as is one that is no regular file
//   (a FIFO, a device or a socket: EACCES, at once; a folder: EISDIR). A new file gets `new_file_mode` less
//   the umask.
// - `when_folder_refuses` says what happens when the folder lets no temporary file take the file's place.
// Any thread.
std::optional<ReplaceFileError> replace_file(const std::filesystem::path& path, std::string_view text,
                                             mode_t new_file_mode, WhenFolderRefuses when_folder_refuses);

// The start of the names of the temporary files that replace_file uses for `path` (".<name>.tmp-"). Any
// thread.
std::string temp_file_prefix(const std::filesystem::path& path);

// Removes the temporary files that replace_file left for `path` when it was ended before it could remove
// them (a kill, a power cut): the entries named temp_file_prefix(...) + anything beside the file that a
// write to `path` changes (its links followed). Folders and what cannot be removed are left. Call it where
// no other replace_file of the same file can be running. Any thread.
void remove_stale_temp_files(const std::filesystem::path& path);

// Test seam: when set, a write in place calls it once the room for the new text is reserved and before the
// first byte of the file changes.
inline void (*after_in_place_reservation_for_tests)() = nullptr;

} // namespace shell
