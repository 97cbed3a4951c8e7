// The server's whole state: one JSON document kept in memory behind one mutex and written to
// "state.json" in the data folder after every change, plus who is online (memory only).
#pragma once

#include "api.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tovrel::server {

struct Presence {
    std::chrono::steady_clock::time_point seen;
    std::int64_t playing = 0; // game id, 0 for none
};

// Document layout: "next_id" {user, game, build}; lists "users", "sessions", "games", "builds",
// "library", "activity", "friendships", "requests" (see records.hpp for their members).
struct Data {
    Json doc;
    std::map<std::int64_t, Presence> presence;
    // How long a presence request keeps its user online.
    std::chrono::seconds online_for{45};
};

class State {
  public:
    // Reads the data folder's state, or starts an empty one when there is none yet. A state file
    // that cannot be read is an error: starting empty would overwrite it.
    static std::expected<std::unique_ptr<State>, std::string>
    open(const std::filesystem::path& folder);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    // Runs `work` on the state; nothing is written.
    template <class Work> auto view(Work&& work) {
        std::lock_guard lock(mutex_);
        return work(data_);
    }

    // Runs `work`; when it answers 2xx the state is written before the answer goes out, so an
    // answered change is never lost. `work` must check everything before it changes anything.
    template <class Work> Answer change(Work&& work) {
        std::string text;
        std::uint64_t generation = 0;
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            answer = work(data_);
            if (answer.status / 100 != 2) {
                return answer;
            }
            text = data_.doc.dump(1);
            generation = ++generation_;
        }
        std::string failure = save(text, generation);
        if (!failure.empty()) {
            return refuse(500, "the server could not save its state: " + failure);
        }
        return answer;
    }

  private:
    State(std::filesystem::path folder, Json doc);
    // Writes outside the state's lock; a slower writer never replaces a newer state.
    std::string save(const std::string& text, std::uint64_t generation);

    std::filesystem::path folder_;
    std::mutex mutex_;
    Data data_;
    std::uint64_t generation_ = 0;
    std::mutex save_mutex_;
    std::uint64_t saved_generation_ = 0;
};

} // namespace tovrel::server
