// A part file open for appending while its body is received. Every chunk is written at once, with no buffer
// of its own. The folder of the part files is held open, and parts are opened, measured and removed inside
// it without following links: whatever someone else put in place of a part or of the folder (a link to a
// file elsewhere, a FIFO) is removed, never written through.
#pragma once

#include "shell/core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace quintara::downloader {

// The largest piece handed to one write(2), the block size of the usual copy tools. A single larger write
// lets the page cache take large folios for it; on virtual machines that hand free memory back to the host
// those are fresh to the host, and filling them was several times slower (2 GiB in aligned 512 KiB
// writes: 1.2 to 2.5 s; in 128 KiB writes: 0.3 s).
inline constexpr std::size_t max_write_size = 128 * 1024;

// Owns the file descriptor; closing happens when it goes out of scope. Use on one thread.
class PartFile {
  public:
    // Opens `path` for appending, creating it when missing (never through a link, see PartFolder::open_part).
    // Fails with the operating system's text.
    static shell::Result<PartFile> open_for_append(const std::filesystem::path& path);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    // Empties the file; later writes start at its first byte.
    shell::Result<void> truncate();

    // Writes all of `bytes`, in pieces of at most max_write_size. A write interrupted by a signal is
    // repeated; a write that takes no bytes fails with "failed to write whole buffer"; any other failure
    // gives the operating system's text.
    shell::Result<void> write_all(std::string_view bytes);

    void close();

  private:
    friend class PartFolder;
    explicit PartFile(int fd) : fd_(fd) {}
    static shell::Result<PartFile> open_at(int folder_fd, const char* name);
    int fd_ = -1;
};

// The folder that holds the part files, open as a directory. Owns its descriptor; use on one thread.
class PartFolder {
  public:
    // Opens the folder at `path`, creating it and its parents when missing. Whatever stands at `path` that is
    // not a real directory (a link, also one to a directory, or a file) is removed, never its target, and the
    // folder is made anew. Fails with the operating system's text.
    static shell::Result<PartFolder> open(const std::filesystem::path& path);

    PartFolder(PartFolder&& other) noexcept;
    PartFolder& operator=(PartFolder&& other) noexcept;
    PartFolder(const PartFolder&) = delete;
    PartFolder& operator=(const PartFolder&) = delete;
    ~PartFolder();

    // The size of part `name` when it is a regular file with a single link, else 0.
    std::uint64_t size_of(const std::string& name) const;

    // Removes whatever stands at `name` that is not a regular file with a single link: a symbolic link (the
    // link, never its target), a hard link to a file elsewhere (this name only), a FIFO, socket or device, a
    // folder with what it holds. Succeeds when nothing is there. Fails with the operating system's text.
    shell::Result<void> remove_foreign(const std::string& name) const;

    // Removes part `name` whatever it is (a link itself, never its target; a folder with what it holds).
    // Succeeds when nothing is there. Fails with the operating system's text.
    shell::Result<void> remove(const std::string& name) const;

    // Opens part `name` for appending: a regular file with a single link that is there, or a new one made
    // exclusively. Anything else (a link, a FIFO) is refused with the operating system's text, or "not a
    // regular file"; the caller removes it first with remove_foreign.
    shell::Result<PartFile> open_part(const std::string& name) const;

  private:
    PartFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace quintara::downloader
