// The launcher's one piece of managed state: the cancel flag shared by cancel_download and the download task,
// and the mark of the one download that may run at a time.
#pragma once

#include <atomic>
#include <memory>

namespace quintara {

struct DownloadState {
    // Shared by reference count so that a running download keeps its own reference.
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
    // Set while a download task runs; only a RunningMark sets and clears it.
    std::atomic<bool> running{false};
};

// Takes the running mark if it is free and gives it back when it goes out of scope, on every way out.
class RunningMark {
  public:
    explicit RunningMark(std::atomic<bool>& running)
        : running_(running), held_(!running.exchange(true, std::memory_order_acq_rel)) {}
    ~RunningMark() {
        if (held_)
            running_.store(false, std::memory_order_release);
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

    // False when another download held the mark already.
    bool held() const { return held_; }

  private:
    std::atomic<bool>& running_;
    bool held_;
};

} // namespace quintara
