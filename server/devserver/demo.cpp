// Demo content, built at fill time: the game archives are zipped from server/demo with libzip,
// each holding a tiny game named as the launcher looks for it (the game's folder name).
#include "demo.hpp"

#include "accounts.hpp"
#include "clock.hpp"
#include "common/crypto.hpp"
#include "common/zip_writer.hpp"
#include "friends.hpp"
#include "records.hpp"
#include "storage.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Fills a state without users in an order that puts the work that can fail first: passwords are
// checked and hashed, archives and covers are written to disk, and then a single state.change adds
// all the records. The steps are tied together by position: hashes[i] belongs to ACCOUNTS[i] and
// made[i] to GAMES[i], and the new ids are collected in the same order. The plain passwords stay
// in memory until the change has succeeded, and are then written to a file and printed.
struct DemoGame {
    const char* name;
    const char* folder; // the launcher's folder name for `name`
    const char* description;
    std::int64_t price_ore;
    const char* cover;
};

// Row order matters: fill_demo refers to games by index. Rows 0 and 1 cost nothing and are handed
// out as "free", rows 2 and 3 have a price and are handed out as "bought". Each cover must exist
// under that name in the demo folder, or filling stops.
constexpr DemoGame GAMES[] = {
    {"Pixel Drift", "pixel-drift", "Slide a tiny car through neon corners. Free to play.", 0,
     "pixel-drift.svg"},
    {"Star Hopper", "star-hopper", "Jump from planet to planet with a friend. Free to play.", 0,
     "star-hopper.svg"},
    {"Crypt Crawler", "crypt-crawler", "A short dungeon crawl with a long memory.", 4900,
     "crypt-crawler.svg"},
    {"Tiny Tactics", "tiny-tactics", "Turn-based battles on a board the size of a stamp.", 2900,
     "tiny-tactics.svg"},
};

struct DemoAccount {
    const char* username;
    const char* role;
    const char* display_name;
    const char* avatar;
};

// fill_demo unpacks the new ids as users[0] to users[3], in this order, so a row inserted in the
// middle would give the friendships and libraries to the wrong accounts. Append new rows at the
// end.
constexpr DemoAccount ACCOUNTS[] = {
    {"demo", "developer", "Demo Developer", "DD"},
    {"mira", "friend", "Mira", "MK"},
    {"jonas", "friend", "Jonas", "JB"},
    {"ada", "friend", "Ada", "AL"},
};

// 31 characters, without i, l, o, 0 and 1, which are easily mistaken for one another when a
// password is copied by hand.
constexpr std::string_view PASSWORD_ALPHABET = "abcdefghjkmnpqrstuvwxyz23456789";

// What the build record needs to know about an archive on disk. `file` is a bare name inside the
// builds folder, not a path.
struct MadeBuild {
    std::string file;
    std::int64_t size = 0;
    std::string sha256;
};

// Each zip step runs only while `failure` is still empty, so the first reason is the one returned
// and no step works on an archive that already failed.
std::expected<MadeBuild, std::string> make_build(const std::filesystem::path& demo_files,
                                                 const std::filesystem::path& builds,
                                                 const DemoGame& game, const char* version) {
    auto script = read_whole_file(demo_files / "game.sh");
    if (!script) {
        return std::unexpected(fmt::format("cannot read {}", (demo_files / "game.sh").string()));
    }
    MadeBuild made{random_hex(12) + ".zip", 0, {}};
    auto path = builds / made.file;
    ZipWriter zip;
    std::string failure = zip.open(path);
    if (failure.empty()) {
        // The archive entry takes the game's folder name and an executable mode, since the script
        // is the game itself; the README below gets plain 0644.
        failure = zip.add_bytes(game.folder, *script, 0755);
    }
    if (failure.empty()) {
        failure =
            zip.add_bytes("README.txt",
                          fmt::format("{} {}: a demo game of the Tovrel development server.\n",
                                      game.name, version),
                          0644);
    }
    if (failure.empty()) {
        failure = zip.finish();
    }
    if (!failure.empty()) {
        return std::unexpected(failure);
    }
    // The finished archive is read back because the size and hash must describe the zip as it will
    // be downloaded, not the texts that went into it.
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return std::unexpected(fmt::format("cannot read {}", path.string()));
    }
    made.size = static_cast<std::int64_t>(bytes->size());
    made.sha256 = sha256_hex(*bytes);
    return made;
}

} // namespace

