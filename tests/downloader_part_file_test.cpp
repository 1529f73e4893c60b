// The part file: chunks of any size are appended whole and in order, also when one chunk takes several
// writes, and a write that fails part-way through a chunk ends with the system's text.
#include "src/downloader/part_file.h"
#include "test_files.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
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

} // namespace
