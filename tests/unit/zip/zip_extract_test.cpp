// Unpacking real archives: entry names, the escape rule, folders, overwrites, execute bits and
// the reader's failures.
#include "games/zip_directory.hpp"
#include "games/zip_extract.hpp"
#include "platform/files.hpp"

#include "exact_files.hpp"
#include "system_texts.hpp"
#include "test_paths.hpp"
#include "zip_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

namespace tovrel::games {
namespace {

namespace fs = std::filesystem;
using testing::file_entry;
using testing::folder_entry;
using testing::read_bytes;
using testing::write_zip;

// Each test gets its own root folder with the archive path and an empty destination side by side.
// A test writes build.zip with write_zip, unpacks it with extract_zip, then compares unpacked()
// and outside() with what it expects.
class ZipExtract : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name together keep test processes that run at the same
        // time out of each other's folders.
        root_ = fs::temp_directory_path() /
                ("tovrel-zip-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early may have left a folder of the same name, and its files would turn
        // up in unpacked(). The next call makes root_ too, as the parent of "dest".
        fs::remove_all(root_);
        fs::create_directories(root_ / "dest");
        archive_ = root_ / "build.zip";
        dest_ = root_ / "dest";
    }
    void TearDown() override { testing::remove_exact(root_); }

    // Every path under the destination under its exact name, relative, sorted; folders end
    // with "/".
    std::vector<std::string> unpacked() const {
        std::vector<std::string> paths;
        // Nothing is sorted here: the order the tests compare against is the order in which
        // exact_tree yields its entries. Contents are dropped, so a test that cares about them
        // reads the file itself.
        for (const auto& [name, content] : testing::exact_tree(dest_)) {
            paths.push_back(name);
        }
        return paths;
    }
    // Nothing may appear anywhere under the test's root but the archive and the destination.
    std::vector<std::string> outside() const {
        std::vector<std::string> paths;
        for (const auto& item : fs::recursive_directory_iterator(root_)) {
            // A name such as "../x" would land at root_/x, one level above dest_, and so be listed
            // here. Places above root_ are not searched.
            auto relative = testing::generic_text(fs::relative(item.path(), root_));
            // The slash in "dest/" matters: a sibling called "dest2" begins with "dest" but is
            // still reported, while the folder "dest" itself is matched whole.
            if (relative != "build.zip" && relative != "dest" && !relative.starts_with("dest/")) {
                paths.push_back(relative);
            }
        }
        return paths;
    }

