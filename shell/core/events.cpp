/*
 * Keeps the listener table as one flat vector, scanned in order of registration. Each listener
 * gets the next id from a counter that starts at 1, is never reset, and so is never reused.
 * Lookups and removals match on event name and window label, and a window can be dropped as a
 * whole.
 */
#include "shell/core/events.h"

#include <algorithm>

namespace shell {

std::uint64_t EventBus::listen(std::string event, std::string window_label, std::uint64_t handler) {
    std::uint64_t id = next_id_++;
    listeners_.push_back(EventListener{id, std::move(event), std::move(window_label), handler});
    return id;
}

bool EventBus::unlisten(std::string_view event, std::uint64_t id) {
    auto found = std::find_if(listeners_.begin(), listeners_.end(),
                              [&](const EventListener& l) { return l.id == id && l.event == event; });
    if (found == listeners_.end())
        return false;
    listeners_.erase(found);
    return true;
}

std::vector<EventListener> EventBus::listeners(std::string_view event, std::string_view window_label) const {
    std::vector<EventListener> matching;
    for (const auto& listener : listeners_)
        if (listener.event == event && (window_label.empty() || listener.window_label == window_label))
            matching.push_back(listener);
    return matching;
}

void EventBus::forget_window(std::string_view window_label) {
    // Removes every listener whose label equals the given one; an empty label removes only
    // listeners registered with an empty label.
    std::erase_if(listeners_, [&](const EventListener& l) { return l.window_label == window_label; });
}

// The empty name is refused, and every byte must be an ASCII letter, digit or one of the four
// listed marks, so "a b" or "é" fails.
bool is_valid_event_name(std::string_view name) {
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
}

} // namespace shell
