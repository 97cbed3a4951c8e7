// The growing worker pool behind the asynchronous commands.
#include "core/runtime.hpp"

#include "core/boundary.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace tovrel {

Runtime::Runtime(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

void Runtime::spawn(std::function<void()> task) {
    bool start_worker = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Each idle worker takes one queued task; more tasks than idle workers need a new one.
        if (queue_.size() > idle_) {
            ++workers_;
            start_worker = true;
        }
    }
    if (!start_worker) {
        ready_.notify_one();
        return;
    }
    try {
        std::thread([this] { work(); }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::_Exit(1);
    }
}

void Runtime::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (queue_.empty()) {
            ++idle_;
            bool woke = ready_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty(); });
            --idle_;
            if (!woke) {
                --workers_;
                return;
            }
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // A task that throws loses only itself, never the worker or the process.
        contain("worker task", [&task] {
            task();
            task = nullptr; // release what the task captured before taking the lock again
        });
        task = nullptr;
        lock.lock();
    }
}

std::size_t Runtime::worker_count() const {
    std::lock_guard lock(mutex_);
    return workers_;
}

Runtime& runtime() {
    static Runtime* const instance = new Runtime(); // NOLINT: deliberately never destroyed
    return *instance;
}

} // namespace tovrel
