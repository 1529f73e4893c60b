// A shell plugin: a named set of commands the page calls as "plugin:<name>|<command>".
#pragma once

#include "shell/core/invoke.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

#include <string>
#include <string_view>

namespace shell {

class AppHandle;

class Plugin {
  public:
    virtual ~Plugin() = default;

    virtual std::string name() const = 0;

    // Called once when the application is built, with this plugin's settings from the configuration (null
    // when none). Main thread.
    virtual Result<void> setup(AppHandle& app, const Json& settings) {
        (void)app;
        (void)settings;
        return {};
    }

    // Handles `command` (the part after "|"); returns false when the plugin has no such command, leaving the
    // invocation unanswered. Main thread.
    virtual bool handle(std::string_view command, Invocation& invocation) = 0;

    // Script injected into the main frame of every window at document start, after the shell's own.
    virtual std::string page_script() const { return {}; }

    // Called on the main thread when the application is about to end.
    virtual void on_exit() {}
};

} // namespace shell
