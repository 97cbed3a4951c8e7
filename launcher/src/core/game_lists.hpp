// The process-wide lists of running, played and installing games. They live below the game
// commands and the friends presence request, which both read them. Each list has its own mutex,
// held for exactly one operation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tovrel {

template <class Entry> class GuardedList {
  public:
    void append(Entry entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Removes the first equal entry; the ones after it move up in order.
    void remove_first(const Entry& entry) {
        std::lock_guard lock(mutex_);
        if (auto found = std::find(entries_.begin(), entries_.end(), entry);
            found != entries_.end()) {
            entries_.erase(found);
        }
    }
    void remove_all(const Entry& entry) {
        std::lock_guard lock(mutex_);
        std::erase(entries_, entry);
    }
    void append_unless_present(Entry entry) {
        std::lock_guard lock(mutex_);
        if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) {
            entries_.push_back(std::move(entry));
        }
    }
    [[nodiscard]] bool contains(const Entry& entry) const {
        std::lock_guard lock(mutex_);
        return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
    }
    // The last entry, or a value-initialised one (0, "") when the list is empty.
    [[nodiscard]] Entry last_or_default() const {
        std::lock_guard lock(mutex_);
        return entries_.empty() ? Entry{} : entries_.back();
    }
    [[nodiscard]] std::vector<Entry> copy() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Folder names of started games that have not exited, in start order (a game started twice
// stands twice).
inline GuardedList<std::string> RUNNING_GAMES; // NOLINT: process-wide by design
// Ids of started games that have not exited, in start order.
inline GuardedList<std::int64_t> PLAYING_IDS; // NOLINT: process-wide by design
// Folder names of games whose install is running.
inline GuardedList<std::string> INSTALLING_GAMES; // NOLINT: process-wide by design

} // namespace tovrel
