// Archives a hostile or broken server could send, through install_game: each one fails with its
// message, the launcher lives on, no staging or game folder is left and the archive stays.
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "core/game_lists.hpp"
#include "recording_app.hpp"
#include "zip_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::raw_zip;
using testing::RawEntry;
using testing::RawRecord;

using testing::crc32_of;
using testing::raw_deflate;

RawEntry stored(std::string name, std::string data) {
    RawEntry entry{.name = std::move(name), .data = std::move(data)};
    entry.crc = crc32_of(entry.data);
    entry.uncompressed_size = entry.data.size();
    return entry;
}

// ZIP64 end records whose directory offset plus size wraps around the 64-bit range.
std::string wrapping_directory() {
    std::string bytes;
    const auto record = RawRecord{}
                            .u32(0x06064b50)
                            .u64(44)
                            .u16(45)
                            .u16(45)
                            .u32(0)
                            .u32(0)
                            .u64(1)
                            .u64(1)
                            .u64(0x40)
                            .u64(0xFFFFFFFFFFFFFFF0ULL)
                            .bytes;
    const auto locator = RawRecord{}.u32(0x07064b50).u32(0).u64(0).u32(1).bytes;
    const auto end = RawRecord{}
                         .u32(0x06054b50)
                         .u16(0)
                         .u16(0)
                         .u16(0xFFFF)
                         .u16(0xFFFF)
                         .u32(0xFFFFFFFF)
                         .u32(0xFFFFFFFF)
                         .u16(0)
                         .bytes;
    return record + locator + end;
}

// A ZIP64 extra field that claims more bytes than the extra block it sits in.
std::string zip64_extra_past_its_record() {
    RawEntry entry = stored("a.bin", "data");
    entry.central_uncompressed_size = 0xFFFFFFFF;
    entry.central_extra = RawRecord{}.u16(0x0001).u16(0xFFF0).u64(4).bytes;
    return raw_zip({entry});
}

// 1 byte declared, 200 MB of zeros inside.
std::string inflates_past_its_size() {
    const std::string big(200'000'000, '\0');
    RawEntry entry{.name = "big.bin", .data = raw_deflate(big), .method = 8};
    entry.crc = crc32_of(big);
    entry.uncompressed_size = 1;
    return raw_zip({entry});
}

// Every directory entry points at the one local header.
std::string entries_sharing_a_header() {
    std::vector<RawEntry> entries;
    for (int i = 0; i < 50; ++i) {
        RawEntry entry = stored(fmt::format("copy{}.bin", i), std::string(4096, 'x'));
        entry.central_offset = 0;
        entries.push_back(entry);
    }
    // Only the first local header is real; the others would never be read.
    std::string bytes = testing::local_header(entries[0]);
    const std::uint64_t directory_offset = bytes.size();
    for (const auto& entry : entries) {
        bytes += testing::central_header(entry, 0);
    }
    return bytes +
           testing::end_record(entries.size(), bytes.size() - directory_offset, directory_offset);
}

// The second entry's local header lies inside the first entry's data.
std::string entry_inside_another() {
    RawEntry inner = stored("inner.bin", "payload");
    const std::string inner_header = testing::local_header(inner);
    RawEntry outer = stored("outer.bin", "head" + inner_header + "tail");
    inner.central_offset = 30 + outer.name.size() + 4;
    std::string bytes = testing::local_header(outer);
    const std::uint64_t directory_offset = bytes.size();
    bytes += testing::central_header(outer, 0) + testing::central_header(inner, 0);
    return bytes + testing::end_record(2, bytes.size() - directory_offset, directory_offset);
}

// The entry's compressed size reaches past the start of the central directory.
std::string data_past_the_directory() {
    RawEntry entry = stored("a.bin", "data");
    entry.central_compressed_size = 4000;
    return raw_zip({entry});
}

// A directory entry count far beyond what the directory's size can hold.
std::string count_beyond_the_directory() {
    std::string bytes = raw_zip({stored("a.bin", "data")});
    const std::string end = testing::end_record(0xFFFE, 46 + 5, 30 + 5 + 4);
    return bytes.substr(0, bytes.size() - end.size()) + end;
}

struct HostileCase {
    const char* what;
    std::string (*archive)();
    const char* message;

    friend void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.what; }
};

class HostileArchive : public ::testing::TestWithParam<HostileCase> {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                fmt::format("tovrel-hostile-{}-{}", ::getpid(), GetParam().what);
        fs::remove_all(root_);
        app_ = std::make_shared<testing::RecordingAppHandle>(root_);
        fs::create_directories(root_ / "tovrel");
        archive_ = root_ / "tovrel" / "space-game-1-linux.zip";
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    std::shared_ptr<testing::RecordingAppHandle> app_;
    fs::path archive_;
};

TEST_P(HostileArchive, FailsWithItsMessageAndLeavesNothing) {
    testing::write_bytes(archive_, GetParam().archive());
    auto settled =
        testing::call_command(app::launcher_command_table(), "install_game",
                              {{"zipPath", archive_.string()}, {"gameName", "Space Game"}}, app_);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->ok);
    EXPECT_EQ(settled->json, Json(GetParam().message).dump());
    const fs::path games = root_ / "tovrel" / "games";
    EXPECT_FALSE(fs::exists(games / "space-game.new"));
    EXPECT_FALSE(fs::exists(games / "space-game"));
    EXPECT_TRUE(fs::exists(archive_));
    EXPECT_FALSE(INSTALLING_GAMES.contains("space-game"));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchive,
    ::testing::Values(
        HostileCase{"wrapping_directory", wrapping_directory,
                    "invalid Zip archive: the central directory lies outside the archive"},
        HostileCase{"zip64_extra_past_its_record", zip64_extra_past_its_record,
                    "invalid Zip archive: a ZIP64 extra field is damaged"},
        HostileCase{"inflates_past_its_size", inflates_past_its_size,
                    "invalid Zip archive: entry big.bin is larger than its header says"},
        HostileCase{"entries_sharing_a_header", entries_sharing_a_header,
                    "invalid Zip archive: entries overlap"},
        HostileCase{"entry_inside_another", entry_inside_another,
                    "invalid Zip archive: entries overlap"},
        HostileCase{"data_past_the_directory", data_past_the_directory,
                    "invalid Zip archive: an entry's data runs into the central directory"},
        HostileCase{"count_beyond_the_directory", count_beyond_the_directory,
                    "invalid Zip archive: the central directory is too small for its entry count"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.what); });

} // namespace
} // namespace tovrel
