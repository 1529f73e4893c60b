// The folder exchange of the update installer and its mount-point test, on real file systems: the disk of the
// temporary folder, a tmpfs and a bindfs FUSE mount that refuses the one-step exchange.
#include "shell/core/update_install.h"
#include "test_files.h"
#include "test_mounts.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qh_test::names_in;
using qh_test::read_file;
using qh_test::TestMount;
using qh_test::write_file;

class UpdateInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qh-exchange-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        mounts_.clear(); // before the folders below them go
        fs::remove_all(dir_);
    }

    // The folder `at`: on the disk of the temporary folder, or a mount of `kind` (tmpfs, bind: another folder
    // of that disk, bindfs); nullopt, with reason_ set, when the mount cannot be made.
    std::optional<fs::path> folder(const std::string& kind, const fs::path& at) {
        fs::create_directories(at);
        if (kind == "disk")
            return at;
        fs::path source = dir_ / ("source-" + std::to_string(mounts_.size()));
        fs::create_directories(source);
        TestMount mount = kind == "tmpfs"  ? TestMount::tmpfs(at, 1 << 20)
                          : kind == "bind" ? TestMount::bind(source, at)
                                           : TestMount::bindfs(source, at);
        if (!mount.mounted()) {
            reason_ = mount.reason();
            return std::nullopt;
        }
        mounts_.push_back(std::move(mount));
        return at;
    }

    fs::path dir_;
    std::vector<TestMount> mounts_;
    std::string reason_;
};

TEST_F(UpdateInstall, ExchangeFoldersPutsTheNewFolderInPlace) {
    struct Case {
        const char* name;
        const char* file_system;
        bool a_keeps_the_old_files; // exchanged in one step, or moved aside and removed
    };
    for (const Case& test : {Case{"exchanged in one step", "disk", true},
                             Case{"a file system without the exchange: two renames", "bindfs", false}}) {
        SCOPED_TRACE(test.name);
        auto root = folder(test.file_system, dir_ / test.file_system);
        if (!root)
            GTEST_SKIP() << reason_;
        const fs::path a = *root / ".hub.new.AbC123", b = *root / "hub";
        write_file(a / "launcher", "new");
        write_file(b / "launcher", "old");
        write_file(b / "clients" / "Wow.exe", "client");

        auto exchanged = shell::exchange_folders(a, b);
        ASSERT_TRUE(exchanged) << exchanged.error();
        EXPECT_EQ(read_file(b / "launcher"), "new");
        if (test.a_keeps_the_old_files) {
            EXPECT_EQ(read_file(a / "clients" / "Wow.exe"), "client");
            EXPECT_EQ(names_in(*root), (std::vector<std::string>{".hub.new.AbC123", "hub"}));
        } else {
            EXPECT_EQ(names_in(*root), std::vector<std::string>{"hub"}) << "the old files are left beside";
        }
    }
}

// Runs exchange_folders(a, b) in a child process; whether it succeeded, or nullopt when it had not ended
// after a minute (a removal that runs on) and was killed.
std::optional<bool> exchange_in_child(const fs::path& a, const fs::path& b) {
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(shell::exchange_folders(a, b) ? 0 : 1);
    int status = 0;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);;) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// On FUSE a file that is still open when it is unlinked stays as a new .fuse_hidden* file at every unlink;
// the old files are removed in one pass, and what is still open stays beside for the update installer's next
// run.
TEST_F(UpdateInstall, ExchangeFoldersByRenamesEndsWhileAnOldFileIsOpen) {
    auto root = folder("bindfs", dir_ / "bindfs");
    if (!root)
        GTEST_SKIP() << reason_;
    const fs::path a = *root / ".hub.new.AbC123", b = *root / "hub";
    write_file(a / "launcher", "new");
    write_file(b / "launcher", "old");
    write_file(b / "clients" / "mop" / "Wow.exe", "client");
    write_file(b / "install-info", "version=1.0.3\n");
    int held = ::open((b / "clients" / "mop" / "Wow.exe").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    std::optional<bool> exchanged = exchange_in_child(a, b);
    ASSERT_TRUE(exchanged.has_value()) << "the removal of the old files did not end";
    EXPECT_TRUE(*exchanged);
    EXPECT_EQ(read_file(b / "launcher"), "new");
    std::vector<std::string> beside = names_in(*root);
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_EQ(beside[1], "hub");
    EXPECT_TRUE(beside[0].starts_with(".hub.old.")) << beside[0];
    // Only what is open is left of the old files.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(*root / beside[0]))
        if (!entry.is_directory())
            left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".fuse_hidden")) << left[0];

    // Once it is closed (FUSE hears of that a moment later), a second pass removes the rest.
    ::close(held);
    bool removed = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !removed && std::chrono::steady_clock::now() < deadline;)
        if (!(removed = shell::remove_folder_once(*root / beside[0])))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(removed);
    EXPECT_EQ(names_in(*root), std::vector<std::string>{"hub"});
}

