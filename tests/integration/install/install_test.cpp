// install_game and uninstall_game through the launcher's command table, on real archives and
// real folders.
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "core/game_lists.hpp"
#include "exact_files.hpp"
#include "games/install.hpp"
#include "games/play.hpp"
#include "recording_app.hpp"
#include "system_texts.hpp"
#include "test_paths.hpp"
#include "zip_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>
#include <vector>

#if defined(_WIN32)
#include <algorithm>
#include <cctype>
#endif

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::ExactTree;
using testing::file_entry;
using testing::folder_entry;
using testing::read_bytes;
using testing::RecordingAppHandle;
using testing::write_zip;

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                fmt::format("tovrel-install-{}-{}", ::getpid(),
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        app_ = std::make_shared<RecordingAppHandle>(root_);
        data_ = root_ / "tovrel";
        fs::create_directories(data_);
        games_ = data_ / "games";
        archive_ = data_ / "space-game-1-2-linux.zip";
    }
    // Some cases leave names that the C run time of Windows cannot reach.
    void TearDown() override { testing::remove_exact(root_); }

    Settlement call(const std::string& name, Json args) {
        auto settled = testing::call_command(app::launcher_command_table(), name, args, app_);
        EXPECT_TRUE(settled);
        return settled.value_or(Settlement{});
    }
    Settlement install(const std::string& zip_path, const std::string& game = "Space Game") {
        return call("install_game", {{"zipPath", zip_path}, {"gameName", game}});
    }
    Settlement uninstall(const std::string& game = "Space Game") {
        return call("uninstall_game", {{"gameName", game}});
    }
    static std::string message(const std::string& text) { return Json(text).dump(); }

    fs::path root_;
    std::shared_ptr<RecordingAppHandle> app_;
    fs::path data_;
    fs::path games_;
    fs::path archive_;
};

TEST_F(Install, FirstInstallCreatesTheGamesFolderAndDeletesTheArchive) {
    write_zip(archive_, {file_entry("space-game", "v2").mode(0100755),
                         file_entry("data/level.bin", "levels")});
    auto settled = install(archive_.string());
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled.json, "null");
    EXPECT_EQ(read_bytes(games_ / "space-game" / "space-game"), "v2");
    EXPECT_EQ(read_bytes(games_ / "space-game" / "data" / "level.bin"), "levels");
    EXPECT_FALSE(fs::exists(games_ / "space-game.new"));
    EXPECT_FALSE(fs::exists(archive_));
    EXPECT_FALSE(INSTALLING_GAMES.contains("space-game"));
}

TEST_F(Install, ReplacesTheOldVersionAndALeftoverStagingFolder) {
    fs::create_directories(games_ / "space-game" / "old-only");
    testing::write_bytes(games_ / "space-game" / "space-game", "v1");
    fs::create_directories(games_ / "space-game.new" / "half");
    testing::write_bytes(games_ / "space-game.new" / "stale", "from an interrupted install");
    write_zip(archive_, {file_entry("space-game", "v2")});
    auto settled = install(archive_.string());
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(read_bytes(games_ / "space-game" / "space-game"), "v2");
    EXPECT_FALSE(fs::exists(games_ / "space-game" / "old-only"));
    EXPECT_FALSE(fs::exists(games_ / "space-game" / "stale"));
    EXPECT_FALSE(fs::exists(games_ / "space-game.new"));
}

TEST_F(Install, AFailedUnpackLeavesTheInstalledVersion) {
    fs::create_directories(games_ / "space-game");
    testing::write_bytes(games_ / "space-game" / "space-game", "v1");
    write_zip(archive_, {file_entry("ok.txt", "fine"), file_entry("../evil.dll", "x")});
    auto settled = install(archive_.string());
    ASSERT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, message("zip entry escapes game dir: ../evil.dll"));
    EXPECT_EQ(read_bytes(games_ / "space-game" / "space-game"), "v1");
    EXPECT_FALSE(fs::exists(games_ / "space-game.new"));
    EXPECT_FALSE(fs::exists(games_ / "evil.dll"));
    EXPECT_TRUE(fs::exists(archive_));
    EXPECT_FALSE(INSTALLING_GAMES.contains("space-game"));
}

