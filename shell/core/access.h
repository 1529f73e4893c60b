// What the page of a window may call of the shell's plugins. The application's own commands are not governed
// by it.
#pragma once

#include "shell/core/result.h"

#include <memory>
#include <string_view>

namespace shell {

class AccessControl {
  public:
    virtual ~AccessControl() = default;

    // Whether the page of window `window_label` (showing the app's own content) may call `command`, the full
    // name "plugin:<plugin>|<command>". The error is the rejection text. Any thread.
    virtual Result<void> check(std::string_view window_label, std::string_view command) const = 0;
};

// Lets every plugin command through; for tests of code that does not concern access.
class AllowAllAccess final : public AccessControl {
  public:
    Result<void> check(std::string_view, std::string_view) const override { return {}; }
};

} // namespace shell
