// Starting a game client: the executable at a path, with no arguments, left running on its own.
#pragma once

#include "shell/core/result.h"

#include <string>

namespace quintara {

// Starts the executable at `path` exactly as given (no search of PATH, no arguments: argv is just the path),
// inheriting the working directory, the environment and the standard streams, and does not wait for it. The
// started process is detached from the launcher: it is no child of ours, so its end leaves nothing behind.
// The client starts with an empty signal mask and SIGPIPE at its default action.
// Fails with "Konnte '<path>' nicht starten: <os error text>" carrying the errno of the failed start.
// Main thread (safe on any thread).
shell::Result<void> launch_client(const std::string& path);

} // namespace quintara
