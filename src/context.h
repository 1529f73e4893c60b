// Builds the AppContext from the data compiled into the program.
#pragma once

#include "shell/core/context.h"
#include "shell/core/result.h"

namespace quintara {

// Parses the compiled-in configuration and access list and collects the package information, the default icon
// and the embedded front-end files. Fails only on a malformed value. Any thread (runs on the context thread).
shell::Result<shell::AppContext> build_app_context();

} // namespace quintara
