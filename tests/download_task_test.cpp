// The download task against a loopback file server scripted per case, with a sink that records every event,
// the real extractor and real files in temporary folders.
#include "fixtures/download/archive_fixture.h"
#include "fixtures/download/scripted_server.h"
#include "src/downloader/download_task.h"
#include "test_mounts.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qh_test::read_bytes;
using qh_test::write_bytes;
using quintara::downloader::DownloadPhase;
using quintara::downloader::DownloadProgress;

// This is a function-local static, so the archive is built once and shared by every test in this
// file. Each test must treat its bytes as read-only.
const qh_test::VolumeArchive& archive() {
    static const qh_test::VolumeArchive made = qh_test::VolumeArchive::make(96 * 1024, 200);
    return made;
}

// Answers with `body` sent chunked, `status` and `headers` as given: the server then adds no length and no
// range handling of its own, the way a misbehaving server or proxy answers.
void send_chunked(httplib::Response& response, int status,
                  const std::vector<std::pair<std::string, std::string>>& headers, std::string body) {
    // The status and headers are set by hand. The chunked provider sends no Content-Length, so the
    // client cannot learn the size from this answer. An empty body therefore gives a HEAD answer
    // without a length.
    response.status = status;
    for (const auto& [name, value] : headers) {
        response.set_header(name, value);
    }
    // The body is moved into a shared_ptr because the provider lambda runs after this function has
    // returned and must own its bytes.
    auto owned = std::make_shared<std::string>(std::move(body));
    // The whole body goes out in one write followed by done(), and the offset argument is ignored.
    // A Range header is therefore never honoured unless the caller slices the body itself.
    response.set_chunked_content_provider("application/octet-stream",
                                          [owned](std::size_t, httplib::DataSink& sink) {
                                              sink.write(owned->data(), owned->size());
                                              sink.done();
                                              return true;
                                          });
}

// The first byte a "bytes=N-" Range header asks for; 0 without one.
std::uint64_t range_start(const httplib::Request& request) {
    // Requests without a Range header ask for the whole part, which starts at byte 0.
    if (!request.has_header("Range")) {
        return 0;
    }
    // std::stoull stops at the '-' after the digits. Example: "bytes=1000-" gives 1000.
    return std::stoull(request.get_header_value("Range").substr(std::string("bytes=").size()));
}

// The Range headers of the GET requests in `seen`, in order.
std::vector<std::optional<std::string>> get_ranges(const std::vector<qh_test::SeenRequest>& seen) {
    // Only GETs are kept: HEAD requests carry no range. A std::nullopt entry means that GET asked
    // for the whole part.
    std::vector<std::optional<std::string>> ranges;
    for (const auto& request : seen) {
        if (request.method == "GET") {
            ranges.push_back(request.range);
        }
    }
    return ranges;
}

// Each test gets a fresh server, a fresh temporary root and fresh options. Tests change `options`,
// `on_event` and `cancel_flag` before they call download().
class DownloadTaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // At least four volumes are needed, because tests give parts 1 and 2 their own routes and
        // still expect later parts to follow.
        ASSERT_GE(archive().volumes.size(), 4u) << "the archive is split into several volumes";
        // Every test starts with the extractor from the build folder. ExtractorFailures points
        // this elsewhere to make 7za missing.
        options.sidecar_dir = QH_BUILD_DIR;
        ASSERT_TRUE(fs::exists(options.sidecar_dir / "7za")) << "the build places 7za in " << QH_BUILD_DIR;
    }

    // Publishes a manifest for `parts` at /m.json of `on` (the fixture's server unless given).
    void publish_manifest(std::vector<std::string> parts, std::string archive_name, std::uint64_t total,
                          qh_test::ScriptedServer* on = nullptr) {
        // A case-specific server can be passed in. The manifest's baseUrl then points at that same
        // server, so its parts are also fetched from it.
        qh_test::ScriptedServer& target = on ? *on : server;
        nlohmann::json manifest = {{"totalBytes", total},
                                   {"baseUrl", target.url("/files/")},
                                   {"archive", std::move(archive_name)},
                                   {"parts", std::move(parts)}};
        target.serve("/m.json", manifest.dump());
    }

    // Serves every volume under /files/ and publishes the manifest of the whole archive. `custom` may
    // register its own route for a volume (given its index and path) and return true; the first route for a
    // path wins.
    void publish_archive(const std::function<bool(std::size_t, const std::string&)>& custom = {},
                         qh_test::ScriptedServer* on = nullptr) {
        // A route a test registers through `custom` comes before the default one. The default
        // `serve` is only added when `custom` declines.
        qh_test::ScriptedServer& target = on ? *on : server;
        for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
            const std::string path = "/files/" + part_name(i);
            if (!custom || !custom(i, path)) {
                target.serve(path, part_bytes(i));
            }
        }
        // The manifest names the first volume as the archive, lists all volumes in order and gives
        // the archive's total size.
        publish_manifest(part_names(), archive().volumes.front().first, archive().total_bytes, &target);
    }

    static std::vector<std::string> part_names() {
        std::vector<std::string> names;
        for (const auto& volume : archive().volumes) {
            names.push_back(volume.first);
        }
        return names;
    }
    // Index order here matches the order in the manifest's parts list.
    static const std::string& part_bytes(std::size_t index) { return archive().volumes[index].second; }
    static const std::string& part_name(std::size_t index) { return archive().volumes[index].first; }

    // Each call records every progress event and then forwards it to `on_event`. Tests use
    // `on_event` to set the cancel flag at a chosen point. Passing `from` downloads from a
    // case-specific server instead of the fixture's own.
    shell::Result<void> download(const qh_test::ScriptedServer* from = nullptr) {
        return quintara::downloader::download_client((from ? *from : server).url("/m.json"),
                                                     install().string(), cancel_flag,
                                                     [this](const DownloadProgress& progress) {
                                                         events.push_back(progress);
                                                         if (on_event) {
                                                             on_event(progress);
                                                         }
                                                     },
                                                     options);
    }

    // The install folder sits two levels below the root. ManifestFailuresCreateNothing can then
    // check that even its parent "games" was never created.
    fs::path install() const { return root.path() / "games" / "client"; }
    // The part files live in `_dl_tmp` inside the install folder. A finished download leaves no
    // such folder behind.
    fs::path temporary() const { return install() / "_dl_tmp"; }

    std::vector<DownloadProgress> events_of(DownloadPhase phase) const {
        std::vector<DownloadProgress> found;
        for (const auto& event : events) {
            if (event.phase == phase) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Comparing the whole install tree with the source also proves that no stray files remain. The
    // final check demands that the temporary folder was removed.
    void expect_unpacked() const {
        auto unpacked = qh_test::tree_contents(install());
        EXPECT_EQ(unpacked.size(), archive().source.size());
        EXPECT_TRUE(unpacked == archive().source) << "the unpacked files equal the source byte for byte";
        EXPECT_FALSE(fs::exists(temporary()));
    }

    // Every part file in the temporary folder holds the first bytes of its part (or all of them): nothing
    // that a later attempt would take as complete or continue holds other bytes.
    void expect_only_true_prefixes(const std::string& label) const {
        // A file whose name matches no volume fails right away. For the others, `compare(0, n,
        // bytes) == 0` checks that the first n bytes of the part equal the file. Example: a file
        // of 1000 '#' bytes against a part that starts otherwise fails.
        for (const auto& [name, bytes] : qh_test::tree_contents(temporary())) {
            std::size_t index = 0;
            while (index < archive().volumes.size() && part_name(index) != name) {
                ++index;
            }
            ASSERT_LT(index, archive().volumes.size()) << label << ": " << name << " is no part";
            EXPECT_TRUE(bytes.size() <= part_bytes(index).size() &&
                        part_bytes(index).compare(0, bytes.size(), bytes) == 0)
                << label << ": " << name << " holds " << bytes.size() << " bytes that are not its own";
        }
    }

    // Every event's byte count follows from the ones before: chunk sizes add up to what is on disk.
    void expect_consistent_events(std::uint64_t total) const {
        // Every event must carry the manifest's total and the number of parts, including events
        // from the manifest and extraction phases.
        ASSERT_FALSE(events.empty());
        for (const auto& event : events) {
            EXPECT_EQ(event.overallBytesTotal, total);
            EXPECT_EQ(event.partsTotal, archive().volumes.size());
        }
        // Field order follows the aggregate initializers used here: partIndex, partsTotal,
        // partName, overallBytesDownloaded, overallBytesTotal, phase. When done, partIndex equals
        // the part count and the name is empty.
        EXPECT_EQ(events.back(), (DownloadProgress{archive().volumes.size(), archive().volumes.size(), "",
                                                   total, total, DownloadPhase::done}));
        auto extracting = events_of(DownloadPhase::extracting);
        // Exactly one extracting event must come, with every byte counted. A second extraction or
        // a missing report fails here.
        ASSERT_EQ(extracting.size(), 1u);
        EXPECT_EQ(extracting[0], (DownloadProgress{archive().volumes.size(), archive().volumes.size(), "",
                                                   total, total, DownloadPhase::extracting}));
        EXPECT_EQ(events_of(DownloadPhase::done).size(), 1u);
    }

    qh_test::ScriptedServer server;
    qh_test::TempFolder root{"download"};
    quintara::downloader::DownloadOptions options;
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
    std::vector<DownloadProgress> events;
    std::function<void(const DownloadProgress&)> on_event;
};

TEST_F(DownloadTaskTest, AFreshDownloadUnpacksEveryFile) {
    publish_archive();
    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
    expect_consistent_events(archive().total_bytes);

    std::uint64_t previous = 0;
    std::size_t previous_index = 0;
    // Downloading events must never go back to an earlier part. Their count must grow strictly, so
    // each event reports a chunk that brought bytes.
    for (const auto& event : events_of(DownloadPhase::downloading)) {
        EXPECT_GE(event.partIndex, previous_index);
        EXPECT_EQ(event.partName, part_name(event.partIndex));
        EXPECT_GT(event.overallBytesDownloaded, previous);
        previous = event.overallBytesDownloaded;
        previous_index = event.partIndex;
    }
    // The last downloading event has counted every byte of every part.
    EXPECT_EQ(previous, archive().total_bytes);
    // With nothing on disk, each part costs exactly one HEAD and then one GET without a range.
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        auto seen = server.requests_to("/files/" + part_name(i));
        ASSERT_EQ(seen.size(), 2u) << part_name(i);
        EXPECT_EQ(seen[0].method, "HEAD");
        EXPECT_EQ(seen[1].method, "GET");
        EXPECT_EQ(seen[1].range, std::nullopt) << "a missing part is fetched whole";
    }
    auto all = server.requests();
    // Every request, the manifest included, must come from the same client port, so one connection
    // is reused throughout. "identity" keeps the server from compressing, so the bytes arrive as
    // stored.
    for (const auto& seen : all) {
        EXPECT_EQ(seen.client_port, all.front().client_port) << "one connection serves the whole download";
        EXPECT_EQ(seen.accept_encoding, "identity") << seen.method << " " << seen.path << ": bytes as stored";
    }
}

