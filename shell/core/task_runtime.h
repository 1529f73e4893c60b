// The shell's worker pool: one worker per logical processor, created at the first asynchronous call.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class TaskRuntime {
  public:
    TaskRuntime() = default;
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Queues `task` on a worker; the first call starts the workers. Any thread.
    void spawn(std::function<void()> task);

    // Number of workers started so far (0 before the first spawn). Any thread.
    std::size_t worker_count() const;

  private:
    void start_locked();
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

} // namespace shell
