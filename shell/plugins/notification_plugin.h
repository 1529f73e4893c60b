// The notification plugin: desktop notifications through the session bus's notification server (libnotify).
// Permission is granted exactly when a notification server answers.
//
//   is_permission_granted {} -> bool      request_permission {} -> "granted" | "denied"
//   permission_state {} -> "granted" | "denied"
//   notify {options: {title, body?, icon?}}
// The title and the body are plain text; a server that announces "body-markup" gets the body escaped, so that it
// shows as written.
// The bus calls run on the task runtime, one at a time.
#pragma once

#include "shell/plugins/command_table_plugin.h"

#include <functional>
#include <string>

namespace shell {

class NotificationPlugin final : public CommandTablePlugin {
  public:
    NotificationPlugin();
    // Names the application for the notification server (the product name). Main thread.
    Result<void> setup(AppHandle& app, const Json& settings) override;

  private:
    // Runs `work` on the task runtime under the plugin's lock and answers the call with its result.
    void on_worker(Invocation& invocation, std::function<Result<Json>()> work);

    std::string app_name_;
};

// Whether a notification server answers on the session bus (its server information). Blocks; any thread, but
// not at the same time as other libnotify calls.
bool notification_server_answers();

} // namespace shell
