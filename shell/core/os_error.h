// The operating system's message for an error code, in the form every command answers with:
// "<message> (os error <code>)".
#pragma once

#include <string>

namespace shell {

// Any thread.
std::string os_error_text(int code);

// os_error_text(errno) for the calling thread's current errno.
std::string last_os_error_text();

} // namespace shell
