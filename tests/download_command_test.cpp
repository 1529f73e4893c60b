// The download_client command through the launcher's own dispatch: a real application with the managed
// download state, a loopback file server whose second part stalls until the test lets it go, the real
// extractor and real files.
#include "fixtures/download/archive_fixture.h"
#include "fixtures/download/scripted_server.h"
#include "plugin_harness.h"
#include "src/downloader/download_state.h"
#include "src/lib.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;

const qh_test::VolumeArchive& archive() {
    static const qh_test::VolumeArchive made = qh_test::VolumeArchive::make(16 * 1024, 64);
    return made;
}

// Serves every volume; the second one sends its first half, then holds the rest back until `gate` opens.
// Range requests are answered from their offset.
void publish_gated_archive(qh_test::ScriptedServer& server, const std::shared_ptr<std::atomic<bool>>& gate,
                           std::size_t held_at) {
    const auto& volumes = archive().volumes;
    nlohmann::json parts = nlohmann::json::array();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        parts.push_back(volumes[i].first);
        const std::string path = "/files/" + volumes[i].first;
        if (i != 1) {
            server.serve(path, volumes[i].second);
            continue;
        }
        auto body = std::make_shared<std::string>(volumes[i].second);
        server.http().Get(
            path, [&server, gate, body, held_at](const httplib::Request&, httplib::Response& response) {
                response.set_content_provider(
                    body->size(), "application/octet-stream",
                    [&server, gate, body, held_at](std::size_t offset, std::size_t length,
                                                   httplib::DataSink& sink) {
                        if (offset >= held_at && !gate->load() && !server.stopping()) {
                            server.pause(std::chrono::milliseconds(5));
                            return true;
                        }
                        std::size_t end = offset < held_at && !gate->load() ? held_at : offset + length;
                        sink.write(body->data() + offset, std::min(end, offset + length) - offset);
                        return true;
                    });
            });
    }
    nlohmann::json manifest = {{"totalBytes", archive().total_bytes},
                               {"baseUrl", server.url("/files/")},
                               {"archive", volumes.front().first},
                               {"parts", parts}};
    server.serve("/m.json", manifest.dump());
}

TEST(DownloadCommand, ASecondCallWhileOneRunsIsRefusedAndTouchesNothing) {
    ASSERT_GE(archive().volumes.size(), 3u) << "the archive is split into several volumes";
    ASSERT_TRUE(fs::exists(fs::path(QH_BUILD_DIR) / "7za")) << "the command looks for 7za beside the test";

    qh_test::ScriptedServer server;
    auto gate = std::make_shared<std::atomic<bool>>(false);
    const std::size_t held_at = archive().volumes[1].second.size() / 2;
    publish_gated_archive(server, gate, held_at);

    qh_test::TempFolder root("download-command");
    const fs::path install = root.path() / "client";
    const fs::path temporary = install / "_dl_tmp";
    const fs::path other = root.path() / "other";
    auto args = [&](const fs::path& folder) {
        return shell::Json{{"manifestUrl", server.url("/m.json")}, {"installPath", folder.string()}};
    };

    qh_test::Harness harness({}, {}, &quintara::dispatch_command);
    ASSERT_TRUE(harness.app().state().manage(std::make_shared<quintara::DownloadState>()));

    auto first = harness.send("download_client", args(install));
    const fs::path held_part = temporary / archive().volumes[1].first;
    ASSERT_TRUE(qh_test::run_loop_until([&] {
        std::error_code error;
        return fs::file_size(held_part, error) == held_at && !error;
    })) << "the first download reaches the held-back half of the second part";
    const auto written = qh_test::tree_contents(install);
    ASSERT_EQ(written.size(), 2u);

    // Into the same folder and into another one: refused at once, nothing written or created.
    for (const auto& folder : {install, other}) {
        auto second = harness.call("download_client", args(folder), "main", std::chrono::seconds(10));
        EXPECT_FALSE(second.ok) << folder;
        EXPECT_EQ(second.value, shell::Json("Ein Download läuft bereits.")) << folder;
    }
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(qh_test::tree_contents(install), written) << "the first download's files are byte-exact";
    EXPECT_FALSE(first.get().has_value()) << "the first download goes on";

    // The cancel still reaches the running download, and it keeps what it wrote.
    EXPECT_TRUE(harness.call("cancel_download").ok);
    ASSERT_TRUE(qh_test::run_loop_until([&] { return first.get().has_value(); }));
    EXPECT_FALSE(first.get()->ok);
    EXPECT_EQ(first.get()->value, shell::Json("cancelled"));
    EXPECT_EQ(qh_test::tree_contents(install), written);

    // Once it has ended, a new call runs: it resumes the held part and unpacks the client.
    gate->store(true);
    auto resumed = harness.call("download_client", args(install));
    ASSERT_TRUE(resumed.ok) << resumed.value.dump();
    EXPECT_EQ(server.requests_to("/files/" + archive().volumes[1].first).back().range,
              "bytes=" + std::to_string(held_at) + "-");
    EXPECT_TRUE(qh_test::tree_contents(install) == archive().source);
    EXPECT_FALSE(fs::exists(temporary));
}

} // namespace
