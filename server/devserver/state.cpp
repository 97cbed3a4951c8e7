// Loading and saving the state document.
#include "state.hpp"

#include "storage.hpp"

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Loads the state document at start and writes each changed version back as a whole. State::open
// lays the stored file over an empty document, so lookups find each of these lists even when the
// file lacks one. State::save receives text that was made under the state's lock and uses its
// generation number to keep writers in order.
constexpr const char* LISTS[] = {"users",   "sessions", "games",       "builds",
                                 "library", "activity", "friendships", "requests"};

Json empty_state() {
    Json doc = Json::object();
    doc["next_id"] = {{"user", 1}, {"game", 1}, {"build", 1}};
    for (const char* list : LISTS) {
        doc[list] = Json::array();
    }
    return doc;
}

} // namespace

State::State(std::filesystem::path folder, Json doc) : folder_(std::move(folder)) {
    data_.doc = std::move(doc);
}

std::expected<std::unique_ptr<State>, std::string>
State::open(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(
            fmt::format("cannot create the data folder {}: {}", folder.string(), error.message()));
    }
    Json doc = empty_state();
    auto path = folder / "state.json";
    if (std::filesystem::exists(path, error)) {
        auto text = read_whole_file(path);
        if (!text) {
            return std::unexpected(fmt::format("cannot read {}", path.string()));
        }
        Json stored = Json::parse(*text, nullptr, false);
        if (stored.is_discarded() || !stored.is_object()) {
            return std::unexpected(fmt::format("{} is not a state file of this server; move it "
                                               "away to start with an empty state",
                                               path.string()));
        }
        // Replaces whole top-level members: a "users" list in the file takes the place of the
        // empty one, and the lists it lacks stay empty.
        doc.update(stored);
    }
    return std::unique_ptr<State>(new State(folder, std::move(doc)));
}

std::string State::save(const std::string& text, std::uint64_t generation) {
    std::lock_guard lock(save_mutex_);
    // Writers may arrive out of order. If generation 5 is saved first, 4 returns success without
    // writing, because the text of 5 already contains its change.
    if (generation <= saved_generation_) {
        return {}; // a newer state is on disk already
    }
    std::string failure = write_file_atomically(folder_ / "state.json", text);
    if (failure.empty()) {
        saved_generation_ = generation;
    }
    return failure;
}

} // namespace tovrel::server
