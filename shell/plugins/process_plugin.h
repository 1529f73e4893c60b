// The process plugin: ending the program and starting it again.
//
//   exit {code?: integer}   runs the exit hooks (the store saves) and ends with `code` (0 when absent)
//   restart {}              runs the exit hooks, then replaces the process with a fresh start of the same
//                           executable with the same arguments
// Main thread only.
#pragma once

#include "shell/core/result.h"
#include "shell/plugins/command_table_plugin.h"

#include <string>
#include <vector>

namespace shell {

// The arguments the running process was started with, from /proc/self/cmdline. Any thread.
Result<std::vector<std::string>> current_arguments();

class ProcessPlugin final : public CommandTablePlugin {
  public:
    ProcessPlugin();
};

} // namespace shell
