// The folder exchange of the update installer and its mount-point test, on real file systems: the disk of the
// temporary folder, a tmpfs and a bindfs FUSE mount that refuses the one-step exchange.
#include "shell/core/update_install.h"
#include "test_files.h"
#include "test_mounts.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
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