TEST_F(DownloadTaskTest, ResumeSkipsCompletePartsAndContinuesAPartialOne) {
    publish_archive();
    // Part 0 is complete on disk and part 1 holds its first 1000 bytes. `present` is what the
    // download should count before it fetches anything.
    write_bytes(temporary() / part_name(0), part_bytes(0));
    write_bytes(temporary() / part_name(1), part_bytes(1).substr(0, 1000));
    std::uint64_t present = part_bytes(0).size() + 1000;

    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
    expect_consistent_events(archive().total_bytes);

    auto first = server.requests_to("/files/" + part_name(0));
    // The HEAD length matches the file size, so part 0 is taken as complete and no GET follows.
    ASSERT_EQ(first.size(), 1u) << "a complete part gets its HEAD and nothing else";
    EXPECT_EQ(first[0].method, "HEAD");
    auto second = server.requests_to("/files/" + part_name(1));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].range, "bytes=1000-");
    // Part 2 had no file, so it is fetched whole.
    EXPECT_EQ(server.requests_to("/files/" + part_name(2))[1].range, std::nullopt);

    auto downloading = events_of(DownloadPhase::downloading);
    ASSERT_FALSE(downloading.empty());
    // The first downloading event belongs to part 1. Its count already includes part 0 and the
    // 1000 kept bytes, plus at least one new byte.
    EXPECT_EQ(downloading[0].partIndex, 1u) << "the complete part sends nothing";
    EXPECT_GT(downloading[0].overallBytesDownloaded, present);
    EXPECT_LE(downloading[0].overallBytesDownloaded, present + part_bytes(1).size() - 1000)
        << "the part's earlier bytes were counted before its first chunk";
}

TEST_F(DownloadTaskTest, AWholePartAnswerToARangeRequestRestartsThePart) {
    // Only part 1 ignores Range and answers every GET with the whole part and status 200.
    publish_archive([&](std::size_t index, const std::string& path) {
        if (index != 1) {
            return false;
        }
        server.serve_ignoring_range(path, part_bytes(1));
        return true;
    });
    // Wrong bytes in the partial file: the whole-part answer replaces them.
    write_bytes(temporary() / part_name(1), std::string(100000, '#'));
    // With 16 KiB chunks the first event after the 200 answer shows the lowered count.
    options.receive_buffer_size = 16 * 1024; // so that the first chunk shows the lowered count
    std::vector<DownloadProgress> at_part_one;
    on_event = [&](const DownloadProgress& progress) {
        if (progress.partIndex == 1 && progress.phase == DownloadPhase::downloading) {
            at_part_one.push_back(progress);
        }
    };

    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
    expect_consistent_events(archive().total_bytes);
    auto seen = server.requests_to("/files/" + part_name(1));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].range, "bytes=100000-");
    ASSERT_FALSE(at_part_one.empty());
    // Example: before the answer the count stood at part 0 size + 100000. After the whole-part
    // answer it restarts from part 0 size, so the first chunk reports at most part 0 size + 16384.
    EXPECT_LE(at_part_one.front().overallBytesDownloaded, part_bytes(0).size() + 16 * 1024)
        << "the count drops by the bytes thrown away";
    EXPECT_EQ(at_part_one.back().overallBytesDownloaded, part_bytes(0).size() + part_bytes(1).size());
}

