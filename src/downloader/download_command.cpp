#include "src/downloader/download_command.h"

#include "shell/core/app.h"
#include "src/downloader/download_state.h"
#include "src/downloader/download_task.h"
#include "src/downloader/progress.h"

namespace quintara::downloader {

const char* const download_running_text = "Ein Download läuft bereits.";

void run_download_command(shell::Invocation& invocation) {
    shell::AppHandle* app = invocation.app;
    // The state is taken before the keys are read.
    auto state = app->state().get<DownloadState>();
    auto manifest_url = shell::read_string_arg(invocation, "manifestUrl");
    if (!manifest_url)
        return invocation.responder.reject(manifest_url.error());
    auto install_path = shell::read_string_arg(invocation, "installPath");
    if (!install_path)
        return invocation.responder.reject(install_path.error());
    auto emit_progress = [app](const DownloadProgress& progress) {
        app->emit("download-progress", to_json(progress));
    };
    // At most one download at a time: two would write the same part files. A refused call touches neither a
    // file nor the cancel flag. The mark is given back before the answer, so a call the answer prompts runs.
    auto result = [&]() -> shell::Result<void> {
        RunningMark mark(state->running);
        if (!mark.held())
            return shell::Error{download_running_text};
        return download_client(manifest_url.value(), install_path.value(), state->cancel_flag, emit_progress);
    }();
    if (result)
        invocation.responder.resolve(nullptr);
    else
        invocation.responder.reject(result.error());
}

} // namespace quintara::downloader
