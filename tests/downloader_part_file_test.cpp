// The part file: chunks of any size are appended whole and in order, also when one chunk takes several
// writes, and a write that fails part-way through a chunk ends with the system's text. The folder of the
// parts: links, FIFOs and other things in a part's or the folder's place are removed, never written through.
#include "src/downloader/part_file.h"
#include "test_files.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quintara::downloader;

class PartFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("qh-part-file-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // `size` bytes whose values depend on `seed` and the position, so that a piece out of place shows.
    static std::string pattern(std::size_t size, int seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 7) % 251);
        }
        return bytes;
    }

    fs::path folder;
};

TEST_F(PartFileTest, AppendsChunksOfEverySizeWholeAndInOrder) {
    const fs::path path = folder / "client.7z.001";
    qh_test::write_file(path, "bytes already there");
    std::string expected = "bytes already there";

    auto opened = PartFile::open_for_append(path);
    ASSERT_TRUE(opened) << opened.error();
    PartFile file = std::move(opened).value();
    const std::vector<std::size_t> sizes = {
        0, 1, max_write_size - 1, max_write_size, max_write_size + 1, 3 * max_write_size + 7, 16384, 0,
    };
    int seed = 0;
    for (std::size_t size : sizes) {
        std::string chunk = pattern(size, ++seed);
        auto written = file.write_all(chunk);
        ASSERT_TRUE(written) << written.error();
        expected += chunk;
        ASSERT_EQ(fs::file_size(path), expected.size()) << "after a chunk of " << size << " bytes";
    }
    file.close();
    EXPECT_TRUE(qh_test::read_file(path) == expected) << "every byte in its place";
}

TEST_F(PartFileTest, AWriteThatFailsPartWayThroughAChunkGivesTheSystemsText) {
    const fs::path path = folder / "client.7z.002";
    auto opened = PartFile::open_for_append(path);
    ASSERT_TRUE(opened) << opened.error();
    PartFile file = std::move(opened).value();

    // A file size limit inside the chunk's second write: that write takes part of its piece, the next one
    // fails with EFBIG (the signal that would end the process is ignored for the test).
    const rlim_t limit = max_write_size + 10;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lowered = saved;
    lowered.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    auto written = file.write_all(pattern(3 * max_write_size, 1));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    EXPECT_EQ(fs::file_size(path), limit) << "what the system took stays, so a resume continues from there";
}

// What stands in a part's place decides what happens to it: a regular file of one link is the part; anything
// else is removed by its own name (a link, never its target) and the part is made anew, exclusively.
TEST_F(PartFileTest, ThingsInAPartsPlaceAreRemovedNeverTheirTargets) {
    const fs::path outside = folder / "elsewhere.bin";
    const fs::path parts = folder / "_dl_tmp";
    enum class Outcome { kept, removed };
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> plant;
        Outcome outcome;
        std::uint64_t size; // size_of before remove_foreign
    };
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}, Outcome::kept, 0},
        {"a partial part", [](const fs::path& at) { qh_test::write_file(at, "12345"); }, Outcome::kept, 5},
        {"a link to a file", [&](const fs::path& at) { fs::create_symlink(outside, at); }, Outcome::removed,
         0},
        {"a dangling link", [&](const fs::path& at) { fs::create_symlink(folder / "none", at); },
         Outcome::removed, 0},
        {"a link to a folder", [&](const fs::path& at) { fs::create_directory_symlink(folder, at); },
         Outcome::removed, 0},
        {"a hard link", [&](const fs::path& at) { fs::create_hard_link(outside, at); }, Outcome::removed, 0},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, Outcome::removed, 0},
        {"an empty folder", [](const fs::path& at) { fs::create_directory(at); }, Outcome::removed, 0},
        {"a folder with a file", [](const fs::path& at) { qh_test::write_file(at / "inner", "x"); },
         Outcome::removed, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        fs::remove_all(parts);
        qh_test::write_file(outside, "not the launcher's");
        auto opened_folder = PartFolder::open(parts);
        ASSERT_TRUE(opened_folder) << opened_folder.error();
        PartFolder part_folder = std::move(opened_folder).value();
        const fs::path at = parts / "client.7z.002";
        test.plant(at);

        EXPECT_EQ(part_folder.size_of("client.7z.002"), test.size);
        auto removed = part_folder.remove_foreign("client.7z.002");
        ASSERT_TRUE(removed) << removed.error();
        if (test.outcome == Outcome::kept) {
            auto opened = part_folder.open_part("client.7z.002");
            ASSERT_TRUE(opened) << opened.error();
            ASSERT_TRUE(std::move(opened).value().write_all("678"));
            EXPECT_EQ(qh_test::read_file(at), test.size == 0 ? "678" : "12345678");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
            auto opened = part_folder.open_part("client.7z.002");
            ASSERT_TRUE(opened) << opened.error();
            ASSERT_TRUE(std::move(opened).value().write_all("678"));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
            EXPECT_EQ(qh_test::read_file(at), "678");
        }
        EXPECT_EQ(qh_test::read_file(outside), "not the launcher's");
        EXPECT_TRUE(fs::exists(folder)) << "a link's target folder stays";
    }
}

