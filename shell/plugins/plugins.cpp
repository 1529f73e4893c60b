/*
 * Constructs each plugin on demand and returns it as an owned Plugin pointer, so callers can add
 * plugins without including their headers. Only opener takes an argument, which is passed straight
 * to its constructor; each call makes a new instance.
 */
#include "shell/plugins/plugins.h"

#include "shell/plugins/credentials_plugin.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/event_plugin.h"
#include "shell/plugins/http_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/process_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/plugins/updater_plugin.h"
#include "shell/plugins/window_plugin.h"

namespace shell::plugins {

std::unique_ptr<Plugin> opener(bool open_links_in_browser) {
    return std::make_unique<OpenerPlugin>(open_links_in_browser);
}
std::unique_ptr<Plugin> http() {
    return std::make_unique<HttpPlugin>();
}
// StorePlugin is built with no arguments here, so its save delay is the default declared for its
// constructor.
std::unique_ptr<Plugin> store() {
    return std::make_unique<StorePlugin>();
}
std::unique_ptr<Plugin> updater() {
    return std::make_unique<UpdaterPlugin>();
}
std::unique_ptr<Plugin> process() {
    return std::make_unique<ProcessPlugin>();
}
std::unique_ptr<Plugin> notification() {
    return std::make_unique<NotificationPlugin>();
}
std::unique_ptr<Plugin> shell() {
    return std::make_unique<ShellPlugin>();
}
std::unique_ptr<Plugin> dialog() {
    return std::make_unique<DialogPlugin>();
}
std::unique_ptr<Plugin> credentials() {
    return std::make_unique<CredentialsPlugin>();
}
std::unique_ptr<Plugin> event() {
    return std::make_unique<EventPlugin>();
}
std::unique_ptr<Plugin> window() {
    return std::make_unique<WindowPlugin>();
}

} // namespace shell::plugins
