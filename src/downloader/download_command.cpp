#include "src/downloader/download_command.h"

#include "shell/core/app.h"
#include "src/downloader/download_state.h"
#if __has_include("src/downloader/download_task.h")
#include "src/downloader/download_task.h"
#include "src/downloader/progress.h"
#define QH_HAVE_DOWNLOAD 1
#endif

namespace quintara::downloader {

void run_download_command(shell::Invocation& invocation) {
    shell::AppHandle* app = invocation.app;
    auto state = app->state().get<DownloadState>();
    auto manifest_url = shell::read_string_arg(invocation, "manifestUrl");
    if (!manifest_url)
        return invocation.responder.reject(manifest_url.error());
    auto install_path = shell::read_string_arg(invocation, "installPath");
    if (!install_path)
        return invocation.responder.reject(install_path.error());
#ifndef QH_HAVE_DOWNLOAD
    (void)app;
    (void)state;
    invocation.responder.reject("download not available");
#else
    auto emit_progress = [app](const DownloadProgress& progress) {
        app->emit("download-progress", to_json(progress));
    };
    auto result =
        download_client(manifest_url.value(), install_path.value(), state->cancel_flag, emit_progress);
    if (result)
        invocation.responder.resolve(nullptr);
    else
        invocation.responder.reject(result.error());
#endif
}

} // namespace quintara::downloader
