// The download's pure decisions: the length a HEAD answer gives, completeness, the Range asked for, which
// answers can be written, restarts, the sizes counted on disk, and the extractor's arguments and error text.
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

// Tests the resume logic's pure functions one assertion group at a time, with no network. Header
// parsing feeds the part decisions, and those feed the judging of a whole answer head. Each table
// test loops over input and expected pairs and streams the input into the failure message, so a
// failing row can be found. Only ExistingSizes touches the disk. The extractor tests check how
// arguments are built and how captured extractor output is classified, without running an
// extractor.
TEST(ContentLength, ReadsOnlyPlainUnsignedDecimals) {
    // Any value above the 64-bit maximum gives 0, the same as an absent length. So does any
    // character other than digits after at most one leading plus. For example,
    // 18446744073709551616 is one past the maximum and yields 0 rather than wrapping, while
    // "+1024" and "007" are still read.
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
    // The quotes in the message make leading or trailing whitespace in a failing value visible.
    for (const auto& [value, length] : cases) {
        EXPECT_EQ(parse_content_length(value), length) << '"' << value << '"';
    }
}

// Only statuses 200 through 299 pass the length through. Any other status, an absent header or an
// unparsable value gives 0, the value the part decisions below treat as having no length.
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

// A part is complete only when its size equals a known nonzero length, and damaged only when it is
// larger than a known length. A length of 0 makes both false for any size.
TEST(PartDecisions, CompletenessRangeAndRestart) {
    EXPECT_TRUE(part_is_complete(100, 100));
    EXPECT_FALSE(part_is_complete(150, 100)) << "a longer file is not the part";
    EXPECT_FALSE(part_is_complete(99, 100));
    EXPECT_FALSE(part_is_complete(100, 0)) << "no usable length: requested again";
    EXPECT_FALSE(part_is_complete(0, 0));

    EXPECT_TRUE(part_is_damaged(101, 100));
    EXPECT_FALSE(part_is_damaged(100, 100));
    EXPECT_FALSE(part_is_damaged(99, 100));
    EXPECT_FALSE(part_is_damaged(5000, 0)) << "without a length the server's answer to the Range decides";

    // An empty part sends no Range at all. Any other size n asks from zero-based offset n to the
    // end, so a one-byte part asks for everything after its first byte.
    EXPECT_EQ(range_for(0), std::nullopt);
    EXPECT_EQ(range_for(1), "bytes=1-");
    EXPECT_EQ(range_for(18446744073709551615ull), "bytes=18446744073709551615-");

    // Only a ranged request answered with something other than 206 restarts the part. An unranged
    // 200 is already the whole file from its start.
    EXPECT_FALSE(answer_restarts_part(true, 206));
    EXPECT_TRUE(answer_restarts_part(true, 200));
    EXPECT_TRUE(answer_restarts_part(true, 204));
    EXPECT_FALSE(answer_restarts_part(false, 200));

    // The overall counter drops the bytes of the restarted part and clamps at 0: 1000 - 300 = 700,
    // but 100 - 300 gives 0 rather than wrapping around.
    EXPECT_EQ(overall_after_restart(1000, 300), 700u);
    EXPECT_EQ(overall_after_restart(100, 300), 0u);
}

TEST(ContentRange, ReadsOnlyWholeSingleRanges) {
    using Range = std::optional<ContentRange>;
    // The unit is matched without regard to case, and surrounding whitespace is allowed. Otherwise
    // the range must have last >= first and last < total, a decimal or * total, no sign, no '='
    // and only one range. For example, 5-10/10 fails because byte 10 lies outside a 10-byte file.
    const std::vector<std::pair<std::string, Range>> cases = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {"bytes 1000-1999/2000", ContentRange{1000, 1999, 2000}},
        {"Bytes 5-9/*", ContentRange{5, 9, std::nullopt}},
        {"  bytes 5-9/10 ", ContentRange{5, 9, 10}},
        {"bytes 0-18446744073709551614/18446744073709551615",
         ContentRange{0, 18446744073709551614ull, 18446744073709551615ull}},
        {"bytes 9-5/10", std::nullopt},
        {"bytes 5-10/10", std::nullopt},
        {"bytes */10", std::nullopt},
        {"bytes 5-9", std::nullopt},
        {"bytes=5-9/10", std::nullopt},
        {"items 5-9/10", std::nullopt},
        {"bytes +5-9/10", std::nullopt},
        {"bytes 5-9/1x", std::nullopt},
        {"bytes 0-0/18446744073709551616", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        auto parsed = parse_content_range(value);
        // ASSERT ends the test at the first row whose presence differs, so expected is never
        // dereferenced when it is empty.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << '"' << value << '"';
        if (parsed) {
            EXPECT_EQ(parsed->first, expected->first) << value;
            EXPECT_EQ(parsed->last, expected->last) << value;
            EXPECT_EQ(parsed->total, expected->total) << value;
        }
    }
}

