// The shell's worker pool: one worker per logical processor, created at the first asynchronous call.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell {

class TaskRuntime {
  public:
    TaskRuntime();
    // Stops taking tasks. Workers finish the task they run (a download may be blocked in I/O) and then end on
    // their own; they share the queue with this object, so nothing they touch goes away under them.
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Queues `task` on a worker; the first call starts the workers. Any thread.
    void spawn(std::function<void()> task);

    // Number of workers started so far (0 before the first spawn). Any thread.
    std::size_t worker_count() const;

  private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        std::size_t workers = 0;
        bool stopping = false;
    };
    static void work(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> queue_;
};

} // namespace shell