TEST_F(PartFileTest, OpeningAPartNeverWritesThroughWhatStandsInItsPlace) {
    const fs::path outside = folder / "elsewhere.bin";
    qh_test::write_file(outside, "not the launcher's");
    auto opened_folder = PartFolder::open(folder / "_dl_tmp");
    ASSERT_TRUE(opened_folder) << opened_folder.error();
    PartFolder part_folder = std::move(opened_folder).value();

    fs::create_symlink(outside, folder / "_dl_tmp" / "linked");
    auto linked = part_folder.open_part("linked");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), "Too many levels of symbolic links (os error 40)");
    auto linked_by_path = PartFile::open_for_append(folder / "_dl_tmp" / "linked");
    ASSERT_FALSE(linked_by_path);

    fs::create_hard_link(outside, folder / "_dl_tmp" / "shared");
    auto shared = part_folder.open_part("shared");
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error(), "Teildatei ist keine reguläre Datei: shared");

    ASSERT_EQ(::mkfifo((folder / "_dl_tmp" / "fifo").c_str(), 0644), 0);
    auto fifo = part_folder.open_part("fifo");
    ASSERT_FALSE(fifo) << "refused at once, not blocked until a reader comes";
    EXPECT_EQ(qh_test::read_file(outside), "not the launcher's");
}

// The folder of the parts is a real directory: a link or a file in its place is removed, never its target,
// and parts then land in the new folder.
TEST_F(PartFileTest, AFolderOfPartsThatIsNotARealDirectoryIsMadeAnew) {
    const fs::path elsewhere = folder / "elsewhere";
    const fs::path parts = folder / "install" / "_dl_tmp";
    for (int planted = 0; planted < 3; ++planted) {
        SCOPED_TRACE(planted);
        fs::remove_all(folder / "install");
        fs::remove_all(elsewhere);
        qh_test::write_file(elsewhere / "client.7z.001", "not the launcher's");
        fs::create_directories(parts.parent_path());
        if (planted == 0) {
            fs::create_directory_symlink(elsewhere, parts);
        } else if (planted == 1) {
            fs::create_symlink(folder / "nowhere", parts);
        } else {
            qh_test::write_file(parts, "a file");
        }
        auto opened_folder = PartFolder::open(parts);
        ASSERT_TRUE(opened_folder) << opened_folder.error();
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(parts)));
        EXPECT_EQ(opened_folder.value().size_of("client.7z.001"), 0u);
        auto part = opened_folder.value().open_part("client.7z.001");
        ASSERT_TRUE(part) << part.error();
        ASSERT_TRUE(std::move(part).value().write_all("new"));
        EXPECT_EQ(qh_test::read_file(parts / "client.7z.001"), "new");
        EXPECT_EQ(qh_test::read_file(elsewhere / "client.7z.001"), "not the launcher's");
    }
}

} // namespace
