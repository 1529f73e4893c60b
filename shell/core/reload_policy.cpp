#include "shell/core/reload_policy.h"

namespace shell {

bool ReloadPolicy::on_process_ended(Clock::time_point now) {
    // Ends older than the window no longer count; an end exactly `window` ago still does.
    while (!ends_.empty() && now - ends_.front() > limit_.window)
        ends_.pop_front();
    ends_.push_back(now);
    return ends_.size() <= limit_.reloads;
}

} // namespace shell
