#include "shell/plugins/plugins.h"

#include "shell/plugins/command_table_plugin.h"
#include "shell/plugins/event_plugin.h"

namespace shell::plugins {

namespace {

// A plugin whose commands are not available yet: every call answers "Command ... not found".
std::unique_ptr<Plugin> without_commands(const char* name) {
    return std::make_unique<CommandTablePlugin>(name);
}

} // namespace

std::unique_ptr<Plugin> opener(bool) {
    return without_commands("opener");
}
std::unique_ptr<Plugin> http() {
    return without_commands("http");
}
std::unique_ptr<Plugin> store() {
    return without_commands("store");
}
std::unique_ptr<Plugin> updater() {
    return without_commands("updater");
}
std::unique_ptr<Plugin> process() {
    return without_commands("process");
}
std::unique_ptr<Plugin> notification() {
    return without_commands("notification");
}
std::unique_ptr<Plugin> shell() {
    return without_commands("shell");
}
std::unique_ptr<Plugin> dialog() {
    return without_commands("dialog");
}
std::unique_ptr<Plugin> credentials() {
    return without_commands("credentials");
}
std::unique_ptr<Plugin> event() {
    return std::make_unique<EventPlugin>();
}
std::unique_ptr<Plugin> window() {
    return without_commands("window");
}

} // namespace shell::plugins
