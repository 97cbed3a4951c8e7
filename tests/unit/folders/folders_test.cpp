// The game folder-name rule, archive names and the data folder.
#include "games/folders.hpp"

#include "recording_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tovrel::games {
namespace {

TEST(GameFolderName, FollowsTheRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"Space Game 2", "space-game-2"},
        {"Sky Port: Origins", "sky-port--origins"},
        {"a.b/c\\d", "a-b-c-d"},
        // Capital I with dot above lowers to "i" and a combining dot: two characters.
        {"\u0130x", "i-x"},
        // The Kelvin sign lowers to the ASCII letter.
        {"\u212A9", "k9"},
        {"_Beta_", "_beta_"},
        {" Foo!", "-foo-"},
        {"\u00D6lfjord", "-lfjord"},
        {"", "game"},
        {"***", "game"},
        {"-", "game"},
        {"--a--", "--a--"},
        {"1.0.2", "1-0-2"},
        {"windows", "windows"},
        {"Foo Bar", "foo-bar"},
        {"foo.bar", "foo-bar"},
        {"foo_bar", "foo_bar"},
        // A character outside the BMP is one character, one dash.
        {"a\U0001F600b", "a-b"},
        {"tab\there\n", "tab-here-"},
        // Bytes that are not UTF-8 still give a name that is safe as a folder.
        {"a\xff\xfe\x62", "a--b"}, // \x62 is "b"
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(game_folder_name(input), expected) << "input: " << input;
    }
}

TEST(GameFolderName, NeverLeavesAPathCharacter) {
    for (const char* input : {".", "..", "../..", "C:\\x", "/etc/passwd", "\u0130\u0130"}) {
        auto name = game_folder_name(input);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << name;
    }
}

TEST(ArchiveFileName, JoinsTheThreeFolderNames) {
    EXPECT_EQ(archive_file_name("Space Game", "1.2", "windows"), "space-game-1-2-windows.zip");
    EXPECT_EQ(archive_file_name("", "", ""), "game-game-game.zip");
    EXPECT_EQ(archive_file_name("Sky Port: Origins", "2.0-beta", "linux"),
              "sky-port--origins-2-0-beta-linux.zip");
}

class DataFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tovrel-folders-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(DataFolder, IsCreatedWithItsParentsUnderTheAppDirectory) {
    testing::RecordingAppHandle app(root_ / "deep" / "app");
    auto folder = data_folder(app);
    EXPECT_EQ(folder, root_ / "deep" / "app" / "tovrel");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A second call finds it there and gives the same path.
    EXPECT_EQ(data_folder(app), folder);
}

TEST_F(DataFolder, FallsBackToTheWorkingFolder) {
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    testing::RecordingAppHandle app(std::nullopt);
    auto folder = data_folder(app);
    EXPECT_EQ(folder, std::filesystem::path(".") / "tovrel");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "tovrel"));
    std::filesystem::current_path(before);
}

TEST_F(DataFolder, GivesThePathEvenWhenItCannotBeCreated) {
    // A file where a parent folder should be.
    std::filesystem::path blocker = root_ / "blocker";
    { std::ofstream(blocker) << "x"; }
    testing::RecordingAppHandle app(blocker / "app");
    EXPECT_EQ(data_folder(app), blocker / "app" / "tovrel");
    EXPECT_FALSE(std::filesystem::exists(blocker / "app"));
}

} // namespace
} // namespace tovrel::games
