// The GTK and WebKitGTK calls and values that depend on the library version, in one place.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Why a web view's web process ended, for the log line.
inline const char* termination_reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
#if WEBKIT_CHECK_VERSION(2, 34, 0)
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "was terminated by the application";
#endif
    }
    return "ended for an unknown reason";
}

} // namespace shell::gtk