    fs::path root_;
    fs::path archive_;
    fs::path dest_;
};

TEST_F(ZipExtract, WritesFilesAndFoldersInOrder) {
    // "bin/game" and "win\\style.txt" have no folder entries, so their parents must be made on the
    // way. Ten entries give eleven paths: the two spellings of a.txt merge into one, and "bin/"
    // and "win/" are added.
    write_zip(archive_, {
                            file_entry("bin/game", "engine"),
                            folder_entry("data"),
                            file_entry("data/level1.bin", std::string(20000, 'L')).deflated(),
                            folder_entry("empty"),
                            file_entry("./a.txt", "first"),
                            file_entry("...", "dots"),
                            file_entry("..a", "dots-a"),
                            file_entry("win\\style.txt", "backslash"),
                            file_entry("note\\", "trailing backslash is a file"),
                            file_entry("a.txt", "second"),
                        });
    ASSERT_TRUE(extract_zip(archive_, dest_));
    // Names compare byte by byte, so "..." comes before "..a", and a folder such as "bin/" comes
    // just before what it holds.
    EXPECT_EQ(unpacked(), (std::vector<std::string>{"...", "..a", "a.txt", "bin/", "bin/game",
                                                    "data/", "data/level1.bin", "empty/", "note",
                                                    "win/", "win/style.txt"}));
    // Win32 path handling drops trailing dots from ordinary names, so this file is read by its
    // exact name and not through read_bytes like the others.
    EXPECT_EQ(testing::read_exact(dest_ / "..."), "dots");
    EXPECT_EQ(read_bytes(dest_ / "bin" / "game"), "engine");
    EXPECT_EQ(read_bytes(dest_ / "data" / "level1.bin"), std::string(20000, 'L'));
    // "./a.txt" and "a.txt" land on one file: the later entry wins.
    EXPECT_EQ(read_bytes(dest_ / "a.txt"), "second");
    EXPECT_EQ(read_bytes(dest_ / "win" / "style.txt"), "backslash");
}

TEST_F(ZipExtract, RefusesEveryNameThatLeavesTheDestination) {
    // "a/../b" and "sub/.." would resolve to places inside the destination, yet they are refused
    // as well: a ".." part is enough, wherever the whole path ends. The rest are rooted, drive or
    // network forms, with either slash.
    const char* names[] = {
        "../x", "a/../../x",          "a/../b",         "..\\x", "/etc/x", "\\x",   "C:\\x",
        "C:x",  "\\\\host\\share\\x", "//host/share/x", "z:/x",  "..",     "sub/.."};
    for (const char* name : names) {
        // Emptying the destination each round means the before.txt found below was written from
        // this round's archive and not left by the previous name.
        fs::remove_all(dest_);
        fs::create_directories(dest_);
        write_zip(archive_, {file_entry("before.txt", "kept"), file_entry(name, "evil"),
                             file_entry("after.txt", "never")});
        auto result = extract_zip(archive_, dest_);
        ASSERT_FALSE(result) << name;
        // The message quotes the name as the archive spells it, so "..\\x" keeps its backslash and
        // is not shown as "../x".
        EXPECT_EQ(result.error(), std::string("zip entry escapes game dir: ") + name);
        // What came before stays; nothing of the refused entry or after it is written.
        EXPECT_EQ(unpacked(), std::vector<std::string>{"before.txt"}) << name;
        EXPECT_TRUE(outside().empty()) << name;
    }
}

// No fixture is needed, because entry_target is only asked for a path: the destination named here
// is never created by the test.
TEST(EntryTarget, JudgesNamesTheWindowsWay) {
    const fs::path dest = "/games/x.new";
    // A letter before a colon is refused on every platform ("C:x" above, "D:" below), while a
    // digit there is an ordinary file name outside Windows.
    const std::pair<const char*, const char*> accepted[] = {
        {"./a.txt", "/games/x.new/a.txt"},
        {"a\\b\\c", "/games/x.new/a/b/c"},
        {"a//b", "/games/x.new/a/b"},
#if !defined(_WIN32)
        // On Windows "1:" reads as a root name, and the join leaves the destination.
        {"1:x", "/games/x.new/1:x"},
#endif
        {"...", "/games/x.new/..."},
        {"a/./b/", "/games/x.new/a/b"},
    };
    for (const auto& [name, target] : accepted) {
        auto result = entry_target(dest, name);
        ASSERT_TRUE(result) << name;
        // Paths compare part by part, so a doubled slash left in the result would go unnoticed
        // here, but a leftover "." part or a trailing slash would make the two unequal.
        EXPECT_EQ(*result, fs::path(target)) << name;
    }
    for (const char* name : {"..", "a/..", "\\\\?\\C:\\x", "\\\\.\\pipe\\x", "D:", "/"}) {
        EXPECT_FALSE(entry_target(dest, name)) << name;
    }
    // The length is given because a string_view made from the bare literal would stop at the zero
    // and test only "..". The five characters are two dots, the zero, the slash and the x, and the
    // zero must not disguise the dots.
    EXPECT_FALSE(entry_target(dest, std::string_view("..\0/x", 5)));
#if defined(_WIN32)
    EXPECT_FALSE(entry_target(dest, "1:x"));
#endif
}

TEST_F(ZipExtract, DecodesNamesByTheUtf8Flag) {
    // The "XX" holds the place of two bytes, so the later patch changes no length or offset.
    // "\x81" stands apart from "ber" because the b and e would otherwise be read as further hex
    // digits of the escape.
    write_zip(archive_, {
                            // Valid UTF-8 with the flag set: taken as UTF-8.
                            file_entry("\xC3\x96lfjord.txt", "utf8"),
                            // The same bytes without the flag: code page 437.
                            file_entry("XXlfjord.dat", "cp437"),
                            // Code page 437 bytes for "über".
                            file_entry(std::string("\x81") + "ber", "cp437 u"),
                        });
    // The writer flags every name that is UTF-8, so these bytes go in unflagged afterwards.
    ASSERT_EQ(testing::patch_bytes(archive_, "XXlfjord.dat", "\xC3\x96lfjord.dat"), 2);
    ASSERT_TRUE(extract_zip(archive_, dest_));
    EXPECT_EQ(read_bytes(dest_ / platform::utf8_path("\u00D6lfjord.txt")), "utf8");
    // Byte C3 is U+251C in code page 437 and byte 96 is U+00FB, so the two bytes that made one
    // letter under the flag make two characters here.
    EXPECT_EQ(read_bytes(dest_ / platform::utf8_path("\u251C\u00FBlfjord.dat")), "cp437");
    EXPECT_EQ(read_bytes(dest_ / platform::utf8_path("\u00FCber")), "cp437 u");
}

TEST_F(ZipExtract, MalformedBytesInAUtf8FlaggedNameBecomeReplacementCharacters) {
    write_zip(archive_, {file_entry(std::string("\x81") + "ber", "cp437 u"),
                         file_entry("a\xC3\xA9.txt", "flagged"), file_entry("plain.txt", "p")});
    // The writer flags only well-formed UTF-8, so the bytes are broken afterwards.
    ASSERT_EQ(testing::patch_bytes(archive_, "a\xC3\xA9.txt", "a\xFF\xFE.txt"), 2);
    ASSERT_TRUE(extract_zip(archive_, dest_));
    EXPECT_EQ(unpacked(),
              (std::vector<std::string>{"a\uFFFD\uFFFD.txt", "plain.txt", "\u00FCber"}));
    EXPECT_EQ(read_bytes(dest_ / platform::utf8_path("a\uFFFD\uFFFD.txt")), "flagged");
}

TEST_F(ZipExtract, MalformedFlaggedNamesAreStillJudged) {
    write_zip(archive_, {file_entry("\xC3\xA9/../../x", "evil")});
    // The name was valid UTF-8 when written, so its flag is set, and only the part before the ".."
    // steps is broken.
    ASSERT_EQ(testing::patch_bytes(archive_, "\xC3\xA9/../../x", "\xFF\xFE/../../x"), 2);
    auto result = extract_zip(archive_, dest_);
    ASSERT_FALSE(result);
    // The message holds the replacement characters, so the refusal quotes the decoded name and not
    // the raw bytes.
    EXPECT_EQ(result.error(), "zip entry escapes game dir: \uFFFD\uFFFD/../../x");
    EXPECT_TRUE(outside().empty());
}

TEST_F(ZipExtract, NamesAndPlacesAreReadFromAZip64Directory) {
    // More entries than the classic end record can count make the writer write ZIP64 records.
    std::vector<testing::ZipEntrySpec> entries;
    for (int i = 0; i < 65600; ++i) {
        entries.push_back(
            file_entry(i % 1000 == 0 ? fmt::format("\u00E9{}", i) : std::to_string(i), "ab"));
    }
    write_zip(archive_, entries);
    // This is the signature of the ZIP64 end record. Without the check, a writer that stayed with
    // the classic form would let the test pass without trying ZIP64 at all.
    ASSERT_NE(read_bytes(archive_).find("PK\x06\x06"), std::string::npos);
    auto file = platform::open_file(archive_, "rb");
    ASSERT_TRUE(file);
    auto directory = read_zip_directory(file.get());
    ASSERT_TRUE(directory) << directory.error();
    ASSERT_EQ(directory->entries.size(), entries.size());
    auto bytes = read_bytes(archive_);
    // Entries must come back in the order they were written. The assertions stop at the first
    // mismatch, which avoids tens of thousands of repeated failures.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = directory->entries[i];
        ASSERT_EQ(entry.name, i % 1000 == 0 ? fmt::format("\u00E9{}", i) : std::to_string(i)) << i;
        ASSERT_EQ(entry.uncompressed_size, 2U) << i;
        // Both offsets count from the start of the file: local_header must point at a local
        // header's signature, and data_start past that header's name and extra field, at the
        // content itself.
        ASSERT_EQ(bytes.compare(entry.local_header, 4, "PK\x03\x04"), 0) << i;
        ASSERT_EQ(bytes.compare(entry.data_start, 2, "ab"), 0) << i;
    }
    EXPECT_TRUE(check_entries_apart(*directory));
}