// Absent, empty, or identity in any case with surrounding spaces counts as unencoded. A list that
// pairs identity with another coding does not.
TEST(ContentEncoding, OnlyIdentityKeepsTheStoredBytes) {
    EXPECT_TRUE(is_identity_encoding(std::nullopt));
    EXPECT_TRUE(is_identity_encoding(""));
    EXPECT_TRUE(is_identity_encoding("identity"));
    EXPECT_TRUE(is_identity_encoding(" Identity "));
    EXPECT_FALSE(is_identity_encoding("gzip"));
    EXPECT_FALSE(is_identity_encoding("br"));
    EXPECT_FALSE(is_identity_encoding("identity, gzip"));
}

// Each head gives the status, the Range sent, the part's size on disk and the HEAD length, then
// Content-Range, Content-Length and Content-Encoding. Each row then gives the expected problem
// text (empty when the answer may be written), whether the part restarts, and the size the file
// must reach.
TEST(PartAnswers, OnlyAnswersThatContinueThePartAreWritten) {
    struct Case {
        std::string name;
        PartAnswerHead head;
        std::string problem;
        bool restarts;
        std::optional<std::uint64_t> final_size;
    };
    const std::optional<std::string> none;
    const std::optional<std::string> range = "bytes=1000-";
    // The final size is the length the answer and the HEAD agree on. The 206 without a HEAD length
    // still takes 5000 from its Content-Range total, while a 200 with no length anywhere has none.
    const std::vector<Case> cases = {
        // valid
        {"206 continuing the part",
         {206, range, 1000, 5000, "bytes 1000-4999/5000", "4000", none},
         "",
         false,
         5000},
        {"206 of unknown total", {206, range, 1000, 5000, "bytes 1000-4999/*", none, none}, "", false, 5000},
        {"206 without HEAD length",
         {206, range, 1000, 0, "bytes 1000-4999/5000", none, "identity"},
         "",
         false,
         5000},
        {"200 to a Range", {200, range, 1000, 5000, none, "5000", none}, "", true, 5000},
        {"200 without any length", {200, range, 1000, 0, none, none, none}, "", true, std::nullopt},
        {"200 whole", {200, none, 0, 0, none, "5000", none}, "", false, 5000},
        {"206 to a whole request", {206, none, 0, 5000, "bytes 0-4999/5000", none, none}, "", false, 5000},
        // invalid
        {"206 from another offset",
         {206, range, 1000, 5000, "bytes 0-4999/5000", none, none},
         "Beginn bei Byte 0 statt 1000",
         false,
         std::nullopt},
        {"206 of another version",
         {206, range, 1000, 5000, "bytes 1000-5999/6000", none, none},
         "Länge 6000 statt 5000",
         false,
         std::nullopt},
        {"206 short of the end",
         {206, range, 1000, 5000, "bytes 1000-2999/5000", none, none},
         "Ende bei Byte 2999 statt 4999",
         false,
         std::nullopt},
        {"206 without Content-Range",
         {206, range, 1000, 5000, none, "4000", none},
         "Content-Range fehlt oder ist unlesbar",
         false,
         std::nullopt},
        {"206 with several ranges",
         {206, range, 1000, 5000, "bytes 1000-1999,3000-4999/5000", none, none},
         "Content-Range fehlt oder ist unlesbar",
         false,
         std::nullopt},
        {"200 of another length",
         {200, none, 0, 5000, none, "5001", none},
         "Länge 5001 statt 5000",
         false,
         std::nullopt},
        // hostile: encoded bodies would be stored as received
        {"gzip 206",
         {206, range, 1000, 5000, "bytes 1000-4999/5000", none, "gzip"},
         "Content-Encoding gzip",
         false,
         std::nullopt},
        {"br 200", {200, none, 0, 5000, none, "5000", " br "}, "Content-Encoding br", false, std::nullopt},
    };
    for (const auto& test : cases) {
        PartAnswerPlan plan = judge_part_answer(test.head);
        // Problem texts are compared exactly, so the wording of each rejection, including the
        // numbers it quotes, is part of what is tested.
        EXPECT_EQ(plan.problem, test.problem) << test.name;
        // restarts and final_size only matter for an accepted answer, so rejected rows leave them
        // unchecked.
        if (test.problem.empty()) {
            EXPECT_EQ(plan.restarts, test.restarts) << test.name;
            EXPECT_EQ(plan.final_size, test.final_size) << test.name;
        }
    }
}