TEST_F(Install, OnlyAnArchiveDirectlyInTheDataFolder) {
    write_zip(archive_, {file_entry("a", "a")});
    fs::create_directories(data_ / "sub");
    fs::copy_file(archive_, data_ / "sub" / "x.zip");
    fs::copy_file(archive_, root_ / "x.zip");
    const std::string refused = message(std::string(games::NOT_OUR_DOWNLOAD));
    std::vector<std::string> paths{(data_ / "sub" / "x.zip").string(), (root_ / "x.zip").string(),
                                   "x.zip", (data_ / "sub" / ".." / "x.zip").string(), ""};
#if !defined(_WIN32)
    // Only Windows reads a backslash as a separator.
    paths.push_back(data_.string() + "\\x.zip");
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto settled = install(path);
        ASSERT_FALSE(settled.ok);
        EXPECT_EQ(settled.json, refused);
    }
    EXPECT_FALSE(fs::exists(games_));
}

TEST_F(Install, TheDataFolderInAnyOfItsSpellings) {
    const std::string name = archive_.filename().string();
    // Repeated separators, a trailing separator and inner "." still name the data folder.
    std::vector<std::string> spellings{root_.string() + "//tovrel/./" + name};
#if defined(_WIN32)
    // The data folder as Windows programs write it: "/" for "\", a drive letter in either case.
    std::string forward = data_.string();
    std::ranges::replace(forward, '\\', '/');
    std::string lower_drive = data_.string();
    lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_drive[0])));
    spellings.push_back(forward + "/" + name);
    spellings.push_back(lower_drive + "\\" + name);
    spellings.push_back(lower_drive + "/" + name);
#endif
    for (const std::string& spelled : spellings) {
        SCOPED_TRACE(spelled);
        write_zip(archive_, {file_entry("space-game", "v2")});
        auto settled = install(spelled);
        EXPECT_TRUE(settled.ok) << settled.json;
        EXPECT_FALSE(fs::exists(archive_));
    }
}