// Whatever someone else put in place of a part or of the temporary folder is removed and fetched anew, never
// written through: the file outside the install folder stays byte for byte, whether the server answers the
// Range request of a resume with 206 or with the whole part.
TEST_F(DownloadTaskTest, ALinkInPlaceOfAPartOrTheTemporaryFolderIsNeverWrittenThrough) {
    // symlink and hard_link would write into the outside file; fifo cannot be read as a normal
    // file; linked_folder redirects the whole temporary folder outside.
    enum class Planted { symlink, hard_link, fifo, linked_folder };
    // The same bytes are served twice: /files/ honours Range, and /whole/ answers every request
    // with the complete part.
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        server.serve("/files/" + part_name(i), part_bytes(i));
        server.serve_ignoring_range("/whole/" + part_name(i), part_bytes(i));
    }
    nlohmann::json whole = {{"totalBytes", archive().total_bytes},
                            {"baseUrl", server.url("/whole/")},
                            {"archive", part_name(0)},
                            {"parts", part_names()}};
    server.serve("/whole.json", whole.dump());
    // /whole.json and /m.json differ only in which of the two route sets their baseUrl uses.
    publish_manifest(part_names(), part_name(0), archive().total_bytes);

    const fs::path outside = root.path() / "elsewhere";
    // Looks like a partial part, so that a download taking it as one asks for the rest.
    const std::string precious = part_bytes(1).substr(0, 1000);
    for (bool server_ignores_range : {false, true}) {
        for (Planted planted :
             {Planted::symlink, Planted::hard_link, Planted::fifo, Planted::linked_folder}) {
            SCOPED_TRACE(testing::Message() << "planted " << static_cast<int>(planted)
                                            << (server_ignores_range ? ", 200 answers" : ", 206 answers"));
            // Each of the eight combinations starts from an empty install folder and a fresh
            // outside file.
            fs::remove_all(install());
            fs::remove_all(outside);
            write_bytes(outside / part_name(1), precious);
            fs::create_directories(install());
            const fs::path planted_part = temporary() / part_name(1);
            switch (planted) {
            case Planted::symlink:
                fs::create_directories(temporary());
                fs::create_symlink(outside / part_name(1), planted_part);
                break;
            case Planted::hard_link:
                fs::create_directories(temporary());
                fs::create_hard_link(outside / part_name(1), planted_part);
                break;
            case Planted::fifo:
                fs::create_directories(temporary());
                ASSERT_EQ(::mkfifo(planted_part.c_str(), 0644), 0);
                break;
            case Planted::linked_folder:
                // Here the temporary folder itself is a symlink to `outside`, so the part file
                // would be reached through it.
                fs::create_directory_symlink(outside, temporary());
                break;
            }

            auto result = quintara::downloader::download_client(
                server.url(server_ignores_range ? "/whole.json" : "/m.json"), install().string(), cancel_flag,
                nullptr, options);
            ASSERT_TRUE(result) << result.error();
            expect_unpacked();
            // The outside folder must still hold exactly its one file, unchanged. Part files
            // written through a link would have added others or changed it.
            auto elsewhere = qh_test::tree_contents(outside);
            EXPECT_EQ(elsewhere.size(), 1u) << "nothing landed beside the file elsewhere";
            EXPECT_TRUE(elsewhere[part_name(1)] == precious) << "the file elsewhere is unchanged";
        }
    }
    // Across all eight runs no GET carried a range. No planted file was ever continued as a
    // partial part, and the files on disk were all fetched whole.
    for (const auto& seen : server.requests()) {
        EXPECT_EQ(seen.range, std::nullopt) << "the planted file is not taken as a partial part";
    }
}

// HEAD answers carry no length here, so the download cannot skip a complete part on size and asks
// for a range starting at the file's end.
TEST_F(DownloadTaskTest, A416ToARangeEndsWithTheWholePart) {
    // A server whose HEAD gives no length, so that a complete part is asked for a range at its end.
    const std::string& good = part_bytes(0);
    const std::string size = std::to_string(good.size());
    struct Case {
        std::string name;
        std::string on_disk;
        std::optional<std::string> content_range; // of the 416
        // The expected Range headers of the GETs for part 0, in order. std::nullopt marks a
        // whole-part GET.
        std::vector<std::optional<std::string>> gets;
    };
    const std::string longer = good + std::string(700, '#');
    // Only a 416 whose Content-Range names exactly the on-disk size ends the part with one GET.
    // Every other case (longer file, refused partial, no Content-Range, another length) falls back
    // to one whole-part GET.
    const std::vector<Case> cases = {
        {"a complete part", good, "bytes */" + size, {"bytes=" + size + "-"}},
        {"a part longer than the file",
         longer,
         "bytes */" + size,
         {"bytes=" + std::to_string(longer.size()) + "-", std::nullopt}},
        {"a partial part the server refuses",
         std::string(1000, '#'),
         "bytes */" + size,
         {"bytes=1000-", std::nullopt}},
        {"a 416 without Content-Range", good, std::nullopt, {"bytes=" + size + "-", std::nullopt}},
        {"a 416 naming another length",
         good,
         "bytes */" + std::to_string(good.size() + 10),
         {"bytes=" + size + "-", std::nullopt}},
    };
    auto run_case = [&](const Case& test) {
        // Each case gets its own server, so the request log holds only that case's requests.
        qh_test::ScriptedServer cased;
        publish_archive(
            [&](std::size_t index, const std::string& path) {
                if (index != 0) {
                    return false;
                }
                // The handler captures `test` by reference, which stays valid because the server
                // lives only for this run of run_case.
                cased.http().Get(path, [&](const httplib::Request& request, httplib::Response& response) {
                    if (request.method == "HEAD") {
                        // The HEAD answer is chunked with an empty body, so it carries no length.
                        send_chunked(response, 200, {}, "");
                    } else if (request.has_header("Range")) {
                        response.status = 416;
                        if (test.content_range) {
                            response.set_header("Content-Range", *test.content_range);
                        }
                    } else {
                        response.set_content(good, "application/octet-stream");
                    }
                });
                return true;
            },
            &cased);
        // The install folder is cleared so that the planted part 0 file is the only thing on disk.
        fs::remove_all(install());
        write_bytes(temporary() / part_name(0), test.on_disk);
        // Events are cleared so that expect_consistent_events sees only this case's run.
        events.clear();
        auto result = download(&cased);
        ASSERT_TRUE(result) << test.name << ": " << result.error();
        expect_unpacked();
        expect_consistent_events(archive().total_bytes);
        EXPECT_EQ(get_ranges(cased.requests_to("/files/" + part_name(0))), test.gets) << test.name;
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        run_case(test);
    }
}

TEST_F(DownloadTaskTest, ARepeatedPartNameFinishesOnAServerWithoutLengths) {
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        const std::string& bytes = part_bytes(i);
        server.http().Get(
            "/files/" + part_name(i), [&bytes](const httplib::Request& request, httplib::Response& response) {
                // This server sends every body chunked, so no answer carries a Content-Length.
                // Ranges it honours by hand: a 416 with the true length at or past the end, a 206
                // from the offset otherwise.
                std::uint64_t from = range_start(request);
                if (request.method == "HEAD") {
                    send_chunked(response, 200, {}, "");
                } else if (from >= bytes.size()) {
                    response.status = 416;
                    response.set_header("Content-Range", "bytes */" + std::to_string(bytes.size()));
                } else if (request.has_header("Range")) {
                    send_chunked(response, 206,
                                 {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(bytes.size() - 1) + "/" +
                                                        std::to_string(bytes.size())}},
                                 bytes.substr(from));
                } else {
                    send_chunked(response, 200, {}, bytes);
                }
            });
    }
    auto names = part_names();
    // Part 0 is listed twice, at index 0 and 1. The total grows by one part 0, so the byte counts
    // still add up.
    names.insert(names.begin() + 1, names[0]);
    publish_manifest(names, part_name(0), archive().total_bytes + part_bytes(0).size());

    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
    // The first turn fetches part 0 whole. At the second turn its file is as long as the part, so
    // the download asks for bytes=size- and the 416 completes it.
    EXPECT_EQ(get_ranges(server.requests_to("/files/" + part_name(0))),
              (std::vector<std::optional<std::string>>{
                  std::nullopt, "bytes=" + std::to_string(part_bytes(0).size()) + "-"}))
        << "at its second turn the part is asked for its end and taken as complete";
}

