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
using testing::central_header;
using testing::crc32_of;
using testing::local_header;
using testing::raw_deflate;
using testing::raw_zip;
using testing::RawEntry;
using testing::RawRecord;

RawEntry stored(std::string name, std::string data) {
    RawEntry entry{.name = std::move(name), .data = std::move(data)};
    entry.crc = crc32_of(entry.data);
    entry.uncompressed_size = entry.data.size();
    return entry;
}

// ZIP64 end records whose directory offset plus size wraps around the 64-bit range.
std::string wrapping_directory() {
    const auto records = testing::zip64_end_records(1, 0x40, 0xFFFFFFFFFFFFFFF0ULL, 0);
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
    return records + end;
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

// 20 central headers naming one local header and its one deflate stream of 10 MiB of zeros:
// 200 MiB if unpacked, from an archive of about 13 KB. The local header and data are appended
// to `bytes`; the directory naming them is returned.
std::string append_bomb(std::string& bytes) {
    const std::string zeros(10 << 20, '\0');
    RawEntry entry{.name = "bomb.bin", .data = raw_deflate(zeros), .method = 8};
    entry.crc = crc32_of(zeros);
    entry.uncompressed_size = zeros.size();
    const std::uint64_t at = bytes.size();
    bytes += local_header(entry);
    std::string directory;
    for (int i = 0; i < 20; ++i) {
        entry.name = fmt::format("bomb{:02}.bin", i);
        directory += central_header(entry, at);
    }
    return directory;
}

// 20 small entries, each with its own local header: what a checker of this directory sees.
std::string append_harmless(std::string& bytes) {
    std::string directory;
    for (int i = 0; i < 20; ++i) {
        const RawEntry entry = stored(fmt::format("readme{:02}.txt", i), "harmless");
        directory += central_header(entry, bytes.size());
        bytes += local_header(entry);
    }
    return directory;
}

struct EndRecord {
    std::uint16_t disk = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t disk_entries = 0;
    std::uint16_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint16_t comment_length = 0;

    [[nodiscard]] std::string bytes() const {
        return RawRecord{}
            .u32(0x06054b50)
            .u16(disk)
            .u16(directory_disk)
            .u16(disk_entries)
            .u16(entries)
            .u32(size)
            .u32(offset)
            .u16(comment_length)
            .bytes;
    }
};

// How the later of two end records is damaged.
enum class LaterRecord {
    counts_differ,
    comment_past_the_file,
    size_into_the_record,  // one byte more: the directory would run into the record itself
    size_past_its_headers, // one byte more, a byte that lies before the record but is no header
    names_disk_1,
};

// A consistent end record naming the bomb's directory, then the harmless directory with a later
// end record damaged in one way.
std::string two_end_records(LaterRecord damage) {
    std::string bytes;
    const std::string bomb = append_bomb(bytes);
    const std::uint64_t bomb_offset = bytes.size();
    bytes += bomb + testing::end_record(20, bomb.size(), bomb_offset);
    const std::string harmless = append_harmless(bytes);
    EndRecord later{
        .disk_entries = 20, .entries = 20, .size = harmless.size(), .offset = bytes.size()};
    bytes += harmless;
    switch (damage) {
    case LaterRecord::counts_differ:
        later.disk_entries = 19;
        break;
    case LaterRecord::comment_past_the_file:
        later.comment_length = 40;
        break;
    case LaterRecord::size_into_the_record:
        later.size += 1;
        break;
    case LaterRecord::size_past_its_headers:
        later.size += 1;
        bytes += '\0';
        break;
    case LaterRecord::names_disk_1:
        later.disk = 1;
        later.directory_disk = 1;
        break;
    }
    return bytes + later.bytes();
}

// A ZIP64 locator, and the ZIP64 record it names holding the bomb's directory, in front of an
// ordinary end record whose fields are not full and name the harmless directory.
std::string zip64_locator_before_a_plain_record() {
    std::string bytes;
    const std::string bomb = append_bomb(bytes);
    const std::string harmless = append_harmless(bytes);
    const std::uint64_t harmless_offset = bytes.size();
    bytes += harmless;
    const std::uint64_t bomb_offset = bytes.size();
    bytes += bomb;
    const std::uint64_t record_offset = bytes.size();
    bytes += testing::zip64_end_records(20, bomb.size(), bomb_offset, record_offset);
    return bytes + testing::end_record(20, harmless.size(), harmless_offset);
}

// A stored entry first, then one packed with `method`; `data` is real data of that method.
std::string packed_with(std::uint16_t method, std::string data, std::string_view unpacked,
                        std::uint16_t flags = 0) {
    RawEntry entry{.name = "packed.txt", .data = std::move(data), .method = method};
    entry.crc = crc32_of(unpacked);
    entry.uncompressed_size = unpacked.size();
    entry.flags = flags;
    return raw_zip({stored("before.txt", "written first"), entry});
}

std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// "packed with bzip2\n" as Python's bz2 module packs it.
std::string bzip2_entry() {
    return packed_with(12,
                       from_hex("425a6839314159265359ddf07a0200000759800010400010003e68449020002"
                                "208c9a60d0a600039f7a26f455818312068bb9229c28486ef83d010"),
                       "packed with bzip2\n");
}

// "packed with lzma\n" as Python's zipfile packs it: LZMA's version and properties, then the
// stream with its end marker (general-purpose bit 1).
std::string lzma_entry() {
    return packed_with(14,
                       from_hex("090405005d000080000038184899cd5c1c254cde39aa558d68c380344b2fe07f"
                                "ffe8518000"),
                       "packed with lzma\n", 0x0002);
}

// Deflate64 differs from deflate only in distances past 32 KiB and in length code 285, neither
// of which a short text uses: its deflate stream is a deflate64 stream too.
std::string deflate64_entry() {
    return packed_with(9, raw_deflate("packed with deflate64\n"), "packed with deflate64\n");
}

// An entry marked encrypted by these general-purpose flags, `method` for its data, `extra` in
// both headers.
std::string encrypted_entry(std::uint16_t flags, std::uint16_t method = 0,
                            const std::string& extra = {}) {
    // Traditional encryption puts a 12-byte header before the data; nothing is decrypted here.
    RawEntry entry = stored("secret.bin", std::string(12, '\x5A') + "hidden");
    entry.flags = flags;
    entry.method = method;
    entry.uncompressed_size = 6;
    entry.central_extra = extra;
    entry.local_extra = extra;
    return raw_zip({entry});
}

// WinZip's AES: method 99, and the real method (deflate) in its extra field 0x9901.
std::string aes_entry() {
    return encrypted_entry(0x0001, 99,
                           RawRecord{}.u16(0x9901).u16(7).u16(2).raw("AE").u8(3).u16(8).bytes);
}

// The data holds 10 bytes where the headers declare 20; its CRC-32 is that of the 10 bytes, so
// the length is the only thing wrong.
std::string shorter_than_declared(bool deflate) {
    const std::string data = "0123456789";
    RawEntry entry = stored("short.bin", deflate ? raw_deflate(data) : data);
    entry.method = deflate ? 8 : 0;
    entry.crc = crc32_of(data);
    entry.uncompressed_size = 20;
    return raw_zip({entry});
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

constexpr const char* OVERLAP = "invalid Zip archive: entries overlap";
constexpr const char* MULTI_DISK =
    "unsupported Zip archive: Support for multi-disk files is not implemented";
constexpr const char* UNSUPPORTED_METHOD =
    "unsupported Zip archive: Compression method not supported";
constexpr const char* PASSWORD = "unsupported Zip archive: Password required to decrypt file";
constexpr const char* SHORT_ENTRY =
    "invalid Zip archive: entry short.bin is shorter than its header says";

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
                    "invalid Zip archive: the central directory is too small for its entry count"},
        // The later record is refused, and the earlier one, consistent, names the bomb.
        HostileCase{"later_record_counts_differ",
                    [] { return two_end_records(LaterRecord::counts_differ); }, OVERLAP},
        HostileCase{"later_record_comment_past_the_file",
                    [] { return two_end_records(LaterRecord::comment_past_the_file); }, OVERLAP},
        HostileCase{"later_record_size_into_the_record",
                    [] { return two_end_records(LaterRecord::size_into_the_record); }, OVERLAP},
        // The later record is consistent, and taken: its directory is not what its size says.
        HostileCase{"later_record_size_past_its_headers",
                    [] { return two_end_records(LaterRecord::size_past_its_headers); },
                    "invalid Zip archive: the central directory's size differs from its headers"},
        HostileCase{"later_record_names_disk_1",
                    [] { return two_end_records(LaterRecord::names_disk_1); }, MULTI_DISK},
        // The locator is followed, whatever the fields of the record after it hold.
        HostileCase{"zip64_locator_before_a_plain_record", zip64_locator_before_a_plain_record,
                    OVERLAP},
        HostileCase{"bzip2_entry", bzip2_entry, UNSUPPORTED_METHOD},
        HostileCase{"lzma_entry", lzma_entry, UNSUPPORTED_METHOD},
        HostileCase{"deflate64_entry", deflate64_entry, UNSUPPORTED_METHOD},
        HostileCase{"encrypted_entry", [] { return encrypted_entry(0x0001); }, PASSWORD},
        HostileCase{"strong_encryption", [] { return encrypted_entry(0x0041); }, PASSWORD},
        HostileCase{"aes_encryption", aes_entry, PASSWORD},
        HostileCase{"masked_local_header", [] { return encrypted_entry(0x2000); }, PASSWORD},
        HostileCase{"stored_entry_shorter_than_declared",
                    [] { return shorter_than_declared(false); }, SHORT_ENTRY},
        HostileCase{"deflated_entry_shorter_than_declared",
                    [] { return shorter_than_declared(true); }, SHORT_ENTRY}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.what); });

} // namespace
} // namespace tovrel
