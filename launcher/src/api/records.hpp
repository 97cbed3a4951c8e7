// The records the typed answers are read into (catalog, library, profile, account list): their
// reader, which tests an answer's shape and gives the reader's reasons, and their writer.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::api {

// Fields in declaration order: that is the order they are written in and the order of the
// positional (array) form.
struct Build {
    std::int64_t id = 0;
    std::string version;
    std::string platform;
    std::string channel;
    std::string status;
    std::int64_t size = 0;
    std::string sha256;
    std::string notes;
    std::string uploaded_at;
    std::string launch;
};

struct Game {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::int64_t price_ore = 0;
    std::string cover_url;
    std::vector<Build> builds;
};

struct LibraryGame {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::int64_t price_ore = 0;
    std::string cover_url;
    std::string how;
    std::string added_at;
    std::optional<Build> build;
};

struct Profile {
    std::string username;
    std::string role;
    std::string display_name;
    std::string avatar;
    std::string created_at;
    std::int64_t play_seconds = 0;
};

struct UserAccount {
    std::int64_t id = 0;
    std::string username;
    std::string role;
    std::string display_name;
    std::string avatar;
    std::string created_at;
};

// Each read takes the whole answer and gives the records or the reader's reason alone (no
// partial list, no position of the failing element).
[[nodiscard]] Result<std::vector<Game>> read_games(const Json& value);
[[nodiscard]] Result<std::vector<LibraryGame>> read_library_games(const Json& value);
[[nodiscard]] Result<Profile> read_profile(const Json& value);
[[nodiscard]] Result<std::vector<UserAccount>> read_user_accounts(const Json& value);
[[nodiscard]] Result<Build> read_build(const Json& value);

// Compact JSON text, every field present, in declaration order.
[[nodiscard]] std::string write_record(const Build& build);
[[nodiscard]] std::string write_record(const Game& game);
[[nodiscard]] std::string write_record(const LibraryGame& game);
[[nodiscard]] std::string write_record(const Profile& profile);
[[nodiscard]] std::string write_record(const UserAccount& account);

template <class Record>
[[nodiscard]] std::string write_records(const std::vector<Record>& records) {
    std::string text = "[";
    for (const Record& record : records) {
        if (text.size() > 1) {
            text += ',';
        }
        text += write_record(record);
    }
    text += ']';
    return text;
}

// "the server gave an answer this version does not understand: " followed by the reason.
[[nodiscard]] std::string decode_message(std::string_view reason);

} // namespace tovrel::api