TEST(SameFolder, ComparesPlatformPathsComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        // Repeated and trailing separators and inner "." do not count.
        {"/a/b", "/a//b/", true},
        {"/a/./b", "/a/b", true},
        {"./tovrel", "./tovrel/", true},
        // Everything else does, byte for byte: a folder name's case, "..", where a path starts.
        {"/a/B", "/a/b", false},
        {"/a/c/../b", "/a/b", false},
        {"a/b", "/a/b", false},
#if defined(_WIN32)
        // "/" and "\" are one separator, and a drive letter's case does not count.
        {"C:\\a\\b", "C:/a/b", true},
        {"C:\\a\\b", "c:\\a\\b", true},
        {"c:/a//b\\", "C:\\a\\b", true},
        {"C:\\a\\.\\b", "C:/a/b", true},
        {"\\\\host\\share\\a", "//host/share/a", true},
        {"C:\\a\\B", "C:\\a\\b", false},
        {"D:\\a\\b", "C:\\a\\b", false},
        {"\\\\Host\\share\\a", "\\\\host\\share\\a", false},
        // Relative to a drive's current folder, or rooted on the current drive: not the same.
        {"C:a\\b", "C:\\a\\b", false},
        {"\\a\\b", "C:\\a\\b", false},
#else
        // A backslash is part of a name on Linux, and "C:" a name like any other.
        {"/a\\b", "/a/b", false},
        {"/C:/a", "/c:/a", false},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(games::same_folder(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(games::same_folder(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

// What an archive of these entries unpacks to: each file with its content, each folder, and
// every folder above them.
ExactTree tree_of_entries(const std::vector<testing::ZipEntrySpec>& entries) {
    ExactTree tree;
    for (const auto& entry : entries) {
        const std::string name = entry.folder ? entry.name + "/" : entry.name;
        for (auto slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            tree[name.substr(0, slash + 1)] = "";
        }
        if (!entry.folder) {
            tree[name] = entry.data;
        }
    }
    return tree;
}

TEST_F(Install, EveryEntryIsWrittenFoundAndRemovedUnderItsExactName) {
    // Names that Windows' path rules would change (trailing dots and blanks are dropped, device
    // names stand for devices) and a path past their 260 characters.
    const std::string deep = fmt::format("long/{}/{}/{}.txt", std::string(100, 'd'),
                                         std::string(100, 'e'), std::string(100, 'f'));
    const std::vector<std::string> files{"...",      "a.",       "a ",          "nul",
                                         "aux",      "con",      "d/NUL.txt",   "COM1.log",
                                         "dots../x", "blank /y", "lpt1/inside", deep};
    std::vector<testing::ZipEntrySpec> entries;
    for (const std::string& name : files) {
        entries.push_back(file_entry(name, "content of " + name));
    }
    entries.push_back(folder_entry("prn"));
    entries.push_back(folder_entry("empty."));
    write_zip(archive_, entries);
    auto settled = install(archive_.string());
    ASSERT_TRUE(settled.ok) << settled.json;

    const fs::path game = games_ / "space-game";
    EXPECT_EQ(testing::exact_tree(game), tree_of_entries(entries));
    // The start file of each is found under its own name, never under a trimmed one.
    for (const std::string& name : files) {
        auto found = games::resolve_start_file(game, name);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(testing::read_exact(*found), "content of " + name) << name;
    }
    auto uninstalled = uninstall();
    ASSERT_TRUE(uninstalled.ok) << uninstalled.json;
    EXPECT_EQ(testing::exact_tree(games_), ExactTree{});
}

TEST_F(Install, NamesWindowsCannotHoldAreRefusedThereAlone) {
    // Characters that no Windows file name may hold (":" would name a stream of a file).
    const std::string names[] = {"ab:c", "a*b",  "a?b",      "a<b",   "a>b",
                                 "a|b",  "a\"b", "ctrl\x01", "tab\t", "d\x1f/x"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<testing::ZipEntrySpec> entries{file_entry("first", "1"),
                                                         file_entry(name, "2")};
        write_zip(archive_, entries);
        auto settled = install(archive_.string());
#if defined(_WIN32)
        // Refused with the system's own text; nothing of the install is left.
        ASSERT_FALSE(settled.ok);
        EXPECT_EQ(settled.json, message(testing::windows_text(testing::WINDOWS_INVALID_NAME)));
        EXPECT_EQ(testing::exact_tree(games_), ExactTree{});
        EXPECT_TRUE(fs::exists(archive_));
#else
        // Linux holds each of them as it is.
        ASSERT_TRUE(settled.ok) << settled.json;
        EXPECT_EQ(testing::exact_tree(games_ / "space-game"), tree_of_entries(entries));
        EXPECT_TRUE(uninstall().ok);
#endif
    }
}

TEST_F(Install, RefusedWhileTheGameRuns) {
    write_zip(archive_, {file_entry("space-game", "v2")});
    RUNNING_GAMES.append("space-game");
    auto installed = install(archive_.string(), "SPACE game");
    auto uninstalled = uninstall("Space.Game");
    RUNNING_GAMES.remove_first("space-game");
    EXPECT_EQ(installed.json, message("SPACE game is running: close it before updating"));
    EXPECT_EQ(uninstalled.json, message("Space.Game is running: close it before uninstalling"));
    EXPECT_TRUE(fs::exists(archive_));
    EXPECT_FALSE(fs::exists(games_));
}

TEST_F(Install, UninstallWaitsForARunningInstall) {
    fs::create_directories(games_ / "space-game");
    INSTALLING_GAMES.append_unless_present("space-game");
    auto settled = uninstall();
    INSTALLING_GAMES.remove_all("space-game");
    EXPECT_EQ(settled.json, message("Space Game is being installed: wait for it to finish"));
    EXPECT_TRUE(fs::exists(games_ / "space-game"));
}

TEST_F(Install, UninstallRemovesTheFolderAndNamesIt) {
    fs::create_directories(games_ / "space-game" / "bin");
    testing::write_bytes(games_ / "space-game" / "bin" / "game", "x");
    auto settled = uninstall();
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled.json, "\"space-game\"");
    EXPECT_FALSE(fs::exists(games_ / "space-game"));

    auto again = uninstall();
    EXPECT_EQ(again.json, message("Space Game is not installed on this PC"));
}

TEST_F(Install, UninstallOfALinkLeavesItsTarget) {
    TOVREL_SKIP_WITHOUT_LINKS();
    fs::create_directories(root_ / "elsewhere");
    testing::write_bytes(root_ / "elsewhere" / "precious", "keep me");
    fs::create_directories(games_);
    fs::create_directory_symlink(root_ / "elsewhere", games_ / "space-game");
    auto settled = uninstall();
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_FALSE(fs::exists(fs::symlink_status(games_ / "space-game")));
    EXPECT_EQ(read_bytes(root_ / "elsewhere" / "precious"), "keep me");
}

TEST_F(Install, UninstallOfAPlainFileIsRefused) {
    fs::create_directories(games_);
    testing::write_bytes(games_ / "space-game", "not a folder");
    auto settled = uninstall();
    ASSERT_FALSE(settled.ok);
    EXPECT_EQ(settled.json,
              message("could not remove Space Game: " + testing::not_a_folder_text()));
    EXPECT_TRUE(fs::exists(games_ / "space-game"));
}

TEST_F(Install, APlainFileWhereAFolderGoesIsNotRemoved) {
    struct Case {
        std::string in_the_way;
        std::string message;
    };
    const Case cases[] = {
        {"space-game.new", testing::not_a_folder_text()},
        {"space-game", "could not remove the old version: " + testing::not_a_folder_text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in_the_way);
        fs::remove_all(games_);
        fs::create_directories(games_);
        testing::write_bytes(games_ / c.in_the_way, "a file, not a folder");
        write_zip(archive_, {file_entry("space-game", "v2")});
        auto settled = install(archive_.string());
        ASSERT_FALSE(settled.ok);
        EXPECT_EQ(settled.json, message(c.message));
        EXPECT_EQ(read_bytes(games_ / c.in_the_way), "a file, not a folder");
        EXPECT_TRUE(fs::exists(archive_));
        EXPECT_FALSE(INSTALLING_GAMES.contains("space-game"));
    }
}

TEST_F(Install, InstallOverALinkReplacesTheLinkOnly) {
    TOVREL_SKIP_WITHOUT_LINKS();
    fs::create_directories(root_ / "elsewhere");
    testing::write_bytes(root_ / "elsewhere" / "precious", "keep me");
    for (const fs::path& target : {root_ / "elsewhere", root_ / "gone"}) {
        SCOPED_TRACE(target);
        fs::remove_all(games_);
        fs::create_directories(games_);
        fs::create_directory_symlink(target, games_ / "space-game");
        write_zip(archive_, {file_entry("space-game", "v2")});
        auto settled = install(archive_.string());
        ASSERT_TRUE(settled.ok) << settled.json;
        EXPECT_FALSE(fs::is_symlink(games_ / "space-game"));
        EXPECT_EQ(read_bytes(games_ / "space-game" / "space-game"), "v2");
        EXPECT_EQ(read_bytes(root_ / "elsewhere" / "precious"), "keep me");
    }
}

} // namespace
} // namespace tovrel
