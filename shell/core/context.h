// Everything the program hands the shell at start-up: configuration, access list, package information,
// default icon and the embedded front-end files.
#pragma once

#include "shell/core/access.h"
#include "shell/core/assets.h"
#include "shell/core/config.h"

#include <cstdint>
#include <memory>
#include <span>

namespace shell {

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba; // rows top to bottom, four bytes a pixel
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    std::shared_ptr<const AccessControl> access;
    WindowIcon default_icon;
    AssetTable assets;
};

} // namespace shell
