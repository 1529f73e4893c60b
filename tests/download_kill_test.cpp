// Interrupting a download at random points, by killing the process that runs it or by cancelling, and
// resuming each time: the result must equal the source byte for byte.
//
// The killed downloads run in a child process: this test program started again with
// QH_DOWNLOAD_CHILD_MANIFEST and QH_DOWNLOAD_CHILD_INSTALL set, which runs one download before any test and
// exits.
#include "fixtures/download/archive_fixture.h"
#include "fixtures/download/scripted_server.h"
#include "src/downloader/download_task.h"
#include "src/downloader/resume.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quintara::downloader::DownloadPhase;
using quintara::downloader::DownloadProgress;

// Both the child process and the in-process rounds use these options, so every download reads with
// the same 64 KiB buffer that the last-chunk margin below assumes. The extractor is looked up in
// the build folder, where the task tests expect 7za.
quintara::downloader::DownloadOptions download_options() {
    quintara::downloader::DownloadOptions options;
    options.sidecar_dir = QH_BUILD_DIR;
    options.receive_buffer_size = 64 * 1024;
    return options;
}

// In the child: run the download named by the environment and leave.
const bool child_ran = [] {
    // This runs during static initialization, before any test starts. In the parent test run
    // neither variable is set, so it returns false and nothing else happens.
    const char* manifest = std::getenv("QH_DOWNLOAD_CHILD_MANIFEST");
    const char* install = std::getenv("QH_DOWNLOAD_CHILD_INSTALL");
    if (manifest == nullptr || install == nullptr) {
        return false;
    }
    // Nothing ever sets this flag, so the child ends only by finishing, by failing, or by the
    // server's SIGKILL.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto result = quintara::downloader::download_client(manifest, install, flag, nullptr, download_options());
    // std::_Exit skips static destructors and atexit handlers, so the child never reaches the test
    // runner. Its exit status (0 or 1) is never expected, because the parent asserts death by
    // SIGKILL.
    std::_Exit(result ? 0 : 1);
}();

