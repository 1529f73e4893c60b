// The launcher's native entry: start-up and the command interface of the page.
#pragma once

#include "shell/core/invoke.h"

namespace quintara {

// Assembles the shell and gives the main thread to its event loop; never returns. Main thread.
[[noreturn]] void run();

// Runs one of the application's six commands; false when the name is none of them (the invocation is then
// left unanswered). Main thread.
bool dispatch_command(shell::Invocation& invocation);

// The greeting of `greet`.
std::string greet(const std::string& name);

} // namespace quintara