TEST_F(DownloadTaskTest, HeadAnswersDecideOnlyWhetherAPartIsSkipped) {
    struct Case {
        std::string name;
        int head_status;
        // "+" sends the real length with a leading plus sign. Any other value is ignored, and the
        // real length is sent as is.
        std::string head_length; // empty: the part's real length
        bool skipped;
    };
    const std::vector<Case> cases = {
        {"plus sign", 200, "+", true},
        {"exact length", 200, "", true},
        {"404 with a length", 404, "", false},
        {"500 with a length", 500, "", false},
    };
    for (const auto& test : cases) {
        qh_test::ScriptedServer cased;
        for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
            const std::string path = "/files/" + part_name(i);
            if (i == 0) {
                cased.http().Get(path, [&](const httplib::Request& request, httplib::Response& response) {
                    if (request.method == "HEAD") {
                        response.status = test.head_status;
                        std::string length = std::to_string(part_bytes(0).size());
                        response.set_header("Content-Length",
                                            test.head_length == "+" ? "+" + length : length);
                        return;
                    }
                    response.set_content(part_bytes(0), "application/octet-stream");
                });
            } else {
                cased.serve(path, part_bytes(i));
            }
        }
        nlohmann::json manifest = {{"totalBytes", archive().total_bytes},
                                   {"baseUrl", cased.url("/files/")},
                                   {"archive", part_name(0)},
                                   {"parts", part_names()}};
        cased.serve("/m.json", manifest.dump());
        fs::remove_all(install());
        // The file has the part's exact length, but only its first 100 bytes are real and the rest
        // are zeros. A part skipped on length alone therefore breaks the archive.
        write_bytes(temporary() / part_name(0),
                    part_bytes(0).substr(0, 100) + std::string(part_bytes(0).size() - 100, 0));
        auto result = quintara::downloader::download_client(cased.url("/m.json"), install().string(),
                                                            cancel_flag, nullptr, options);
        auto seen = cased.requests_to("/files/" + part_name(0));
        // When the part was skipped, only the HEAD reached the server and extraction fails on the
        // zero bytes.
        if (test.skipped) {
            ASSERT_FALSE(result) << test.name << ": the stale file was kept, so the archive is broken";
            EXPECT_EQ(seen.size(), 1u) << test.name;
        } else {
            // The range at the file's end is refused (416): the part is fetched again from its start.
            ASSERT_EQ(seen.size(), 3u) << test.name;
            EXPECT_EQ(seen[1].range, "bytes=" + std::to_string(part_bytes(0).size()) + "-") << test.name;
            EXPECT_EQ(seen[2].range, std::nullopt) << test.name;
            EXPECT_TRUE(result) << test.name << ": " << result.error();
        }
    }
}

TEST_F(DownloadTaskTest, HeadFailuresAreNotReportedTheGetDecides) {
    publish_archive([&](std::size_t index, const std::string& path) {
        // The route is registered through Get, yet it answers HEAD as well; the method check
        // inside splits the two.
        if (index == 0) { // HEAD runs into a redirect loop; GET works
            server.http().Get(path, [&, path](const httplib::Request& request, httplib::Response& response) {
                if (request.method == "HEAD") {
                    // The HEAD redirects to its own path, so following it never ends.
                    response.set_redirect(path, 302);
                    return;
                }
                response.set_content(part_bytes(0), "application/octet-stream");
            });
            return true;
        }
        if (index == 1) { // HEAD and GET answer 404
            server.http().Get(path, [](const httplib::Request&, httplib::Response& response) {
                response.status = 404;
                response.set_content("not here", "text/plain");
            });
            return true;
        }
        return false;
    });
    auto result = download();
    ASSERT_FALSE(result);
    // The error names the part whose GET failed and the HTTP status. The earlier HEAD trouble of
    // part 0 is not mentioned.
    EXPECT_EQ(result.error(), "Download fehlgeschlagen (404 Not Found): " + part_name(1));
    EXPECT_EQ(read_bytes(temporary() / part_name(0)), part_bytes(0))
        << "the GET fetched part 0 despite its HEAD";
    // The 404 answer is refused before any file is opened for part 1.
    EXPECT_FALSE(fs::exists(temporary() / part_name(1))) << "a refused answer does not create the part file";
    // No event reports part 1, since it never received bytes. The last event is part 0's final
    // chunk.
    EXPECT_EQ(events.back().phase, DownloadPhase::downloading);
    EXPECT_EQ(events.back().partIndex, 0u);
}

TEST_F(DownloadTaskTest, ABrokenBodyFailsAndTheNextAttemptContinuesIt) {
    // While `broken` is set, GET answers to part 2 promise the full length but stop after 70000
    // bytes. HEAD always answers soundly.
    std::atomic<bool> broken{true};
    const std::size_t sent = 70000;
    publish_archive([&](std::size_t index, const std::string& path) {
        if (index != 2) {
            return false;
        }
        server.http().Get(path, [&, sent](const httplib::Request& request, httplib::Response& response) {
            if (!broken || request.method == "HEAD") {
                response.set_content(part_bytes(2), "application/octet-stream");
                return;
            }
            response.set_content_provider(
                part_bytes(2).size(), "application/octet-stream",
                [&, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The provider writes everything up to `sent` in one go. At the next offset it
                    // returns false, which ends the connection before the promised length.
                    if (offset >= sent) {
                        return false;
                    }
                    sink.write(part_bytes(2).data() + offset, sent - offset);
                    return true;
                });
        });
        return true;
    });
    auto failed = download();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "error decoding response body");
    // The 70000 bytes that did arrive stay on disk and count in the last event.
    EXPECT_EQ(read_bytes(temporary() / part_name(2)), part_bytes(2).substr(0, sent));
    EXPECT_EQ(events.back().overallBytesDownloaded, part_bytes(0).size() + part_bytes(1).size() + sent);

    broken = false;
    events.clear();
    auto resumed = download();
    ASSERT_TRUE(resumed) << resumed.error();
    expect_unpacked();
    auto seen = server.requests_to("/files/" + part_name(2));
    // The next attempt continues part 2 at byte 70000.
    EXPECT_EQ(seen.back().range, "bytes=" + std::to_string(sent) + "-");
}

