// The `download_client` command body, run as one task on the shell's task runtime.
#pragma once

#include "shell/core/invoke.h"

namespace quintara::downloader {

// The rejection of a call made while another download runs.
extern const char* const download_running_text;

// Reads the download state and the arguments, runs the download with "download-progress" events to every
// page, and answers the call. While another download runs, the call is refused at once with
// `download_running_text` and the running one goes on. Worker thread.
void run_download_command(shell::Invocation& invocation);

} // namespace quintara::downloader
