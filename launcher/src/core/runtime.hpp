// The asynchronous run time: a pool of worker threads for the commands. It grows whenever every
// worker is busy, so a long download or upload never leaves a ready command waiting, and lets a
// worker go after it has been idle for a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tovrel {

class Runtime {
  public:
    explicit Runtime(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Workers are detached; a Runtime is meant to live for the whole process (see `runtime()`).
    ~Runtime() = default;

    // Queue a task; a new worker starts when no idle worker can take it. A worker that cannot be
    // started ends the process, as every thread start the launcher relies on does.
    void spawn(std::function<void()> task);

    [[nodiscard]] std::size_t worker_count() const;

  private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
    std::chrono::milliseconds idle_timeout_;
};

// The process-wide run time; never destroyed, so detached workers never outlive it.
Runtime& runtime();

} // namespace tovrel