TEST_F(DownloadTaskTest, ServerFaultsNeverJamTheFolderForTheNextAttempt) {
    const std::size_t bad = 1;
    const std::string& good = part_bytes(bad);
    const std::uint64_t size = good.size();
    const std::string size_text = std::to_string(size);
    // These are random bytes of a different length, standing in for a newer build of the part.
    const std::string other = qh_test::random_bytes(size + 4321, 77); // another version of the part
    qh_test::ScriptedServer elsewhere;                                // a host with other bytes
    elsewhere.serve("/other", qh_test::random_bytes(size, 78));
    std::string flipped = good;
    // XOR with 0x01 changes one bit in the middle of the part, so the length stays right and only
    // extraction can catch it.
    flipped[size / 2] ^= 0x01;
    // A body that is exactly as long as the part but is labelled gzip.
    const std::string gzipped = "\x1f\x8b\x08" + qh_test::random_bytes(size - 3, 79); // as long as the part
    // Builds the expected error for an unusable answer about the bad part, with the given problem
    // text inside the parentheses.
    auto unusable = [&](const std::string& problem) {
        return "Download fehlgeschlagen: unbrauchbare Antwort des Servers für " + part_name(bad) + " (" +
               problem + ")";
    };
    // This value is never compared with real output. It selects the branch that checks the shape
    // of an extraction failure.
    const std::string extractor = "<7za>";
    const std::string range = "bytes=1000-";

    struct Case {
        std::string name;
        std::string on_disk; // the part file before the attempt
        std::function<void(std::uint64_t from, httplib::Response&)> answer;
        // An empty error means the faulty answer is caught inside the first attempt, which then
        // still ends well.
        std::string error; // empty: the faulty attempt itself ends well
        std::vector<std::optional<std::string>> gets;
    };
    const std::vector<Case> cases = {
        {"a 206 from another offset",
         good.substr(0, 1000),
         [&](std::uint64_t from, httplib::Response& response) {
             // A resume asked from byte 1000 gets a 206 whose Content-Range starts at 0. The
             // download must reject it and fetch the part whole in the same attempt.
             if (from == 0) {
                 response.set_content(good, "application/octet-stream");
                 return;
             }
             send_chunked(response, 206,
                          {{"Content-Range", "bytes 0-" + std::to_string(size - 1) + "/" + size_text}}, good);
         },
         "",
         {range, std::nullopt}},
        {"a 206 carrying the whole part",
         good.substr(0, 1000),
         [&](std::uint64_t from, httplib::Response& response) {
             // The Content-Range names the requested offset, but the body is the whole part, so
             // more bytes arrive than the range covers.
             send_chunked(response, 206,
                          {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                 std::to_string(size - 1) + "/" + size_text}},
                          good);
         },
         "",
         {range, std::nullopt}},
        {"a 206 of another version",
         good.substr(0, 1000),
         [&](std::uint64_t from, httplib::Response& response) {
             // The 206 names a total length that differs from the part's. The error reports both
             // lengths and ends the attempt.
             if (from == 0) {
                 response.set_content(other, "application/octet-stream");
                 return;
             }
             send_chunked(
                 response, 206,
                 {{"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(other.size() - 1) +
                                        "/" + std::to_string(other.size())}},
                 other.substr(from));
         },
         unusable("Länge " + std::to_string(other.size()) + " statt " + size_text),
         {range, std::nullopt}},
        {"a body without length that runs past the part",
         "",
         [&](std::uint64_t, httplib::Response& response) {
             // A chunked 200 with no length that runs 3000 bytes past the part's size ends with a
             // "more than" error.
             send_chunked(response, 200, {}, good + std::string(3000, '~'));
         },
         unusable("mehr als " + size_text + " Bytes"),
         {std::nullopt}},
        {"a body without length that ends before the part",
         "",
         [&](std::uint64_t, httplib::Response& response) {
             // It ends 5000 bytes short of the part with other content, so the first attempt fails
             // with a "less than" error.
             send_chunked(response, 200, {}, other.substr(0, size - 5000));
         },
         unusable("weniger als " + size_text + " Bytes"),
         {std::nullopt}},
        {"a gzip-encoded part",
         good.substr(0, 1000),
         [&](std::uint64_t from, httplib::Response& response) {
             send_chunked(response, from == 0 ? 200 : 206,
                          {{"Content-Encoding", "gzip"},
                           {"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                 std::to_string(size - 1) + "/" + size_text}},
                          gzipped.substr(from));
         },
         unusable("Content-Encoding gzip"),
         {range, std::nullopt}},
        {"one flipped byte",
         "",
         [&](std::uint64_t, httplib::Response& response) {
             // This answer is well formed; only the flipped byte is wrong.
             response.set_content(flipped, "application/octet-stream");
         },
         extractor,
         {std::nullopt}},
        {"a redirect to a host that serves other bytes",
         "",
         [&](std::uint64_t, httplib::Response& response) {
             // The redirect leads to another server whose bytes have the right length but the
             // wrong content.
             response.set_redirect(elsewhere.url("/other"), 302);
         },
         extractor,
         {std::nullopt}},
        {"a part file longer than the part",
         good + std::string(500, '#'),
         [&](std::uint64_t, httplib::Response& response) {
             // A file longer than the part cannot be a prefix, so the part is fetched whole
             // without a range.
             response.set_content(good, "application/octet-stream");
         },
         "",
         {std::nullopt}},
    };
    auto run_case = [&](const Case& test) {
        qh_test::ScriptedServer cased;
        // While `faulty` is set, every GET for the bad part gets the case's answer. HEAD always
        // gives the sound length, and after the flag is cleared so does GET.
        std::atomic<bool> faulty{true};
        publish_archive(
            [&](std::size_t index, const std::string& path) {
                if (index != bad) {
                    return false;
                }
                cased.http().Get(path, [&](const httplib::Request& request, httplib::Response& response) {
                    if (request.method == "HEAD" || !faulty) {
                        response.set_content(good, "application/octet-stream");
                        return;
                    }
                    // The case's answer receives the request's start offset: 0 for a whole-part
                    // GET, 1000 for the resume.
                    test.answer(range_start(request), response);
                });
                return true;
            },
            &cased);
        fs::remove_all(install());
        // An empty on_disk means the bad part has no file at all before the attempt.
        if (!test.on_disk.empty()) {
            write_bytes(temporary() / part_name(bad), test.on_disk);
        }
        events.clear();

        auto first = download(&cased);
        if (test.error.empty()) {
            ASSERT_TRUE(first) << test.name << ": " << first.error();
            expect_unpacked();
        } else if (test.error == extractor) {
            ASSERT_FALSE(first) << test.name;
            const std::string discarded =
                "Die heruntergeladenen Teile wurden verworfen; der nächste Versuch lädt sie neu herunter.";
            EXPECT_TRUE(first.error().starts_with("Entpacken fehlgeschlagen: ")) << first.error();
            EXPECT_TRUE(first.error().ends_with(discarded)) << first.error();
            // The error must be longer than the fixed prefix and suffix together, so 7za's own
            // message stands between them.
            EXPECT_GT(first.error().size(),
                      std::string("Entpacken fehlgeschlagen: ").size() + discarded.size())
                << test.name << ": 7za's own text stays";
            // After an extraction failure from bad bytes, every part file is removed, so the next
            // try downloads them all again.
            EXPECT_TRUE(qh_test::tree_contents(temporary()).empty())
                << test.name << ": every part is dropped";
        } else {
            ASSERT_FALSE(first) << test.name;
            EXPECT_EQ(first.error(), test.error) << test.name;
        }
        // After any outcome, the files left in the temporary folder must be true prefixes. This is
        // what lets the second call below finish without cleanup.
        EXPECT_EQ(get_ranges(cased.requests_to("/files/" + part_name(bad))), test.gets) << test.name;
        expect_only_true_prefixes(test.name);

        // One more call against a sound server ends with the whole client, with no step in between.
        faulty = false;
        events.clear();
        auto second = download(&cased);
        ASSERT_TRUE(second) << test.name << ": " << second.error();
        expect_unpacked();
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        run_case(test);
    }
}

TEST_F(DownloadTaskTest, AnExtractionThatRunsOutOfSpaceKeepsThePartsForTheNextTry) {
    publish_archive();
    fs::create_directories(install());
    // Room for the parts and a little more, not for the unpacked files as well.
    qh_test::TestMount small = qh_test::TestMount::tmpfs(install(), archive().total_bytes + 128 * 1024);
    // Mounting can fail in environments without the needed privileges. The test then skips with
    // the mount's reason.
    if (!small.mounted()) {
        GTEST_SKIP() << small.reason();
    }
    auto failed = download();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Entpacken fehlgeschlagen: ")) << failed.error();
    EXPECT_NE(failed.error().find("No space left on device"), std::string::npos) << failed.error();
    // Unlike a corruption failure, a full disk keeps the parts and says that the next try only
    // unpacks them again.
    EXPECT_TRUE(failed.error().ends_with(
        "\nDie heruntergeladenen Teile bleiben erhalten; der nächste Versuch entpackt sie erneut."))
        << failed.error();
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        EXPECT_EQ(read_bytes(temporary() / part_name(i)), part_bytes(i)) << part_name(i) << " is kept";
    }

    // The user makes room and tries again: nothing is downloaded again.
    std::string larger = "size=" + std::to_string(4 * archive().total_bytes + 1024 * 1024);
    // Remounting with a larger size option makes room without touching the kept parts.
    ASSERT_EQ(::mount(nullptr, install().c_str(), nullptr, MS_REMOUNT, larger.c_str()), 0);
    auto before = server.requests().size();
    events.clear();
    auto retried = download();
    ASSERT_TRUE(retried) << retried.error();
    expect_unpacked();
    auto after = server.requests();
    // After the retry, the only GET allowed is the manifest's. Each part gets at most its HEAD,
    // which finds it complete.
    for (std::size_t i = before; i < after.size(); ++i) {
        EXPECT_TRUE(after[i].method != "GET" || after[i].path == "/m.json")
            << after[i].path << ": a kept part is not fetched again";
    }
}

