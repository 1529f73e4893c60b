// The access list of window `main`, built from config/capabilities/main-access.json.
#pragma once

#include <memory>
#include <string_view>

#include "shell/core/access.h"
#include "shell/core/result.h"

namespace quintara {

shell::Result<std::shared_ptr<const shell::AccessControl>> build_access_list(std::string_view document);

} // namespace quintara
