#include "shell/core/task_runtime.h"

#include <exception>

namespace shell {

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable())
            worker.detach(); // a task may be blocked in I/O; the process is ending anyway
}

void TaskRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (workers_.empty())
            start_locked();
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

std::size_t TaskRuntime::worker_count() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void TaskRuntime::start_locked() {
    unsigned count = std::thread::hardware_concurrency();
    if (count == 0)
        count = 1;
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this] { work(); });
}

void TaskRuntime::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (const std::exception&) {
            // A task answers its own call; a throwing task is a bug that must not take the pool down.
        }
    }
}

} // namespace shell