// The one-pass removal removes links, never what they point to, and leaves what lies on another file system
// or in a bind mount of this one.
TEST_F(UpdateInstall, RemoveFolderOnceKeepsWhatLinksAndMountsLeadTo) {
    const fs::path outside = dir_ / "outside", old = dir_ / "old";
    write_file(outside / "keep.txt", "keep");
    write_file(old / "a" / "b" / "file", "x");
    write_file(old / ".hidden", "x");
    fs::create_directory_symlink(outside, old / "a" / "folder-link");
    fs::create_symlink(outside / "keep.txt", old / "file-link");
    EXPECT_TRUE(shell::remove_folder_once(old));
    EXPECT_FALSE(fs::exists(fs::symlink_status(old)));
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");

    for (const char* kind : {"tmpfs", "bind"}) {
        SCOPED_TRACE(kind);
        write_file(old / "file", "x");
        if (!folder(kind, old / "mounted")) {
            std::printf("skipping the %s mount inside: %s\n", kind, reason_.c_str());
            continue;
        }
        write_file(old / "mounted" / "other.txt", "other");
        EXPECT_FALSE(shell::remove_folder_once(old));
        EXPECT_EQ(names_in(old), std::vector<std::string>{"mounted"});
        EXPECT_EQ(read_file(old / "mounted" / "other.txt"), "other");
        mounts_.clear();
        fs::remove_all(old);
    }
}

TEST_F(UpdateInstall, ExchangeFoldersThatFailsChangesNothing) {
    struct Case {
        const char* name;
        const char* file_system_of_b; // a is on the disk
        bool b_exists;
        int error;
    };
    for (const Case& test :
         {Case{"b is missing", "disk", false, ENOENT}, Case{"b is a mount point", "tmpfs", true, EBUSY}}) {
        SCOPED_TRACE(test.name);
        const fs::path root = dir_ / test.name;
        const fs::path a = root / ".hub.new.AbC123", b = root / "hub";
        write_file(a / "launcher", "new");
        if (test.b_exists) {
            if (!folder(test.file_system_of_b, b))
                GTEST_SKIP() << reason_;
            write_file(b / "launcher", "old");
        }

        auto exchanged = shell::exchange_folders(a, b);
        ASSERT_FALSE(exchanged);
        EXPECT_NE(exchanged.error().find("cannot exchange " + a.string() + " and " + b.string() + ": "),
                  std::string::npos)
            << exchanged.error();
        EXPECT_NE(exchanged.error().find("(os error " + std::to_string(test.error) + ")"), std::string::npos)
            << exchanged.error();
        EXPECT_EQ(read_file(a / "launcher"), "new");
        if (test.b_exists) {
            EXPECT_EQ(read_file(b / "launcher"), "old");
        }
        EXPECT_EQ(names_in(root).size(), test.b_exists ? 2u : 1u) << "something was left beside";
    }
}

TEST_F(UpdateInstall, IsMountPointTellsTheRootOfAMount) {
    fs::create_directories(dir_ / "plain");
    EXPECT_FALSE(shell::is_mount_point(dir_ / "plain"));
    EXPECT_FALSE(shell::is_mount_point(dir_ / "missing"));
    for (const char* kind : {"tmpfs", "bind", "bindfs"}) {
        SCOPED_TRACE(kind);
        if (!folder(kind, dir_ / kind)) {
            std::printf("skipping the %s mount: %s\n", kind, reason_.c_str());
            continue;
        }
        EXPECT_TRUE(shell::is_mount_point(dir_ / kind));
        fs::create_directories(dir_ / kind / "inside");
        EXPECT_FALSE(shell::is_mount_point(dir_ / kind / "inside"));
    }
}

} // namespace