TEST(PartAnswers, A416IsCompleteOnlyWhenItsLengthIsTheFilesSize) {
    EXPECT_TRUE(refused_range_means_complete(5000, 0, "bytes */5000"));
    EXPECT_TRUE(refused_range_means_complete(5000, 5000, "Bytes */5000"));
    EXPECT_FALSE(refused_range_means_complete(5000, 0, "bytes */4000")) << "a longer file";
    EXPECT_FALSE(refused_range_means_complete(1000, 0, "bytes */5000"));
    EXPECT_FALSE(refused_range_means_complete(5000, 6000, "bytes */5000")) << "the HEAD said otherwise";
    EXPECT_FALSE(refused_range_means_complete(5000, 0, std::nullopt));
    EXPECT_FALSE(refused_range_means_complete(5000, 0, "bytes 5000-4999/5000"));
    EXPECT_FALSE(refused_range_means_complete(5000, 0, "bytes */5000x"));
}

TEST(ExistingSizes, CountsFilesOnDiskByName) {
    // The process id keeps concurrent runs apart, and removing the folder first clears what an
    // interrupted run left behind.
    fs::path folder = fs::temp_directory_path() / ("qh-sizes-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Each ofstream is a temporary, so the file is written and closed at the end of the statement,
    // before its size is read.
    std::ofstream(folder / "a") << std::string(10, 'a');
    std::ofstream(folder / "b") << std::string(25, 'b');
    EXPECT_EQ(existing_size(folder / "a"), 10u);
    EXPECT_EQ(existing_size(folder / "missing"), 0u);
    // Names are joined to the folder, and a missing one counts as 0, so 10 + 25 + 0 = 35.
    EXPECT_EQ(sum_existing_part_sizes({"a", "b", "missing"}, folder), 35u);
    EXPECT_EQ(sum_existing_part_sizes({"a", "a"}, folder), 20u) << "a repeated name counts twice";
    EXPECT_EQ(sum_existing_part_sizes({}, folder), 0u);
    fs::remove_all(folder);
}

// The output folder is glued to -o, so it passes unchanged even when it starts with a dash. A bare
// archive path starting with a dash gets ./ in front.
TEST(Extractor, ArgumentsKeepTheInstallPathAsGiven) {
    EXPECT_EQ(extractor_arguments("/games/mop/_dl_tmp/c.7z.001", "/games/mop"),
              (std::vector<std::string>{"x", "/games/mop/_dl_tmp/c.7z.001", "-o/games/mop", "-y"}));
    EXPECT_EQ(extractor_arguments("-rf/_dl_tmp/c.7z", "-rf"),
              (std::vector<std::string>{"x", "./-rf/_dl_tmp/c.7z", "-o-rf", "-y"}))
        << "an archive path is never read as a switch";
}

// Checksum, data and header errors, and an archive that cannot be opened or ends early, count as
// damage. Output with a System ERROR counts as another fault even when a CRC failure comes first,
// and so do a missing file and empty output.
TEST(Extractor, DamagedArchiveDataIsToldApartFromOtherFaults) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ERROR: CRC Failed : Data/common.MPQ\n", true},
        {"ERROR: Data Error : Wow.exe\n", true},
        {"ERROR: c.7z.001\nc.7z\nOpen ERROR: Cannot open the file as [7z] archive\n\nERRORS:\nHeaders "
         "Error\n",
         true},
        {"ERROR: c.7z.001\nCan not open the file as archive\n", true},
        {"ERRORS:\nUnexpected end of archive\n", true},
        {"ERROR: c.7z.001\nIs not archive\n", true},
        {"\nSystem ERROR:\nerrno=28 : No space left on device\n", false},
        {"ERROR: CRC Failed : Wow.exe\nSystem ERROR:\nerrno=28 : No space left on device\n", false},
        {"System ERROR:\nerrno=122 : Disk quota exceeded\n", false},
        {"ERROR: errno=2 : No such file or directory\nnothere\n", false},
        {"System ERROR:\nerrno=13 : Permission denied\n", false},
        {"", false},
    };
    for (const auto& [output, damaged] : cases) {
        EXPECT_EQ(reports_damaged_archive(output), damaged) << output;
    }
}

// Valid multi-byte text passes unchanged. The expected outputs show that a cut-off sequence gets
// one replacement, but when a sequence already breaks at its second byte, each byte gets its own.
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
        // PrintToString shows the input bytes escaped, since a failing input is not valid text to
        // print.
        EXPECT_EQ(utf8_lossy(bytes), text) << ::testing::PrintToString(bytes);
    }
}

} // namespace
