// The window plugin: minimize, close, moving and the maximize toggle of a frameless window, and read-only
// queries of a window's state. Every command takes an optional `label` (the calling page's window when
// absent). Main thread only.
#pragma once

#include "shell/plugins/command_table_plugin.h"

namespace shell {

class WindowPlugin final : public CommandTablePlugin {
  public:
    WindowPlugin();
};

} // namespace shell