TEST_F(DownloadTaskTest, ACancelBetweenPartsStopsBeforeTheNextPart) {
    publish_archive();
    on_event = [&](const DownloadProgress& progress) {
        // The count equals part 0's size only at part 0's last chunk, so the cancel is set just as
        // part 0 completes.
        if (progress.phase == DownloadPhase::downloading &&
            progress.overallBytesDownloaded == part_bytes(0).size()) {
            cancel_flag->store(true); // with the last chunk of the first part
        }
    };
    auto result = download();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    // The cancelled event already names part 1 with the count of part 0 alone. The cancel is
    // noticed before part 1's file or any request for it exists.
    EXPECT_EQ(events.back(),
              (DownloadProgress{1, archive().volumes.size(), part_name(1), part_bytes(0).size(),
                                archive().total_bytes, DownloadPhase::cancelled}));
    EXPECT_EQ(events_of(DownloadPhase::cancelled).size(), 1u);
    EXPECT_EQ(read_bytes(temporary() / part_name(0)), part_bytes(0));
    EXPECT_FALSE(fs::exists(temporary() / part_name(1)));
    // Not even a HEAD was sent for part 1.
    EXPECT_TRUE(server.requests_to("/files/" + part_name(1)).empty());

    on_event = nullptr;
    events.clear();
    auto resumed = download();
    ASSERT_TRUE(resumed) << resumed.error();
    expect_unpacked();
}

TEST_F(DownloadTaskTest, ACancelDuringAPartKeepsEveryWrittenChunk) {
    // With 16 KiB chunks each part arrives in several chunks, so the cancel lands partway through
    // part 1.
    options.receive_buffer_size = 16 * 1024; // several chunks per part
    publish_archive();
    on_event = [&](const DownloadProgress& progress) {
        // This fires at the first downloading event of part 1, that is after its first chunk has
        // been written.
        if (progress.phase == DownloadPhase::downloading && progress.partIndex == 1) {
            cancel_flag->store(true); // after the first chunk of the second part
        }
    };
    auto result = download();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    const DownloadProgress& last = events.back();
    EXPECT_EQ(last.phase, DownloadPhase::cancelled);
    EXPECT_EQ(last.partIndex, 1u);
    EXPECT_EQ(last.partName, part_name(1));
    const DownloadProgress& before = events[events.size() - 2];
    // The cancelled event carries the same count as the event before it. The chunk that arrived
    // after the flag was set is neither written nor counted.
    EXPECT_EQ(last.overallBytesDownloaded, before.overallBytesDownloaded)
        << "the chunk in hand is not written";
    // Everything counted beyond part 0 must be exactly the prefix of part 1 on disk.
    std::uint64_t kept = last.overallBytesDownloaded - part_bytes(0).size();
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, part_bytes(1).size());
    EXPECT_EQ(read_bytes(temporary() / part_name(1)), part_bytes(1).substr(0, kept));

    on_event = nullptr;
    events.clear();
    auto resumed = download();
    ASSERT_TRUE(resumed) << resumed.error();
    // The next call continues part 1 at exactly the kept length.
    EXPECT_EQ(server.requests_to("/files/" + part_name(1)).back().range,
              "bytes=" + std::to_string(kept) + "-");
    expect_unpacked();
}

TEST_F(DownloadTaskTest, ACancelDuringExtractionHasNoEffect) {
    publish_archive();
    on_event = [&](const DownloadProgress& progress) {
        // The flag is set during extraction, yet extraction finishes and the last event is done.
        if (progress.phase == DownloadPhase::extracting) {
            cancel_flag->store(true);
        }
    };
    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
    EXPECT_EQ(events.back().phase, DownloadPhase::done);
    EXPECT_TRUE(cancel_flag->load()) << "the flag stays set until the next download";
}

TEST_F(DownloadTaskTest, ACancelBeforeTheStartIsCleared) {
    publish_archive();
    // A flag left set before the call does not stop the download.
    cancel_flag->store(true);
    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
}

TEST_F(DownloadTaskTest, ACancelEndsAWaitingRequest) {
    struct Case {
        std::string name;
        bool stall_manifest;
        DownloadProgress expected;
    };
    const std::vector<Case> cases = {
        {"manifest", true, DownloadProgress{0, 0, "", 0, 0, DownloadPhase::cancelled}},
        {"part", false,
         DownloadProgress{1, archive().volumes.size(), part_name(1), part_bytes(0).size(),
                          archive().total_bytes, DownloadPhase::cancelled}},
    };
    for (const auto& test : cases) {
        qh_test::ScriptedServer stalling;
        // The handler holds the request for five minutes. Only the cancel can end the wait within
        // the test's time.
        auto hold = [&stalling](const httplib::Request&, httplib::Response& response) {
            stalling.pause(std::chrono::minutes(5));
            response.set_content("late", "text/plain");
        };
        for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
            const std::string path = "/files/" + part_name(i);
            if (i == 1) {
                // The same stalling route answers part 1's HEAD as well, so the download waits at
                // part 1 before any GET.
                stalling.http().Get(path, hold);
            } else {
                stalling.serve(path, part_bytes(i));
            }
        }
        if (test.stall_manifest) {
            stalling.http().Get("/m.json", hold);
        } else {
            nlohmann::json manifest = {{"totalBytes", archive().total_bytes},
                                       {"baseUrl", stalling.url("/files/")},
                                       {"archive", part_name(0)},
                                       {"parts", part_names()}};
            stalling.serve("/m.json", manifest.dump());
        }
        events.clear();
        // The cancel comes after half a second, while the request is still waiting.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cancel_flag->store(true);
        });
        auto result = quintara::downloader::download_client(
            stalling.url("/m.json"), install().string(), cancel_flag,
            [&](const DownloadProgress& progress) { events.push_back(progress); }, options);
        // The thread is joined before the assertions, because it captures `cancel_flag` by
        // reference.
        canceller.join();
        ASSERT_FALSE(result) << test.name;
        EXPECT_EQ(result.error(), "cancelled") << test.name;
        ASSERT_FALSE(events.empty()) << test.name;
        EXPECT_EQ(events.back(), test.expected) << test.name;
        EXPECT_EQ(events_of(DownloadPhase::cancelled).size(), 1u) << test.name;
    }
}

