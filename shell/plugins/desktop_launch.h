// Handing addresses and files to the desktop: the default handler of a URI scheme (the browser for web pages,
// the mail program for mailto:) and the file manager. Main thread; the work runs on the main loop without
// blocking it.
#pragma once

#include "shell/core/result.h"

#include <functional>
#include <string>

namespace shell {

using LaunchDone = std::function<void(Result<void>)>;

// Opens `uri` with the desktop's default handler for its scheme (found through the XDG MIME associations).
void launch_default_for_uri(const std::string& uri, LaunchDone done);

// Shows `path` selected in the file manager (org.freedesktop.FileManager1 ShowItems on the session bus); when
// no file manager answers there, opens the folder that holds it. `path` must exist.
void reveal_in_file_manager(const std::string& path, LaunchDone done);

} // namespace shell
