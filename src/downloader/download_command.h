// The `download_client` command body, run as one task on the shell's task runtime.
#pragma once

#include "shell/core/invoke.h"

namespace quintara::downloader {

// Reads the download state and the arguments, runs the download with "download-progress" events to every
// page, and answers the call. Worker thread.
void run_download_command(shell::Invocation& invocation);

} // namespace quintara::downloader