TEST_F(DownloadTaskTest, AnEmptyPartListStillRunsTheExtractor) {
    // No parts are listed and the total is 5, so the download goes straight to extraction.
    publish_manifest({}, "client.7z.001", 5);
    auto result = download();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Entpacken fehlgeschlagen: ")) << result.error();
    EXPECT_GT(result.error().size(), std::string("Entpacken fehlgeschlagen: ").size()) << "7za's own message";
    ASSERT_EQ(events.size(), 1u);
    // The only event is extracting, with the manifest's total counted as downloaded.
    EXPECT_EQ(events[0], (DownloadProgress{0, 0, "", 5, 5, DownloadPhase::extracting}));
    // The temporary folder is created even though no part was fetched.
    EXPECT_TRUE(fs::is_directory(temporary()));
}

TEST_F(DownloadTaskTest, ARepeatedPartNameIsFetchedOnceAndSkippedAfterwards) {
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        server.serve("/files/" + part_name(i), part_bytes(i));
    }
    auto names = part_names();
    names.insert(names.begin() + 1, names[0]);
    // The total counts part 0 twice, once for each turn in the list.
    std::uint64_t total = archive().total_bytes + part_bytes(0).size();
    publish_manifest(names, part_name(0), total);

    auto result = download();
    ASSERT_TRUE(result) << result.error();
    expect_unpacked();
    auto seen = server.requests_to("/files/" + part_name(0));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "HEAD");
    EXPECT_EQ(seen[1].method, "GET");
    // The second turn sends only a HEAD, whose length matches the file written at the first turn.
    EXPECT_EQ(seen[2].method, "HEAD") << "at its second turn the part is complete";
    for (const auto& event : events_of(DownloadPhase::downloading)) {
        EXPECT_NE(event.partIndex, 1u) << "the skipped second turn sends nothing";
    }
}

TEST_F(DownloadTaskTest, ManifestFailuresCreateNothing) {
    server.http().Get("/missing.json", [](const httplib::Request&, httplib::Response& response) {
        // A 404 carrying valid JSON is still a failure: the status is checked before the body is
        // parsed.
        response.status = 404;
        response.set_content(R"({"totalBytes":0,"baseUrl":"","archive":"a","parts":[]})", "application/json");
    });
    server.serve("/html.json", "<html>error</html>");
    // A 17 MiB body of spaces ends with the same decoding error as non-JSON text.
    server.serve("/huge.json", std::string(17 * 1024 * 1024, ' '));
    server.http().Get("/loop.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop.json", 307);
    });
    server.http().Get("/slow.json", [&](const httplib::Request&, httplib::Response& response) {
        server.pause(std::chrono::minutes(5));
        response.set_content("{}", "application/json");
    });
    std::string gone_url;
    {
        qh_test::ScriptedServer gone;
        gone_url = gone.url("/m.json");
    }
    // Long enough that a loaded machine still starts the large body in time; the slow case waits this long.
    options.stall_timeout = std::chrono::milliseconds(3000);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {server.url("/missing.json"), "Manifest konnte nicht geladen werden: 404 Not Found"},
        {server.url("/html.json"), "Manifest ist kein gültiges JSON: error decoding response body"},
        {server.url("/huge.json"), "Manifest ist kein gültiges JSON: error decoding response body"},
        {server.url("/loop.json"),
         "Manifest konnte nicht geladen werden: error following redirect for url (" +
             server.url("/loop.json") + ")"},
        {server.url("/slow.json"), "Manifest konnte nicht geladen werden: error sending request for url (" +
                                       server.url("/slow.json") + ")"},
        {gone_url, "Manifest konnte nicht geladen werden: error sending request for url (" + gone_url + ")"},
        {"not a url", "Manifest konnte nicht geladen werden: builder error"},
    };
    // For each failure, neither the install folder nor its parent may exist afterwards.
    for (const auto& [url, text] : cases) {
        auto result =
            quintara::downloader::download_client(url, install().string(), cancel_flag, nullptr, options);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error(), text) << url;
        EXPECT_FALSE(fs::exists(install().parent_path())) << url << ": nothing is created";
    }
}

TEST_F(DownloadTaskTest, NamesThatAreNotPlainFileNamesAreRefusedBeforeAnythingIsCreated) {
    // Each case has either a bad part name or a bad archive name. "ok.001" stands for an
    // acceptable name.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"ok.001", "../escape"}, "ok.001"}, {{"sub/part"}, "ok.001"}, {{".."}, "ok.001"},
        {{"back\\slash"}, "ok.001"},         {{""}, "ok.001"},         {{"ok.001"}, "../../outside.7z"},
        {{"ok.001"}, "/etc/passwd"},         {{"ok.001"}, "."},
    };
    for (const auto& [parts, archive_name] : cases) {
        qh_test::ScriptedServer named;
        nlohmann::json manifest = {{"totalBytes", 1},
                                   {"baseUrl", named.url("/files/")},
                                   {"archive", archive_name},
                                   {"parts", parts}};
        named.serve("/m.json", manifest.dump());
        auto result = quintara::downloader::download_client(named.url("/m.json"), install().string(),
                                                            cancel_flag, nullptr, options);
        ASSERT_FALSE(result);
        // The expected name in the error is the first part other than "ok.001", or else the
        // archive name. Example: {"ok.001", "../escape"} reports "../escape".
        std::string bad = archive_name;
        for (const auto& part : parts) {
            if (part != "ok.001") {
                bad = part;
                break;
            }
        }
        EXPECT_EQ(result.error(), "Ungültiger Dateiname im Manifest: " + bad);
        EXPECT_FALSE(fs::exists(install().parent_path()));
        // The names are refused before any part is requested, so the manifest is the only request.
        EXPECT_EQ(named.requests().size(), 1u) << "only the manifest was requested";
    }
}

TEST_F(DownloadTaskTest, FileFailuresGiveTheSystemsText) {
    publish_archive();
    // The install folder cannot be created below a file.
    write_bytes(root.path() / "games", "a file");
    auto blocked = download();
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
    // The failure comes before any part request.
    EXPECT_TRUE(server.requests_to("/files/" + part_name(0)).empty());
    fs::remove(root.path() / "games");

    // A part file that cannot be opened for writing: a program that runs from it.
    const fs::path busy = temporary() / part_name(0);
    fs::create_directories(temporary());
    // The program is smaller than part 0, so the download takes it as a partial part and tries to
    // open it for writing.
    fs::copy_file("/usr/bin/sleep", busy);
    ASSERT_LT(fs::file_size(busy), part_bytes(0).size()) << "taken as a partial part";
    fs::permissions(busy, fs::perms::owner_exec, fs::perm_options::add);
    pid_t running = -1;
    char* const arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    // Running the copied program makes writing to it fail with "Text file busy".
    ASSERT_EQ(::posix_spawn(&running, busy.c_str(), nullptr, nullptr, arguments, environ), 0);
    auto unopenable = download();
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    ASSERT_FALSE(unopenable);
    EXPECT_EQ(unopenable.error(), "Text file busy (os error 26)");
    fs::remove(busy);

    // A part file that cannot take the bytes: a file size limit below the part's size (the signal that
    // would end the process is ignored for the test).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lowered = saved;
    lowered.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    auto full = download();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "File too large (os error 27)");
    // The first 1000 bytes written before the limit stay on disk.
    EXPECT_EQ(read_bytes(temporary() / part_name(0)), part_bytes(0).substr(0, 1000));

    // After all of them the same call still ends with the whole client.
    events.clear();
    auto resumed = download();
    ASSERT_TRUE(resumed) << resumed.error();
    expect_unpacked();
}

