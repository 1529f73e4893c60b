// The download's pure decisions: the length a HEAD answer gives, completeness, the Range asked for, restarts,
// the sizes counted on disk, and the extractor's arguments and error text.
#include "src/downloader/extract.h"
#include "src/downloader/resume.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quintara::downloader;

TEST(ContentLength, ReadsOnlyPlainUnsignedDecimals) {
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"1024", 1024},
        {"+1024", 1024},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {" 1024", 0},
        {"1024 ", 0},
        {"\t1024", 0},
        {"-1024", 0},
        {"++1024", 0},
        {"+", 0},
        {"10a24", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"", 0},
        {"1024\x7F", 0},
        {"1\xC3\xA9", 0},
    };
    for (const auto& [value, length] : cases) {
        EXPECT_EQ(parse_content_length(value), length) << '"' << value << '"';
    }
}

TEST(HeadLength, CountsOnlySuccessfulAnswers) {
    EXPECT_EQ(head_length(200, "100"), 100u);
    EXPECT_EQ(head_length(204, "100"), 100u);
    EXPECT_EQ(head_length(299, "100"), 100u);
    EXPECT_EQ(head_length(404, "100"), 0u);
    EXPECT_EQ(head_length(302, "100"), 0u);
    EXPECT_EQ(head_length(199, "100"), 0u);
    EXPECT_EQ(head_length(200, std::nullopt), 0u);
    EXPECT_EQ(head_length(200, "abc"), 0u);
}

TEST(PartDecisions, CompletenessRangeAndRestart) {
    EXPECT_TRUE(part_is_complete(100, 100));
    EXPECT_TRUE(part_is_complete(150, 100)) << "a longer file counts as complete";
    EXPECT_FALSE(part_is_complete(99, 100));
    EXPECT_FALSE(part_is_complete(100, 0)) << "no usable length: requested again";
    EXPECT_FALSE(part_is_complete(0, 0));

    EXPECT_EQ(range_for(0), std::nullopt);
    EXPECT_EQ(range_for(1), "bytes=1-");
    EXPECT_EQ(range_for(18446744073709551615ull), "bytes=18446744073709551615-");

    EXPECT_FALSE(answer_restarts_part(true, 206));
    EXPECT_TRUE(answer_restarts_part(true, 200));
    EXPECT_TRUE(answer_restarts_part(true, 204));
    EXPECT_FALSE(answer_restarts_part(false, 200));

    EXPECT_EQ(overall_after_restart(1000, 300), 700u);
    EXPECT_EQ(overall_after_restart(100, 300), 0u);
}

TEST(ExistingSizes, CountsFilesOnDiskByName) {
    fs::path folder = fs::temp_directory_path() / ("qh-sizes-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "a") << std::string(10, 'a');
    std::ofstream(folder / "b") << std::string(25, 'b');
    EXPECT_EQ(existing_size(folder / "a"), 10u);
    EXPECT_EQ(existing_size(folder / "missing"), 0u);
    EXPECT_EQ(sum_existing_part_sizes({"a", "b", "missing"}, folder), 35u);
    EXPECT_EQ(sum_existing_part_sizes({"a", "a"}, folder), 20u) << "a repeated name counts twice";
    EXPECT_EQ(sum_existing_part_sizes({}, folder), 0u);
    fs::remove_all(folder);
}

TEST(Extractor, ArgumentsKeepTheInstallPathAsGiven) {
    EXPECT_EQ(extractor_arguments("/games/mop/_dl_tmp/c.7z.001", "/games/mop"),
              (std::vector<std::string>{"x", "/games/mop/_dl_tmp/c.7z.001", "-o/games/mop", "-y"}));
    EXPECT_EQ(extractor_arguments("-rf/_dl_tmp/c.7z", "-rf"),
              (std::vector<std::string>{"x", "./-rf/_dl_tmp/c.7z", "-o-rf", "-y"}))
        << "an archive path is never read as a switch";
}

TEST(Utf8Lossy, ReplacesEveryBrokenSequence) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"Größe ✓ \xF0\x9F\x98\x80", "Größe ✓ \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},
        {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"end\xC3", "end\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(utf8_lossy(bytes), text) << ::testing::PrintToString(bytes);
    }
}

} // namespace
