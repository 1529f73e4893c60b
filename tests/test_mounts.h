#pragma once
// File systems that a native test mounts on one of its folders while an object lives: a tmpfs and a bind
// mount (mount(2), which needs the right to mount) and a bindfs FUSE mount of another folder (which needs
// /dev/fuse and the bindfs program). The owner unmounts it when it goes, after a failed assertion too; when
// the mount cannot be made, reason() says why, for the test to skip with.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <utility>

namespace qh_test {

class TestMount {
  public:
    // Mounts a tmpfs of `bytes` on `folder`.
    static TestMount tmpfs(const std::filesystem::path& folder, std::uintmax_t bytes) {
        return with_mount(folder, "tmpfs", "tmpfs", MS_NOSUID | MS_NODEV, "size=" + std::to_string(bytes));
    }

    // Mounts `source` on `folder` as a bind mount: the same file system, seen at a second place.
    static TestMount bind(const std::filesystem::path& source, const std::filesystem::path& folder) {
        return with_mount(folder, source.string(), nullptr, MS_BIND, "");
    }

    // Mounts `source` on `folder` through bindfs, a FUSE file system; with `other_users`, users other than
    // the mounting one may use it too (bindfs then checks their permissions as the kernel does).
    static TestMount bindfs(const std::filesystem::path& source, const std::filesystem::path& folder,
                            bool other_users = false) {
        TestMount mount;
        if (!std::filesystem::exists("/dev/fuse"))
            mount.reason_ = "/dev/fuse is missing";
        else if (std::system("command -v bindfs >/dev/null 2>&1") != 0)
            mount.reason_ = "bindfs is not installed (scripts/bootstrap installs it)";
        else if (std::system(("bindfs " + std::string(other_users ? "" : "--no-allow-other ") + "'" +
                              source.string() + "' '" + folder.string() + "' >/dev/null 2>&1 </dev/null")
                                 .c_str()) != 0)
            mount.reason_ = "bindfs cannot mount here";
        else
            mount.folder_ = folder;
        return mount;
    }

    TestMount() = default;
    ~TestMount() { unmount(); }
    TestMount(TestMount&& other) noexcept
        : folder_(std::exchange(other.folder_, {})), reason_(std::move(other.reason_)) {}
    TestMount& operator=(TestMount&& other) noexcept {
        if (this != &other) {
            unmount();
            folder_ = std::exchange(other.folder_, {});
            reason_ = std::move(other.reason_);
        }
        return *this;
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return !folder_.empty(); }
    const std::string& reason() const { return reason_; }

  private:
    static TestMount with_mount(const std::filesystem::path& folder, const std::string& source,
                                const char* type, unsigned long flags, const std::string& options) {
        TestMount mount;
        if (::mount(source.c_str(), folder.c_str(), type, flags,
                    options.empty() ? nullptr : options.c_str()) == 0)
            mount.folder_ = folder;
        else
            mount.reason_ = "this process may not mount here";
        return mount;
    }

    void unmount() {
        if (folder_.empty())
            return;
        // A FUSE mount of another user is ended by fusermount; the daemon ends with its mount.
        if (::umount2(folder_.c_str(), MNT_DETACH) != 0)
            (void)!std::system(("fusermount3 -uz '" + folder_.string() + "' >/dev/null 2>&1").c_str());
        folder_.clear();
    }

    std::filesystem::path folder_;
    std::string reason_;
};

} // namespace qh_test
