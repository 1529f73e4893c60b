// Factories of the shell's plugins, in the order the launcher adds them, plus the core plugins every
// application has (event, window).
#pragma once

#include <memory>

#include "shell/core/plugin.h"

namespace shell::plugins {

std::unique_ptr<Plugin> opener(bool open_links_in_browser);
std::unique_ptr<Plugin> http();
std::unique_ptr<Plugin> store();
std::unique_ptr<Plugin> updater();
std::unique_ptr<Plugin> process();
std::unique_ptr<Plugin> notification();
std::unique_ptr<Plugin> shell();
std::unique_ptr<Plugin> dialog();
std::unique_ptr<Plugin> credentials();

std::unique_ptr<Plugin> event();
std::unique_ptr<Plugin> window();

} // namespace shell::plugins