TEST_F(DownloadTaskTest, RedirectsAndStallsOfAPart) {
    publish_archive([&](std::size_t index, const std::string& path) {
        if (index == 0) {
            // Part 0 redirects to itself for every request, so the error names the part and the
            // looping URL.
            server.http().Get(path, [path](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(path, 302);
            });
            return true;
        }
        return false;
    });
    auto looped = download();
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error(), "Download fehlgeschlagen für " + part_name(0) +
                                  ": error following redirect for url (" +
                                  server.url("/files/" + part_name(0)) + ")");

    qh_test::ScriptedServer stalling;
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        const std::string path = "/files/" + part_name(i);
        if (i == 1) {
            stalling.http().Get(path, [&](const httplib::Request& request, httplib::Response& response) {
                if (request.method == "HEAD") {
                    response.set_content(part_bytes(1), "application/octet-stream");
                    return;
                }
                response.set_content_provider(part_bytes(1).size(), "application/octet-stream",
                                              [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                  // Part 1 sends its first 1000 bytes and then goes
                                                  // silent for five minutes.
                                                  if (offset == 0) {
                                                      sink.write(part_bytes(1).data(), 1000);
                                                      return true;
                                                  }
                                                  stalling.pause(std::chrono::minutes(5));
                                                  return false;
                                              });
            });
        } else {
            stalling.serve(path, part_bytes(i));
        }
    }
    nlohmann::json manifest = {{"totalBytes", archive().total_bytes},
                               {"baseUrl", stalling.url("/files/")},
                               {"archive", part_name(0)},
                               {"parts", part_names()}};
    stalling.serve("/m.json", manifest.dump());
    // The 2.5 s stall timeout, not the server, ends the silent body.
    options.stall_timeout = std::chrono::milliseconds(2500);
    // The install folder is cleared, because the redirect run above had already written parts.
    fs::remove_all(install());
    auto stalled = quintara::downloader::download_client(stalling.url("/m.json"), install().string(),
                                                         cancel_flag, nullptr, options);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), "error decoding response body");
    // The 1000 bytes that arrived before the stall are kept for a resume.
    EXPECT_EQ(read_bytes(temporary() / part_name(1)), part_bytes(1).substr(0, 1000));
}

// A part that trickles in ends as a stall does, long before the stall timeout; what came stays, and the next
// call continues from it.
TEST_F(DownloadTaskTest, ATricklingPartEndsLikeAStallAndIsResumedLater) {
    qh_test::ScriptedServer trickling;
    for (std::size_t i = 0; i < archive().volumes.size(); ++i) {
        const std::string path = "/files/" + part_name(i);
        if (i != 1) {
            trickling.serve(path, part_bytes(i));
            continue;
        }
        trickling.http().Get(path, [&](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(part_bytes(1).size(), "application/octet-stream",
                                          [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                  sink.write(part_bytes(1).data(), 1000);
                                                  return true;
                                              }
                                              // One byte every 20 ms: never silent for long, far below the
                                              // limit. Ends after a while (the body then breaks off) so that
                                              // a download that keeps waiting still ends the test.
                                              if (offset >= 1000 + 1500 || trickling.stopping()) {
                                                  return false;
                                              }
                                              trickling.pause(std::chrono::milliseconds(20));
                                              sink.write(part_bytes(1).data() + offset, 1);
                                              return true;
                                          });
        });
    }
    nlohmann::json manifest = {{"totalBytes", archive().total_bytes},
                               {"baseUrl", trickling.url("/files/")},
                               {"archive", part_name(0)},
                               {"parts", part_names()}};
    trickling.serve("/m.json", manifest.dump());
    // The stall timeout is five minutes, so only the low-speed setting can end this body early.
    options.stall_timeout = std::chrono::minutes(5);
    // One byte per 20 ms is about 50 bytes a second, far below the 4096 given here.
    options.low_speed = {4096, std::chrono::milliseconds(600)};
    auto trickled = quintara::downloader::download_client(trickling.url("/m.json"), install().string(),
                                                          cancel_flag, nullptr, options);
    ASSERT_FALSE(trickled);
    EXPECT_EQ(trickled.error(), "error decoding response body");
    std::string kept = read_bytes(temporary() / part_name(1));
    EXPECT_GE(kept.size(), 1000u);
    // Fewer than 2500 bytes on disk show that the download ended the transfer before the server
    // did.
    EXPECT_LT(kept.size(), 1000u + 1500) << "ended by the low-speed limit, not by the server";
    EXPECT_TRUE(kept == part_bytes(1).substr(0, kept.size())) << "every received byte stays in place";

    // The resume uses the fixture's sound server, whose parts have the same names and bytes.
    publish_archive();
    auto resumed = download();
    ASSERT_TRUE(resumed) << resumed.error();
    expect_unpacked();
    EXPECT_EQ(server.requests_to("/files/" + part_name(1)).back().range,
              "bytes=" + std::to_string(kept.size()) + "-");
}

TEST_F(DownloadTaskTest, ExtractorFailures) {
    publish_archive();
    qh_test::TempFolder empty("no-sidecar");
    // A folder without 7za makes starting the extractor fail with the system's "No such file"
    // text.
    options.sidecar_dir = empty.path();
    auto missing = download();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Entpacken fehlgeschlagen: No such file or directory (os error 2)");
    // When 7za is missing, every downloaded part stays, and the last event is extracting.
    EXPECT_EQ(events.back().phase, DownloadPhase::extracting);
    EXPECT_EQ(qh_test::tree_contents(temporary()).size(), archive().volumes.size())
        << "every part file stays";

    // A damaged part: 7za fails with its own error text; repairing the part and resuming ends well.
    options.sidecar_dir = QH_BUILD_DIR;
    std::string damaged = part_bytes(0);
    // Two bytes of part 0 are changed, keeping its length, so it passes the size check and only
    // 7za notices.
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged[40] ^= 0x5A;
    write_bytes(temporary() / part_name(0), damaged);
    auto failed = download();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Entpacken fehlgeschlagen: ")) << failed.error();
    EXPECT_TRUE(failed.error().ends_with(
        "\nDie heruntergeladenen Teile wurden verworfen; der nächste Versuch lädt sie neu herunter."))
        << failed.error();
    // An extraction that fails on bad bytes removes every part.
    EXPECT_TRUE(qh_test::tree_contents(temporary()).empty()) << "the damaged parts are dropped";

    auto before = server.requests().size();
    events.clear();
    auto resumed = download();
    ASSERT_TRUE(resumed) << resumed.error();
    expect_unpacked();
    auto after = server.requests();
    std::size_t whole_gets = 0;
    // A GET without a range, to any path other than the manifest, counts as a whole-part fetch.
    // There must be one per volume.
    for (std::size_t i = before; i < after.size(); ++i) {
        whole_gets += after[i].method == "GET" && after[i].path != "/m.json" && !after[i].range;
    }
    EXPECT_EQ(whole_gets, archive().volumes.size()) << "every part is fetched afresh";
}
} // namespace
