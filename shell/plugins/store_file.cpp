/*
 * Reads and writes the JSON files behind the store. read_store_file first removes temporary files
 * of interrupted writes, then returns the parsed object, an empty store for a missing file, or an
 * empty store plus the new path after renaming an unusable file aside. Writes create the folder
 * and then go through replace_file. normalize_store_name checks names that come from the page, and
 * store_text fixes the form a document takes on disk.
 */
#include "shell/plugins/store_file.h"

#include "shell/core/os_error.h"
#include "shell/core/replace_file.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// Owns one file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// UTC time as year, month, day, 'T', hours, minutes, seconds and 'Z', 16 characters, so the
// 32-byte buffer always fits.
std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& path) {
    const std::string base = path.string() + ".corrupt-" + utc_stamp();
    std::filesystem::path target = base;
    // Two broken files moved aside within the same second would collide, so a counter is appended:
    // name.corrupt-<stamp>, then -1, -2 and so on.
    for (int n = 1; std::filesystem::exists(target); ++n)
        target = base + "-" + std::to_string(n);
    if (::rename(path.c_str(), target.c_str()) != 0)
        return Error{"the store file " + path.string() +
                     " is not valid JSON and cannot be moved aside: " + last_os_error_text()};
    return target;
}

} // namespace

std::string store_text(const Json& data) {
    // Indented by two spaces with a trailing newline; invalid UTF-8 in strings is replaced rather
    // than making the dump throw.
    return data.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<std::string> normalize_store_name(std::string_view name) {
    const Error invalid{"invalid store file name `" + std::string(name) +
                        "`: expected a relative file name inside the app's data folder"};
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return invalid;
    std::filesystem::path path(name);
    if (path.is_absolute() || name.ends_with('/'))
        return invalid;
    // Normalisation runs before the check, so "x/../y.json" becomes "y.json" and is accepted,
    // while "../y.json" keeps its ".." and "." stays ".", both refused.
    std::filesystem::path normal = path.lexically_normal();
    for (const auto& part : normal)
        if (part == ".." || part == ".")
            return invalid;
    if (normal.empty() || !normal.has_filename())
        return invalid;
    return normal.string();
}

Result<StoreFileContents> read_store_file(const std::filesystem::path& path) {
    remove_stale_temp_files(path);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // errno is read straight after open, before anything can change it; only a missing file
        // means an empty store, and any other error, such as a refused permission, is reported.
        if (errno == ENOENT)
            return StoreFileContents{};
        return Error{"failed to read the store file " + path.string() + ": " + last_os_error_text()};
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error{"failed to read the store file " + path.string() + ": " + last_os_error_text()};
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    fd.reset();
    StoreFileContents contents;
    if (auto parsed = parse_json(text); parsed && parsed->is_object()) {
        contents.data = std::move(*parsed);
        return contents;
    }
    auto moved = move_aside(path);
    if (!moved)
        return Error{moved.error()};
    contents.moved_aside = std::move(moved.value());
    return contents;
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    auto fail = [&](std::string_view what, int code) {
        return Error{"failed to save the store file " + path.string() + ": " + std::string(what) + ": " +
                     os_error_text(code)};
    };
    std::error_code created;
    std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path(), created);
    if (created)
        return fail("cannot create its folder", created.value());
    // Never in place: a store file is either its old or its new document, and its folder is the app's own.
    if (auto failed = replace_file(path, text, 0600, WhenFolderRefuses::fail))
        return fail(failed->step, failed->code);
    return {};
}

} // namespace shell
