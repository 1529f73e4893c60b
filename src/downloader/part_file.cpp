#include "src/downloader/part_file.h"

#include "shell/core/os_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quintara::downloader {

shell::Result<PartFile> PartFile::open_for_append(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return shell::Error{shell::last_os_error_text()};
    }
    return PartFile(fd);
}

PartFile::PartFile(PartFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PartFile::~PartFile() {
    close();
}

void PartFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

shell::Result<void> PartFile::truncate() {
    if (::ftruncate(fd_, 0) != 0) {
        return shell::Error{shell::last_os_error_text()};
    }
    return {};
}

shell::Result<void> PartFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t piece = std::min(bytes.size(), max_write_size);
        ssize_t written = ::write(fd_, bytes.data(), piece);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return shell::Error{shell::last_os_error_text()};
        }
        if (written == 0) {
            return shell::Error{"failed to write whole buffer"};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace quintara::downloader
