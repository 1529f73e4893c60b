// The event plugin: page listeners for named events, and events the page emits.
#pragma once

#include "shell/core/plugin.h"

namespace shell {

class EventPlugin final : public Plugin {
  public:
    std::string name() const override { return "event"; }
    bool handle(std::string_view command, Invocation& invocation) override;
};

} // namespace shell
