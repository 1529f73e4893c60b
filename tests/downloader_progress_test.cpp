// The wire form of the "download-progress" payload.
#include "src/downloader/progress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using quintara::downloader::DownloadPhase;
using quintara::downloader::DownloadProgress;
using quintara::downloader::to_wire;

// Both serializers must produce byte-identical text: keys in this fixed order, no spaces, and
// numbers written out in full up to the largest 64-bit value.
TEST(DownloadProgressWire, HasTheSixKeysInOrderWithoutWhitespace) {
    struct Case {
        DownloadProgress progress;
        std::string wire;
    };
    const std::vector<Case> cases = {
        {{3, 3, "", 3145728, 3145728, DownloadPhase::extracting},
         R"({"partIndex":3,"partsTotal":3,"partName":"","overallBytesDownloaded":3145728,)"
         R"("overallBytesTotal":3145728,"phase":"extracting"})"},
        {{0, 0, "", 5, 5, DownloadPhase::done},
         R"({"partIndex":0,"partsTotal":0,"partName":"","overallBytesDownloaded":5,"overallBytesTotal":5,)"
         R"("phase":"done"})"},
        {{1, 4, "client.7z.002", 1048576, 4194304, DownloadPhase::downloading},
         R"({"partIndex":1,"partsTotal":4,"partName":"client.7z.002","overallBytesDownloaded":1048576,)"
         R"("overallBytesTotal":4194304,"phase":"downloading"})"},
        {{2, 4, "c", 0, 18446744073709551615ull, DownloadPhase::cancelled},
         R"({"partIndex":2,"partsTotal":4,"partName":"c","overallBytesDownloaded":0,)"
         R"("overallBytesTotal":18446744073709551615,"phase":"cancelled"})"},
        {{0, 1, "q\"uote\\back\x01\n", 0, 0, DownloadPhase::downloading},
         R"({"partIndex":0,"partsTotal":1,"partName":"q\"uote\\back\u0001\n","overallBytesDownloaded":0,)"
         R"("overallBytesTotal":0,"phase":"downloading"})"},
        {{0, 1, "Größe.7z", 0, 0, DownloadPhase::downloading},
         R"({"partIndex":0,"partsTotal":1,"partName":"Größe.7z","overallBytesDownloaded":0,)"
         R"("overallBytesTotal":0,"phase":"downloading"})"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(to_wire(test.progress), test.wire);
        // The JSON value's dump() with default settings must agree with to_wire.
        EXPECT_EQ(quintara::downloader::to_json(test.progress).dump(), test.wire);
    }
}

// Each phase is written as its lower-case enumerator name, which is the text the phase key carries
// in the rows above.
TEST(DownloadProgressWire, PhasesHaveTheirNames) {
    using quintara::downloader::to_string;
    EXPECT_EQ(to_string(DownloadPhase::downloading), "downloading");
    EXPECT_EQ(to_string(DownloadPhase::extracting), "extracting");
    EXPECT_EQ(to_string(DownloadPhase::done), "done");
    EXPECT_EQ(to_string(DownloadPhase::cancelled), "cancelled");
}

// The name ends in byte 0xFF, which is not valid UTF-8. Only the text up to "bad" is checked, so
// what replaces the byte is left open. A throw from to_wire would end this test as a failure.
TEST(DownloadProgressWire, InvalidUtf8IsReplacedNotThrown) {
    DownloadProgress progress{0, 1, "bad\xFF", 0, 0, DownloadPhase::downloading};
    EXPECT_NE(to_wire(progress).find(R"("partName":"bad)"), std::string::npos);
}

} // namespace
