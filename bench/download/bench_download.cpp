// One run of the client download for the benchmark: downloads every part of the manifest into INSTALL/_dl_tmp
// with events counted by a sink, and reports the transfer time (start to the "extracting" event), the number
// of events and the peak resident memory of this process. The extractor is deliberately absent, so the run
// ends right after the transfer.
#include "src/downloader/download_task.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: qh_bench_download MANIFEST_URL INSTALL [RECEIVE_BUFFER_BYTES]\n");
        return 2;
    }
    namespace dl = quintara::downloader;
    dl::DownloadOptions options;
    options.sidecar_dir = std::filesystem::path(argv[2]) / "no-extractor-here";
    if (argc == 4) {
        options.receive_buffer_size = std::stoul(argv[3]);
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t events = 0;
    std::uint64_t bytes = 0;
    auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point transferred{};
    auto result = dl::download_client(
        argv[1], argv[2], flag,
        [&](const dl::DownloadProgress& progress) {
            ++events;
            if (progress.phase == dl::DownloadPhase::downloading) {
                bytes = progress.overallBytesDownloaded;
            } else if (progress.phase == dl::DownloadPhase::extracting) {
                transferred = std::chrono::steady_clock::now();
            }
        },
        options);
    if (transferred == std::chrono::steady_clock::time_point{}) {
        std::fprintf(stderr, "download failed before the transfer ended: %s\n",
                     result ? "(no error)" : result.error().c_str());
        return 1;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    double seconds = std::chrono::duration<double>(transferred - started).count();
    std::printf("seconds=%.3f bytes=%llu events=%llu peak_rss_kib=%ld\n", seconds,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(events),
                usage.ru_maxrss);
    return 0;
}
