// The access list of window `main`, built from config/capabilities/main-access.json.
#pragma once

#include "shell/core/access.h"
#include "shell/core/result.h"

#include <memory>
#include <string_view>

namespace quintara {

// Builds the access table from the capability document (the fetch scope already holds the backend origin).
// Fails on malformed JSON or an unknown permission. Any thread (runs on the context thread at start-up).
shell::Result<std::shared_ptr<const shell::AccessControl>> build_access_list(std::string_view document);

} // namespace quintara
