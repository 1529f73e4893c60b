// When a window loads its page again after the page's web process ended. A process that keeps ending right
// after each load would otherwise have the window reload for ever; past a few ends within a short time the
// window stops and shows a message with a button that starts over.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

struct ReloadLimit {
    // Ends within `window` that are still answered with a reload; one more within it stops.
    std::size_t reloads = 3;
    std::chrono::steady_clock::duration window = std::chrono::seconds(30);
};

// Pure (the caller passes the time). Main thread.
class ReloadPolicy {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ReloadPolicy(ReloadLimit limit = {}) : limit_(limit) {}

    // Records an end of the web process at `now`: true when the page is to be loaded again, false when more
    // than `reloads` ends fell within the last `window` (the window then shows its message instead).
    bool on_process_ended(Clock::time_point now);
    // The user asked for a new start: the ends so far no longer count.
    void reset() { ends_.clear(); }
    // The ends that count now (within the window before the latest one), for the log line.
    std::size_t recent_ends() const { return ends_.size(); }
    const ReloadLimit& limit() const { return limit_; }

  private:
    ReloadLimit limit_;
    std::deque<Clock::time_point> ends_;
};

} // namespace shell
