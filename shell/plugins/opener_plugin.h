// The opener plugin: addresses to the system's handler, files to the file manager.
//
//   open_url {url}               the URL must match the opener's URL scope, else "Not allowed to open url
//   <url>" reveal_item_in_dir {path}    shows an existing file or folder in the file manager
// With `open_links_in_browser` its page script sends clicks on web links to open_url instead of navigating.
// Main thread only.
#pragma once

#include "shell/plugins/command_table_plugin.h"

namespace shell {

class OpenerPlugin final : public CommandTablePlugin {
  public:
    explicit OpenerPlugin(bool open_links_in_browser);
    std::string page_script() const override;

  private:
    bool open_links_in_browser_;
};

} // namespace shell
