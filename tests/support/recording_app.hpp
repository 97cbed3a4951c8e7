// An application handle for tests: records every event and opened address, with a data
// directory of the test's choosing.
#pragma once

#include "core/app_handle.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tovrel::testing {

struct RecordedEvent {
    std::string name;
    Json payload;
};

class RecordingAppHandle final : public AppHandle {
  public:
    explicit RecordingAppHandle(std::optional<std::filesystem::path> data_dir = std::nullopt)
        : data_dir_(std::move(data_dir)) {}

    // Stores copies under the lock, so emitting from several threads is fine, and wakes any
    // wait_for_events to count again.
    void emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), payload});
        changed_.notify_all();
    }
    // Needs no lock, as the directory is not changed after construction.
    [[nodiscard]] std::optional<std::filesystem::path> app_data_dir() const override {
        return data_dir_;
    }
    Result<void> open_url(std::string_view url) override {
        std::lock_guard lock(mutex_);
        // Recorded before the failure check, so a refused address shows up in opened() too.
        opened_.emplace_back(url);
        if (!open_failure_.empty()) {
            return fail(open_failure_);
        }
        return {};
    }

    // The message applies to every later open_url until replaced; an empty one makes opening
    // succeed again.
    void fail_opening_with(std::string message) {
        std::lock_guard lock(mutex_);
        open_failure_ = std::move(message);
    }
    [[nodiscard]] std::vector<RecordedEvent> events() const {
        // The caller gets a copy, which later events do not change.
        std::lock_guard lock(mutex_);
        return events_;
    }
    [[nodiscard]] std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    // Wait until at least `count` events have been emitted (true) or the time is up (false).
    bool wait_for_events(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The wait gives up the lock so emit can get in. Events from before the call count too:
        // with two recorded, a count of 3 needs one more.
        return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }

  private:
    std::optional<std::filesystem::path> data_dir_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
    std::vector<std::string> opened_;
    std::string open_failure_;
};

} // namespace tovrel::testing
