// play_game and launch_game: from an installed game folder to a running game with its watcher.
#include "games/play.hpp"

#include "core/ascii.hpp"
#include "core/game_lists.hpp"
#include "games/folders.hpp"
#include "games/watcher.hpp"
#include "games/zip_extract.hpp"
#include "net/endpoints.hpp"
#include "net/server_connection.hpp"
#include "platform/file_system.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovrel::games {
namespace {

namespace fs = std::filesystem;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Characters a message should not show raw: controls, formats, separators other than the
// space, private use, unassigned code points, and marks that would join the quote before them.
bool prints(UChar32 c) {
    if (c == ' ') {
        return true;
    }
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return !u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
    }
}

} // namespace

std::string quoted_path(const fs::path& path) {
    std::string text = platform::path_text(path);
    std::string quoted = "\"";
    std::int32_t i = 0;
    auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c); // NOLINT(bugprone-inc-dec-in-conditions): ICU's macro
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (c >= 0 && prints(c)) {
                quoted.append(text, static_cast<std::size_t>(start),
                              static_cast<std::size_t>(i - start));
            } else {
                quoted += fmt::format("\\u{{{:x}}}", c < 0 ? 0xFFFD : c);
            }
        }
    }
    quoted += '"';
    return quoted;
}

std::string play_address(std::string_view normalized_server) {
    std::string address(normalized_server);
    if (auto at = address.find("http"); at != std::string::npos) {
        address.replace(at, 4, "ws");
    }
    return address;
}

ExtraEnvironment play_environment(std::string_view normalized_server, const Json& ticket_answer,
                                  std::string_view join) {
    std::string ticket;
    if (ticket_answer.is_object()) {
        if (auto found = ticket_answer.find("ticket");
            found != ticket_answer.end() && found->is_string()) {
            ticket = found->get<std::string>();
        }
    }
    return {
        {"TOVREL_PLAY", fmt::format("{}/play", play_address(normalized_server))},
        {"TOVREL_TICKET", std::move(ticket)},
        {"TOVREL_JOIN", join.empty() ? "" : "1"},
    };
}

