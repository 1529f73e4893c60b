// The dialog plugin: the native file chooser, modal to the calling window.
//
//   open {options: {directory?: bool, multiple?: bool, filters?: [{name, extensions: ["exe"]}], title?,
//                   defaultPath?}}
//     -> the chosen path (an array of paths with `multiple`), or null when the user cancels.
// Main thread only; the dialog runs on the main loop without blocking it.
#pragma once

#include "shell/core/json.h"
#include "shell/core/result.h"
#include "shell/plugins/command_table_plugin.h"

#include <string>
#include <vector>

namespace shell {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot
};

struct OpenDialogOptions {
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
    std::string title;
    std::string default_path;
};

// Reads the `options` object of open; errors name the offending field. Any thread.
Result<OpenDialogOptions> parse_open_options(const Json& options);

// A glob that matches file names ending in "." + `extension` in any letter case ("*.[eE][xX][eE]");
// characters that are special in globs are matched literally. Any thread.
std::string extension_glob(std::string_view extension);

class DialogPlugin final : public CommandTablePlugin {
  public:
    DialogPlugin();
};

} // namespace shell
