// A part file open for appending while its body is received. Every chunk is written at once, with no buffer
// of its own.
#pragma once

#include "shell/core/result.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quintara::downloader {

// The largest piece handed to one write(2), the block size of the usual copy tools. A single larger write
// lets the page cache take large folios for it; on virtual machines that hand free memory back to the host
// those are fresh to the host, and filling them was several times slower (2 GiB in aligned 512 KiB
// writes: 1.2 to 2.5 s; in 128 KiB writes: 0.3 s).
inline constexpr std::size_t max_write_size = 128 * 1024;

// Owns the file descriptor; closing happens when it goes out of scope. Use on one thread.
class PartFile {
  public:
    // Opens `path` for appending, creating it when missing. Fails with the operating system's text.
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
    explicit PartFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace quintara::downloader
