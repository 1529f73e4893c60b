// A plugin whose commands are looked up in a table by name.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/core/plugin.h"

namespace shell {

class CommandTablePlugin : public Plugin {
  public:
    using Command = std::function<void(Invocation&)>;

    explicit CommandTablePlugin(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    // Looks the name up and runs its handler; a name not in the table returns false without
    // running anything.
    bool handle(std::string_view command, Invocation& invocation) override {
        auto found = commands_.find(command);
        if (found == commands_.end())
            return false;
        found->second(invocation);
        return true;
    }

  protected:
    // emplace keeps the first handler for a name, so adding the same name again leaves the table
    // unchanged.
    void add(std::string command, Command handler) { commands_.emplace(std::move(command), std::move(handler)); }

  private:
    std::string name_;
    // std::less<> lets find take the string_view from handle without building a std::string.
    std::map<std::string, Command, std::less<>> commands_;
};

} // namespace shell