std::optional<std::vector<std::string>> start_file_parts(std::string_view launch) {
    // Judged the same on every system: a catalog entry that would leave the game folder on
    // Windows is refused here too. A part with a drive ("D:", also after other parts, where a
    // Windows join would start a new root with it) or a stream ("game.exe:x") holds ":".
    if (!launch.empty() && is_separator(launch[0])) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    bool first = true;
    std::size_t begin = 0;
    while (begin <= launch.size()) {
        std::size_t end = begin;
        while (end < launch.size() && !is_separator(launch[end])) {
            ++end;
        }
        std::string_view part = launch.substr(begin, end - begin);
        if (part == ".." || part.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
        if (part == ".") {
            if (first) {
                return std::nullopt;
            }
        } else if (!part.empty()) {
            parts.emplace_back(part);
        }
        first = false;
        begin = end + 1;
    }
    return parts;
}

[[nodiscard]] Result<fs::path> resolve_start_file(const fs::path& game_folder,
                                                  std::string_view launch) {
    const std::string bad = fmt::format("bad start file in the catalog: {}", launch);
    if (!start_file_parts(launch)) {
        return fail(bad);
    }
    // A NUL would cut the path short where the system reads it: such a name names no file.
    if (launch.find('\0') != std::string_view::npos) {
        return fail(fmt::format("the build has no {}", launch));
    }
    // Joined as an archive entry's name is, and held to the same test: whatever the join makes
    // of it must still lie inside the game folder before anything there is looked at.
    auto candidate = entry_target(game_folder, launch);
    if (!candidate) {
        return fail(bad);
    }
    if (!platform::is_file(*candidate)) {
        return fail(fmt::format("the build has no {}", launch));
    }
    return *candidate;
}

[[nodiscard]] Result<fs::path> find_default_executable(const fs::path& game_folder,
                                                       std::string_view folder_name) {
    std::string wanted = std::string(folder_name) + std::string(platform::EXECUTABLE_SUFFIX);
    if (auto direct = game_folder / wanted; platform::is_file(direct)) {
        return direct;
    }
    std::vector<fs::path> folders{game_folder};
    std::vector<fs::path> candidates;
    // Links to folders are followed; a link back into the tree would loop, so each folder is
    // listed once, known by the file system's own number for it.
    std::set<platform::FileIdentity> listed;
    while (!folders.empty()) {
        fs::path folder = std::move(folders.back());
        folders.pop_back();
        if (auto identity = platform::file_identity(folder);
            identity && !listed.insert(*identity).second) {
            continue;
        }
        auto entries = platform::list_folder(folder);
        if (!entries) {
            continue;
        }
        for (auto& entry : *entries) {
            (platform::is_folder(entry) ? folders : candidates).push_back(std::move(entry));
        }
    }
    for (const auto& candidate : candidates) {
        if (equal_ignoring_ascii_case(platform::path_text(candidate.filename()), wanted) &&
            platform::is_file(candidate)) {
            return candidate;
        }
    }
    return fail(
        fmt::format("no executable named {} found in {}", wanted, quoted_path(game_folder)));
}

[[nodiscard]] Result<std::string> launch_game(const AppHandlePtr& app, const fs::path& game_folder,
                                              const std::string& folder_name,
                                              std::string_view launch, const std::string& server,
                                              const std::string& token, std::int64_t game_id,
                                              ExtraEnvironment extra) {
    auto executable = launch.empty() ? find_default_executable(game_folder, folder_name)
                                     : resolve_start_file(game_folder, launch);
    if (!executable) {
        return fail(executable.error());
    }
    std::string exe_text = platform::path_text(*executable);
    app->emit("launching", Json{{"exe", exe_text}});

    // Builds packed where execute bits are not kept still start.
    platform::make_executable_by_user(*executable);
    platform::SpawnOptions options;
    options.program = *executable;
    options.working_folder = game_folder;
    options.extra_environment = std::move(extra);
    options.streams = platform::ChildStreams::inherit;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) {
        return fail(fmt::format("failed to launch: {}", child.error()));
    }

    RUNNING_GAMES.append(folder_name);
    PLAYING_IDS.append(game_id);
    // Held here as well as by the thread: when the thread cannot be started, its copy is
    // destroyed while ours lives on, so the process ends at once instead of first waiting in
    // the child's destructor for the game to exit.
    auto watch = std::make_shared<GameWatch>(
        GameWatch{std::move(*child), app, folder_name, server, token, game_id});
    try {
        std::thread([watch] { watch_game(std::move(*watch)); }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::_Exit(1);
    }
    return exe_text;
}

[[nodiscard]] Result<std::string> play_game(const AppHandlePtr& app, std::string_view game_name,
                                            std::string_view launch, std::string_view server,
                                            std::string_view token, std::int64_t game_id,
                                            std::string_view join) {
    std::string folder_name = game_folder_name(game_name);
    fs::path game_folder = data_folder(*app) / "games" / folder_name;
    if (!platform::is_folder(game_folder)) {
        return fail(fmt::format("{} is not installed on this PC", game_name));
    }

    ExtraEnvironment extra;
    auto ticket = net::api_request(server, token, net::endpoints::TICKET,
                                   Json{{"game_id", game_id}, {"join", std::string(join)}});
    if (!ticket) {
        // Joining a friend needs the ticket; a plain start goes on without one.
        if (!join.empty()) {
            return fail(ticket.error());
        }
    } else {
        auto normalized = net::normalize_server(server);
        if (!normalized) {
            return fail(normalized.error());
        }
        extra = play_environment(*normalized, *ticket, join);
    }
    return launch_game(app, game_folder, folder_name, launch, std::string(server),
                       std::string(token), game_id, std::move(extra));
}

} // namespace tovrel::games
