// Named events from native code to page listeners.
#pragma once

#include "shell/core/json.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace shell {

struct EventListener {
    std::uint64_t id = 0;
    std::string event;
    std::string window_label;  // the window whose page listens
    std::uint64_t handler = 0; // the page callback that receives {event, id, payload}
};

// The listener table. Main thread only (emits from workers go through AppHandle::emit, which posts here).
class EventBus {
  public:
    std::uint64_t listen(std::string event, std::string window_label, std::uint64_t handler);
    // Removes the listener `id` of `event`; false when there was none.
    bool unlisten(std::string_view event, std::uint64_t id);
    // Listeners of `event`, in the order they were added; `window_label` empty = every window.
    std::vector<EventListener> listeners(std::string_view event, std::string_view window_label = {}) const;
    // Drops every listener of a window (its page was reloaded or closed).
    void forget_window(std::string_view window_label);

  private:
    std::vector<EventListener> listeners_;
    std::uint64_t next_id_ = 1;
};

// Event names may hold letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

} // namespace shell
