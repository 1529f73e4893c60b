/*
 * Runs tasks on detached worker threads that share one heap-held queue with the runtime through
 * shared_ptr. spawn starts the workers on first use and queues work. Destruction raises the stop
 * flag and drops tasks still waiting, while tasks already running go on to their end.
 */
#include "shell/core/task_runtime.h"

#include <exception>
#include <thread>

namespace shell {

TaskRuntime::TaskRuntime() : queue_(std::make_shared<Queue>()) {}

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        // Tasks still queued are discarded here and never run; workers see `stopping` before they
        // look at the queue.
        queue_->tasks.clear();
    }
    queue_->wake.notify_all();
}

void TaskRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping)
            return;
        if (queue_->workers == 0) {
            // hardware_concurrency may report 0 when it cannot tell, so at least one worker is
            // started, for example 8 on an eight-thread machine.
            unsigned count = std::max(1u, std::thread::hardware_concurrency());
            for (unsigned i = 0; i < count; ++i)
                std::thread(&TaskRuntime::work, queue_).detach();
            queue_->workers = count;
        }
        queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
}

std::size_t TaskRuntime::worker_count() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->workers;
}

void TaskRuntime::work(std::shared_ptr<Queue> queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
            // Stopping wins over pending work: a worker returns even when tasks remain queued.
            if (queue->stopping)
                return;
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        try {
            task();
        } catch (const std::exception&) {
            // A task answers its own call; a throwing task is a bug that must not take the pool down.
        }
    }
}

} // namespace shell