// Starts this program again as a download child.
pid_t start_child(const std::string& manifest_url, const fs::path& install) {
    // Copies the parent's whole environment and appends the two child variables, so the child sees
    // the same settings plus the download to run.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back("QH_DOWNLOAD_CHILD_MANIFEST=" + manifest_url);
    environment.push_back("QH_DOWNLOAD_CHILD_INSTALL=" + install.string());
    // The envp pointers point into the strings held by `environment`, which must stay alive until
    // posix_spawn has returned.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // /proc/self/exe names the running test binary. This is Linux-only, like the rest of the
    // process handling here.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), nullptr};
    pid_t pid = -1;
    // No arguments beyond the program name are passed. The child never gets as far as test
    // selection, because it exits inside the static initializer.
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// Waits for the child; kills it when it takes far too long. Returns its wait status.
int wait_for_child(pid_t pid) {
    // Polls with WNOHANG every 5 ms instead of blocking, so a hung child can be killed after 120
    // s. The blocking waitpid after the kill reaps it, so it does not stay as a zombie.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the download child hung";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

TEST(DownloadInterruptions, KilledOrCancelledAtRandomPointsAndResumedEndsWithTheSource) {
    // In a child process this line is never reached. Here it checks that this is the parent run.
    ASSERT_FALSE(child_ran);
    const auto archive = qh_test::VolumeArchive::make(512 * 1024, 700);
    ASSERT_GE(archive.volumes.size(), 5u);

    // The seed is random on each run but is reported through SCOPED_TRACE. Setting QH_KILL_SEED to
    // the reported value replays the same interruption points.
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("QH_KILL_SEED")) {
        seed = static_cast<unsigned>(std::stoul(fixed));
    }
    SCOPED_TRACE("QH_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);

    // The file server counts the body bytes it sends; once they pass the round's threshold it kills the
    // child, before sending more.
    qh_test::ScriptedServer server;
    // `served` counts the body bytes sent in the current kill round. `kill_after` is that round's
    // threshold, and UINT64_MAX means never. `victim` is the child to kill; exchanging it to -1
    // sends the SIGKILL at most once.
    std::atomic<std::uint64_t> served{0};
    std::atomic<std::uint64_t> kill_after{UINT64_MAX};
    std::atomic<pid_t> victim{-1};
    for (const auto& [name, bytes] : archive.volumes) {
        const std::string* content = &bytes;
        server.http().Get(
            "/files/" + name, [&, content](const httplib::Request&, httplib::Response& response) {
                response.set_content_provider(
                    content->size(), "application/octet-stream",
                    [&, content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // At most 64 KiB goes out per call, so the kill lands within one block of
                        // the threshold. Returning false aborts the response, and the threshold
                        // block is never sent.
                        std::size_t block = std::min<std::size_t>(length, 64 * 1024);
                        // Example: served 300000, block 65536, kill_after 350000. Since 365536 >
                        // 350000, the child is killed and none of this block is written.
                        if (served + block > kill_after) {
                            pid_t pid = victim.exchange(-1);
                            if (pid > 0) {
                                ::kill(pid, SIGKILL);
                            }
                            return false;
                        }
                        served += block;
                        return sink.write(content->data() + offset, block);
                    });
            });
    }
    // The manifest lists every volume in order. Its baseUrl points at the routes registered above,
    // so every body byte passes through the counting provider.
    nlohmann::json manifest = {{"totalBytes", archive.total_bytes},
                               {"baseUrl", server.url("/files/")},
                               {"archive", archive.volumes.front().first},
                               {"parts", [&] {
                                    std::vector<std::string> names;
                                    for (const auto& volume : archive.volumes) {
                                        names.push_back(volume.first);
                                    }
                                    return names;
                                }()}};
    server.serve("/m.json", manifest.dump());

    qh_test::TempFolder root("kill");
    const fs::path install = root.path() / "client";
    const fs::path temporary = install / "_dl_tmp";
    // Sums the bytes already on disk across all parts. Each round picks its interruption point
    // above this sum, so the point falls in bytes that have not been fetched yet.
    auto present = [&] {
        std::uint64_t sum = 0;
        for (const auto& volume : archive.volumes) {
            sum += quintara::downloader::existing_size(temporary / volume.first);
        }
        return sum;
    };
    auto flag = std::make_shared<std::atomic<bool>>(false);

    const int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        // `before` is measured again each round, because the previous interruption left an unknown
        // amount of each part on disk.
        std::uint64_t before = present();
        // A cancel is seen when a chunk arrives, so it must come before the last chunk (at most 64 KiB).
        const std::uint64_t last_chunk = 64 * 1024;
        // Besides keeping room for the last chunk, this makes `span` at least 1, so `random() %
        // span` below never divides by zero.
        ASSERT_GT(archive.total_bytes - before, 2 * last_chunk) << "round " << round;
        // Spread the points so that every round finds bytes left to interrupt.
        std::uint64_t span = (archive.total_bytes - before - last_chunk) / (rounds - round + 1);
        // Example: total 3600000, before 0, round 0. span = (3600000 − 0 − 65536) / 7 = 504923, so
        // the point lies within the first seventh of what remains. The growing share leaves bytes
        // for later rounds.
        std::uint64_t point = before + random() % span;
        SCOPED_TRACE("round " + std::to_string(round) + ", interrupted after " + std::to_string(point) +
                     " bytes");
        // Even rounds kill a child process mid-transfer. Odd rounds cancel a download in this
        // process through the flag.
        if (round % 2 == 0) {
            // A resumed child asks only for the missing bytes. Starting `served` at `before` keeps
            // it in the same absolute units as `point`.
            served = before;
            kill_after = point;
            pid_t pid = start_child(server.url("/m.json"), install);
            ASSERT_GT(pid, 0);
            victim = pid;
            int status = wait_for_child(pid);
            // Clearing the victim and the threshold lets the server serve freely until the next
            // kill round.
            victim = -1;
            kill_after = UINT64_MAX;
            // Death by SIGKILL shows the server's threshold ended the child. The hang path also
            // sends SIGKILL, but it has already recorded a failure.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the child was killed mid-download";
        } else {
            // The same `flag` is reused across rounds. ACancelBeforeTheStartIsCleared in the task
            // tests expects a flag left set before a call not to stop it.
            auto result = quintara::downloader::download_client(
                server.url("/m.json"), install.string(), flag,
                [&](const DownloadProgress& progress) {
                    // The flag is set once the overall count reaches the point during downloading.
                    // The download then ends with the "cancelled" error at the next chunk.
                    if (progress.phase == DownloadPhase::downloading &&
                        progress.overallBytesDownloaded >= point) {
                        flag->store(true);
                    }
                },
                download_options());
            ASSERT_FALSE(result);
            ASSERT_EQ(result.error(), "cancelled");
        }
        // Whatever is on disk is a prefix of its part.
        for (const auto& [name, bytes] : archive.volumes) {
            if (fs::exists(temporary / name)) {
                std::string partial = qh_test::read_bytes(temporary / name);
                ASSERT_LE(partial.size(), bytes.size()) << name;
                ASSERT_EQ(partial, bytes.substr(0, partial.size())) << name;
            }
        }
    }

    // The final call runs with no interruption and must finish everything that the six rounds left
    // behind.
    bool parts_checked = false;
    auto finished = quintara::downloader::download_client(
        server.url("/m.json"), install.string(), flag,
        [&](const DownloadProgress& progress) {
            // The check runs at the extracting event, because after a successful extraction the
            // temporary folder is gone and the parts can no longer be read.
            if (progress.phase == DownloadPhase::extracting) {
                for (const auto& [name, bytes] : archive.volumes) {
                    EXPECT_TRUE(qh_test::read_bytes(temporary / name) == bytes)
                        << name << " equals its source";
                }
                parts_checked = true;
            }
        },
        download_options());
    // `finished.error()` is only streamed when the assertion fails.
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_TRUE(parts_checked);
    // The unpacked tree must match the source files exactly, after six interruptions and resumes.
    EXPECT_TRUE(qh_test::tree_contents(install) == archive.source) << "the unpacked files equal the source";
}

} // namespace
