// Data generated at build time by the embed tool (see cmake/embed.cmake).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "shell/core/assets.h"

namespace quintara::embedded {

std::vector<shell::EmbeddedAsset> assets();
std::string_view text(std::string_view name);            // "app_json", "access_json"
std::span<const std::uint8_t> bytes(std::string_view name); // "icon_rgba"

} // namespace quintara::embedded
