// The client download: fetch the manifest, download its parts into "_dl_tmp" inside the install folder with
// resume and cancel, report progress, unpack the archive with the extractor sidecar, and clean up.
#pragma once

#include "shell/core/http_client.h"
#include "shell/core/result.h"
#include "src/downloader/progress.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace quintara::downloader {

// The name of the temporary folder inside the install folder.
inline constexpr const char* temporary_folder_name = "_dl_tmp";

struct DownloadOptions {
    // The folder that holds the extractor `7za`; empty: beside the running executable.
    std::filesystem::path sidecar_dir;
    // A request or transfer that receives no byte for this long fails instead of hanging.
    std::chrono::milliseconds stall_timeout{60000};
    // A transfer that trickles, bringing fewer bytes than this in the window, fails the way a stall does.
    shell::LowSpeedLimit low_speed{1024, std::chrono::milliseconds(60000)};
    // Largest chunk of a part body handed to the part file at once (also the HTTP receive buffer).
    std::size_t receive_buffer_size = 512 * 1024;
    // A manifest answer longer than this is refused as unreadable.
    std::size_t max_manifest_bytes = 16 * 1024 * 1024;
};

// Runs one download to its end. Clears `cancel_flag` first and watches it afterwards: a cancel is seen before
// each part, when a chunk arrives, and while a request or transfer waits (within about 100 ms); it is not
// seen during the extraction. Sends every event to `emit_progress`, in order, on the calling thread. Succeeds
// after "done"; fails with "cancelled" after a cancel (the last event then is "cancelled"), else with the
// error text the user sees (no event is sent for a failure). Part files stay in "_dl_tmp" after a cancel or
// failure, and a new call with the same arguments resumes from them; a part file that an answer showed to
// be wrong is removed instead, and so is every part when the extractor reports damaged archive data. Blocks
// for the whole download: call it on a worker thread, one download at a time.
shell::Result<void> download_client(const std::string& manifest_url, const std::string& install_path,
                                    const std::shared_ptr<std::atomic<bool>>& cancel_flag,
                                    const ProgressSink& emit_progress, const DownloadOptions& options = {});

} // namespace quintara::downloader