std::string fill_demo(State& state, const std::filesystem::path& demo_files) {
    bool empty = state.view([](Data& data) { return data.doc["users"].empty(); });
    if (!empty) {
        fmt::print("tovrel-devserver: the data folder has accounts already; no demo content "
                   "added (demo passwords, if any, are in {})\n",
                   (state.folder() / DEMO_PASSWORD_FILE).string());
        return {};
    }
    // An unset variable gives null and leads to generated passwords. A set one must pass the same
    // rule as any new password, and is tested before anything is written.
    const char* fixed = std::getenv(DEMO_PASSWORD_ENV);
    if (fixed != nullptr && password_problem(fixed) != "") {
        return fmt::format("{}: {}", DEMO_PASSWORD_ENV, password_problem(fixed));
    }
    std::vector<std::pair<std::string, std::string>> passwords;
    std::vector<std::string> hashes;
    // Hashing happens here, ahead of state.change, so the change itself only has to copy finished
    // hashes. Without a fixed password each account gets its own 14 characters.
    for (const auto& account : ACCOUNTS) {
        std::string password = fixed != nullptr ? fixed : random_text(14, PASSWORD_ALPHABET);
        hashes.push_back(hash_password(password));
        passwords.emplace_back(account.username, std::move(password));
    }

    std::error_code error;
    auto builds = state.folder() / "builds";
    auto covers = state.folder() / "covers";
    std::filesystem::create_directories(builds, error);
    std::filesystem::create_directories(covers, error);
    std::vector<MadeBuild> made;
    for (const auto& game : GAMES) {
        auto build = make_build(demo_files, builds, game, "1.0.0");
        if (!build) {
            return build.error();
        }
        made.push_back(*build);
        // Overwriting lets a run succeed when an earlier one stopped after copying covers;
        // otherwise the existing file would count as an error.
        std::filesystem::copy_file(demo_files / game.cover, covers / game.cover,
                                   std::filesystem::copy_options::overwrite_existing, error);
        // `error` is shared with the folder creation above, but copy_file clears it on success, so
        // this test sees only the current copy.
        if (error) {
            return fmt::format("cannot copy the cover {}: {}", game.cover, error.message());
        }
    }
    sync_folder(builds);

    // Users and games are added first because the library, activity and friendship rows below need
    // their ids.
    auto answer = state.change([&](Data& data) -> Answer {
        std::vector<std::int64_t> users;
        for (std::size_t i = 0; i < std::size(ACCOUNTS); ++i) {
            users.push_back(add_account(data, ACCOUNTS[i].username, ACCOUNTS[i].role, hashes[i],
                                        ACCOUNTS[i].display_name, ACCOUNTS[i].avatar));
        }
        std::vector<std::int64_t> games;
        for (std::size_t i = 0; i < std::size(GAMES); ++i) {
            std::int64_t id = take_next_id(data, "game");
            games.push_back(id);
            data.doc["games"].push_back({{"id", id},
                                         {"name", GAMES[i].name},
                                         {"description", GAMES[i].description},
                                         {"price_ore", GAMES[i].price_ore},
                                         {"cover_url", fmt::format("/covers/{}", GAMES[i].cover)},
                                         {"cover_file", GAMES[i].cover},
                                         {"created_at", utc_now_text()}});
            // made[i] matches this game because the loop above either pushed exactly one build per
            // game or returned.
            data.doc["builds"].push_back({{"id", take_next_id(data, "build")},
                                          {"game_id", id},
                                          {"version", "1.0.0"},
                                          {"platform", "linux"},
                                          {"channel", "main"},
                                          {"status", "ready"},
                                          {"size", made[i].size},
                                          {"sha256", made[i].sha256},
                                          {"notes", "First demo build."},
                                          {"uploaded_at", utc_now_text()},
                                          {"launch", ""},
                                          {"file", made[i].file}});
        }
        const std::int64_t demo = users[0], mira = users[1], jonas = users[2], ada = users[3];
        // `game` is an index into GAMES and `games`, not an id. For example, own(jonas, 3,
        // "bought", 4200) adds a library row for games[3] with 4200 seconds and a "bought"
        // activity naming Tiny Tactics.
        auto own = [&](std::int64_t user, std::size_t game, const char* how, std::int64_t seconds) {
            data.doc["library"].push_back({{"user_id", user},
                                           {"game_id", games[game]},
                                           {"how", how},
                                           {"added_at", utc_now_text()},
                                           {"seconds", seconds}});
            // `how` is a char pointer, so it is turned into a string first; a bare == would
            // compare addresses.
            add_activity(data, user, std::string(how) == "bought" ? "bought" : "added",
                         GAMES[game].name, "");
        };
        // The seconds must agree with the play_seconds set below: 2700 + 600 = 3300 for Mira and
        // 1500 + 4200 = 5700 for Jonas.
        own(demo, 0, "free", 0);
        own(demo, 2, "bought", 0);
        own(mira, 1, "free", 2700);
        own(mira, 0, "free", 600);
        own(jonas, 0, "free", 1500);
        own(jonas, 3, "bought", 4200);
        // The detail is plain text and repeats the library times by hand: 2700 seconds is 45 min,
        // 4200 seconds is 1 h 10 min.
        add_activity(data, mira, "play", GAMES[1].name, "45 min");
        add_activity(data, jonas, "play", GAMES[3].name, "1 h 10 min");
        // Mira stays online in Star Hopper, so there is always a game to join.
        (*user_by_id(data, mira))["always_playing"] = games[1];
        (*user_by_id(data, mira))["play_seconds"] = 3300;
        (*user_by_id(data, jonas))["play_seconds"] = 5700;
        add_friendship(data, demo, mira);
        add_friendship(data, demo, jonas);
        // This request is left open, so the demo developer has one incoming request to accept or
        // turn down.
        add_friend_request(data, ada, demo);
        return ok(nullptr);
    });
    // Whole-number division keeps the first digit, so 200 to 299 pass. A refusal's body is already
    // the plain reason that fill_demo has to return.
    if (answer.status / 100 != 2) {
        return answer.body;
    }

    std::string listing;
    for (const auto& [username, password] : passwords) {
        listing += fmt::format("{} {}\n", username, password);
    }
    auto file = state.folder() / DEMO_PASSWORD_FILE;
    if (auto failure = write_file_atomically(file, listing, 0600); !failure.empty()) {
        return failure;
    }
    fmt::print("tovrel-devserver: demo content added. Accounts (also in {}):\n{}", file.string(),
               listing);
    // When stdout is a pipe or a file it is fully buffered, and the passwords could stay unseen
    // while the server keeps running.
    std::fflush(stdout);
    return {};
}

} // namespace tovrel::server