TEST(NameDecoding, CodePage437AndLossyUtf8) {
    // Bytes below 0x80 pass through unchanged, control bytes too: 0x01 stays 0x01 and does not
    // become the picture that code page 437 shows for it on screen.
    EXPECT_EQ(decode_cp437("plain\x01"), "plain\x01");
    EXPECT_EQ(decode_cp437("\x80\x9B\xE1\xFF"), "\u00C7\u00A2\u00DF\u00A0");
    EXPECT_EQ(decode_cp437("\xB0\xDB\xEA"), "\u2591\u2588\u03A9");
    // The b is joined on separately because it is a hex digit and would be taken into the escape.
    // It also shows that decoding goes on after the bad byte.
    EXPECT_EQ(decode_utf8_lossy(std::string("a\xFF") + "b"), std::string("a\uFFFD") + "b");
    EXPECT_EQ(decode_utf8_lossy("\xE2\x82\xAC"), "\u20AC");
}

TEST_F(ZipExtract, KeepsExecuteBitsAndNeverCreatesLinks) {
    // The modes are octal, with the file type in front: 0100000 is a regular file and 0120000 a
    // symbolic link. 0104755 adds the set-user-ID bit, which must be dropped while the execute
    // bits stay.
    write_zip(archive_, {
                            file_entry("game", "#!/bin/sh\n").mode(0100755),
                            file_entry("readme", "text").mode(0100644),
                            file_entry("setuid", "x").mode(0104755),
                            file_entry("link", "/etc/passwd").mode(0120777),
                        });
    ASSERT_TRUE(extract_zip(archive_, dest_));
#if !defined(_WIN32)
    // Windows files have no execute bits to keep.
    auto perms = [&](const char* name) { return fs::status(dest_ / name).permissions(); };
    EXPECT_NE(perms("game") & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(perms("readme") & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(perms("setuid") & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(perms("setuid") & fs::perms::set_uid, fs::perms::none);
    EXPECT_EQ(perms("link") & fs::perms::owner_exec, fs::perms::none);
#endif
    // A link entry is a plain file holding the link's text, with no bits from its mode.
    EXPECT_EQ(fs::symlink_status(dest_ / "link").type(), fs::file_type::regular);
    EXPECT_EQ(read_bytes(dest_ / "link"), "/etc/passwd");
    EXPECT_EQ(read_bytes(dest_ / "readme"), "text");
}

TEST_F(ZipExtract, EmptyArchiveWritesNothing) {
    write_zip(archive_, {});
    ASSERT_TRUE(extract_zip(archive_, dest_));
    EXPECT_TRUE(unpacked().empty());
}

TEST_F(ZipExtract, BadChecksumFailsAfterTheWholeEntryIsWritten) {
    const std::string data = "the whole payload of the entry";
    write_zip(archive_, {file_entry("payload.bin", data), file_entry("next", "n")});
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string stored(reinterpret_cast<const char*>(&crc), 4);
    // Flipping one bit gives a value that surely differs from the right checksum and has the same
    // four bytes of length, so the patch moves nothing.
    std::uint32_t wrong = crc ^ 0x1u;
    ASSERT_EQ(testing::patch_bytes(archive_, stored,
                                   std::string(reinterpret_cast<const char*>(&wrong), 4)),
              2);
    auto result = extract_zip(archive_, dest_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Invalid checksum");
    // The checksum is known only once all the data has been read, so the complete file is already
    // there and is left in place. Entries after the failed one are not unpacked.
    EXPECT_EQ(read_bytes(dest_ / "payload.bin"), data);
    EXPECT_FALSE(fs::exists(dest_ / "next"));
}

TEST_F(ZipExtract, DamagedDeflateStream) {
    write_zip(archive_, {file_entry("level.bin", std::string(50000, 'z')).deflated()});
    auto bytes = read_bytes(archive_);
    // A block header of type 3, which deflate reserves.
    bytes[testing::first_entry_data_offset(bytes)] = '\xFF';
    testing::write_bytes(archive_, bytes);
    auto result = extract_zip(archive_, dest_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "corrupt deflate stream");
}

TEST_F(ZipExtract, ReaderFailuresInTheirForms) {
    // An encrypted entry.
    write_zip(archive_, {file_entry("secret.bin", "hidden").encrypted("pw")});
    auto encrypted = extract_zip(archive_, dest_);
    ASSERT_FALSE(encrypted);
    EXPECT_EQ(encrypted.error(), "unsupported Zip archive: Password required to decrypt file");

    // Not an archive at all.
    testing::write_bytes(archive_, "this is not a zip archive, just text");
    auto not_zip = extract_zip(archive_, dest_);
    ASSERT_FALSE(not_zip);
    // Only the prefix is fixed, and the reader's own detail may follow it; the full text is
    // printed if the prefix is wrong.
    EXPECT_TRUE(not_zip.error().starts_with("invalid Zip archive: ")) << not_zip.error();

    // No file: the system's own text.
    auto missing = extract_zip(root_ / "missing.zip", dest_);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), testing::missing_file_text());
    // This covers all three cases at once: the encrypted entry must not leave even an empty
    // secret.bin behind.
    EXPECT_TRUE(unpacked().empty());
}

TEST_F(ZipExtract, UnsupportedMethod) {
    write_zip(archive_, {file_entry("a.bin", "stored data")});
    auto bytes = read_bytes(archive_);
    // The method field, in the local header (offset 8) and the central header (offset 10).
    bytes[8] = 6; // imploded
    // The central header follows the entry's name and data, so its place is searched for and not
    // assumed.
    auto central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    bytes[central + 10] = 6;
    testing::write_bytes(archive_, bytes);
    auto result = extract_zip(archive_, dest_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "unsupported Zip archive: Compression method not supported");
}

TEST_F(ZipExtract, SystemFailureWhenAFileCannotBeCreated) {
    // "x" is already a file when "x/y" needs it as a folder, so the system refuses. Its wording
    // differs between platforms, hence only a non-empty text is required, and the first file must
    // keep its content.
    write_zip(archive_, {file_entry("x", "file"), file_entry("x/y", "under a file")});
    auto result = extract_zip(archive_, dest_);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(read_bytes(dest_ / "x"), "file");
}

TEST_F(ZipExtract, AFullDiskFailsWithTheSystemsText) {
#if defined(_WIN32)
    // The skip also returns from the test, so nothing below it runs on Windows.
    GTEST_SKIP() << "needs a symbolic link to a full device, which Wine cannot make";
#endif
    // /dev/full takes no byte: where the entry's file would be, writes fail as on a full disk.
    write_zip(archive_, {file_entry("big.bin", std::string(100000, 'x')).deflated()});
    // The link has the entry's own name, so opening that path for writing reaches the device. The
    // failure must be reported even if buffering delays it until the file is flushed or closed.
    fs::create_symlink("/dev/full", dest_ / "big.bin");
    auto result = extract_zip(archive_, dest_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No space left on device");
}

} // namespace
} // namespace tovrel::games
