// Archives as the common writers make them unpack to the tree their writer packed: one table of
// archives, each unpacked by the launcher and compared, item by item with sizes and CRC-32s, with
// the tree expected of it and, on Linux, with what Python's zipfile unpacks from it.
#include "games/zip_extract.hpp"
#include "platform/files.hpp"

#include "test_paths.hpp"
#include "zip_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tovrel::games {
namespace {

namespace fs = std::filesystem;
using testing::file_entry;
using testing::folder_entry;
using testing::RawEntry;
using testing::read_bytes;

// An unpacked tree, one line per item keyed and sorted by its name: "folder NAME/" or
// "file SIZE CRC-32 NAME", the form of the manifests beside the committed archives
// (tests/data/zip/README.md).
using Tree = std::map<std::string, std::string>;

// The CRC-32 of a file read in pieces, as an entry of several hundred MiB is not read whole;
// the buffer is the caller's, as a tree of 65,536 files would otherwise clear a MiB for each.
std::uint32_t crc_of_file(const fs::path& file, std::vector<char>& buffer) {
    std::ifstream in(file, std::ios::binary);
    uLong crc = crc32(0, nullptr, 0);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()),
                    static_cast<uInt>(in.gcount()));
    }
    return static_cast<std::uint32_t>(crc);
}

// What a tree is expected to hold: files and folders by their unpacked names, with every
// folder above them; a later file of the same name replaces the earlier one, as on unpacking.
class ExpectedTree {
  public:
    ExpectedTree& file(const std::string& name, std::uint64_t size, std::uint32_t crc) {
        folders_above(name);
        tree_[name] = fmt::format("file {} {:08x} {}", size, crc, name);
        return *this;
    }
    ExpectedTree& file(const std::string& name, std::string_view data) {
        return file(name, data.size(), testing::crc32_of(data));
    }
    ExpectedTree& folder(const std::string& name) {
        folders_above(name);
        const std::string with_slash = name.ends_with('/') ? name : name + "/";
        tree_[with_slash] = "folder " + with_slash;
        return *this;
    }
    [[nodiscard]] const Tree& tree() const { return tree_; }

  private:
    void folders_above(const std::string& name) {
        for (auto slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
             slash = name.find('/', slash + 1)) {
            tree_[name.substr(0, slash + 1)] = "folder " + name.substr(0, slash + 1);
        }
    }
    Tree tree_;
};

Tree tree_of(const fs::path& folder) {
    ExpectedTree tree;
    std::vector<char> buffer(1 << 20);
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string name = testing::generic_text(item.path().lexically_relative(folder));
        if (item.is_directory()) {
            tree.folder(name);
        } else {
            tree.file(name, item.file_size(), crc_of_file(item.path(), buffer));
        }
    }
    return tree.tree();
}

// The first item where the two trees part, rather than two lists of 65,536 lines.
void expect_same_tree(const Tree& unpacked, const Tree& expected, const char* against) {
    auto [one, other] = std::ranges::mismatch(unpacked, expected);
    if (one == unpacked.end() && other == expected.end()) {
        return;
    }
    ADD_FAILURE() << "against " << against << ": unpacked "
                  << (one == unpacked.end() ? "nothing more" : "\"" + one->second + "\"")
                  << " where "
                  << (other == expected.end() ? "nothing more" : "\"" + other->second + "\"")
                  << " was expected (" << unpacked.size() << " items unpacked, " << expected.size()
                  << " expected)";
}

// What the launcher must unpack from an archive: the tree expected of it, if one is known
// beside the writer's own reader, and whether Python's zipfile unpacks the same names, so that
// its extraction is an opinion of its own on Linux.
struct Expected {
    std::optional<Tree> tree;
    bool ask_python = true;
};

struct OrdinaryCase {
    const char* what;
    // Made by Linux programs, which a Windows program under Wine cannot start.
    bool needs_linux_programs;
    // Writes the archive (with `scratch` for anything else it needs) and says what it unpacks to.
    std::function<Expected(const fs::path& archive, const fs::path& scratch)> make;

    friend void PrintTo(const OrdinaryCase& row, std::ostream* out) { *out << row.what; }
};

void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

bool holds(const fs::path& archive, const char* signature) {
    return read_bytes(archive).find(signature) != std::string::npos;
}

// The tree the Linux writers pack: folders (one of them empty), an executable, an empty file,
// compressible data and a name outside ASCII.
constexpr const char* PYTHON_WRITER = R"(
import sys, zipfile
path, force = sys.argv[1], sys.argv[2] == "zip64"
if force:
    # Every size, offset and count then goes through the ZIP64 records.
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
def put(z, name, data, method):
    info = zipfile.ZipInfo(name)
    info.compress_type = method
    with z.open(info, "w", force_zip64=force) as f:
        f.write(data)
with zipfile.ZipFile(path, "w") as z:
    z.mkdir("bin")
    put(z, "bin/game", b"#!/bin/sh\n", zipfile.ZIP_STORED)
    put(z, "empty.txt", b"", zipfile.ZIP_DEFLATED)
    put(z, "data/level.bin", b"level" * 10000, zipfile.ZIP_DEFLATED)
    put(z, "data/caf\u00e9.txt", b"utf-8 name", zipfile.ZIP_DEFLATED)
    z.mkdir("data/notes")
)";

OrdinaryCase python_zipfile(const char* what, const char* mode) {
    return {what, true, [mode](const fs::path& archive, const fs::path& scratch) {
                testing::write_bytes(scratch / "writer.py", PYTHON_WRITER);
                run(fmt::format("python3 '{}' '{}' {}", (scratch / "writer.py").string(),
                                archive.string(), mode));
                EXPECT_EQ(holds(archive, "PK\x06\x06"), std::string(mode) == "zip64");
                return Expected{};
            }};
}

OrdinaryCase bsdtar() {
    return {"bsdtar", true, [](const fs::path& archive, const fs::path& scratch) {
                fs::create_directories(scratch / "bin");
                fs::create_directories(scratch / "data" / "notes");
                testing::write_bytes(scratch / "bin" / "game", "#!/bin/sh\n");
                testing::write_bytes(scratch / "empty.txt", "");
                testing::write_bytes(scratch / "data" / "level.bin", std::string(50000, 'l'));
                testing::write_bytes(scratch / "data" / platform::utf8_path("caf\u00e9.txt"),
                                     "utf-8 name");
                // Deflate, written as a stream: every file entry carries a data descriptor.
                run(fmt::format("bsdtar --format zip -cf '{}' -C '{}' bin empty.txt data",
                                archive.string(), scratch.string()));
                return Expected{};
            }};
}

Tree manifest(const std::string& name) {
    std::ifstream in(fs::path(TOVREL_TEST_DATA) / "zip" / (name + ".manifest"), std::ios::binary);
    Tree tree;
    for (std::string line; std::getline(in, line);) {
        // "folder NAME/" or "file SIZE CRC NAME": the name is all after the fields before it.
        std::size_t name_at = line.find(' ') + 1;
        if (line.starts_with("file ")) {
            name_at = line.find(' ', line.find(' ', name_at) + 1) + 1;
        }
        tree[line.substr(name_at)] = line;
    }
    EXPECT_FALSE(tree.empty()) << "no manifest for " << name;
    return tree;
}

// An archive made once by another writer (tests/data/zip/make-fixtures.sh shows how); its
// manifest is Python's extraction already.
OrdinaryCase committed(const char* name) {
    return {name, false, [name](const fs::path& archive, const fs::path&) {
                fs::copy_file(fs::path(TOVREL_TEST_DATA) / "zip" / (std::string(name) + ".zip"),
                              archive);
                return Expected{manifest(name), false};
            }};
}

OrdinaryCase folders_empty_files_and_names() {
    return {"folders_empty_files_and_names", false, [](const fs::path& archive, const fs::path&) {
                const std::string level(50000, 'l');
                testing::write_zip(
                    archive, {
                                 folder_entry("bin"),
                                 file_entry("bin/game", "#!/bin/sh\n").mode(0100755),
                                 file_entry("empty.txt", "").deflated(),
                                 file_entry("empty-stored.txt", ""),
                                 file_entry("data/level.bin", level).deflated(),
                                 // Written with the UTF-8 flag.
                                 file_entry("data/caf\u00e9.txt", "utf-8 name"),
                                 folder_entry("data/notes/"),
                                 file_entry("deep/er/than/its/folders.txt", "no folder entries"),
                                 // Code page 437 bytes for "über", which are not UTF-8: unflagged.
                                 file_entry("\x81"
                                            "ber.txt",
                                            "code page 437 name"),
                             });
                ExpectedTree tree;
                tree.folder("bin")
                    .file("bin/game", "#!/bin/sh\n")
                    .file("empty.txt", "")
                    .file("empty-stored.txt", "")
                    .file("data/level.bin", level)
                    .file("data/caf\u00e9.txt", "utf-8 name")
                    .folder("data/notes")
                    .file("deep/er/than/its/folders.txt", "no folder entries")
                    .file("\u00FCber.txt", "code page 437 name");
                return Expected{tree.tree()};
            }};
}

// One deflated entry, fed to the writer a MiB at a time: a block of 4 KiB repeated, each MiB
// with its own number, so the data is neither trivial nor slow to deflate.
OrdinaryCase a_large_entry() {
    return {"an_entry_of_300_mib", false, [](const fs::path& archive, const fs::path&) {
                constexpr std::size_t MIB = 1 << 20;
                constexpr std::size_t BLOCKS = 300;
                std::string pattern(4096, '\0');
                for (std::size_t i = 0; i < pattern.size(); ++i) {
                    pattern[i] = static_cast<char>((i * 2654435761U) >> 13);
                }
                std::string block;
                while (block.size() < MIB) {
                    block += pattern;
                }
                testing::ZipFileWriter writer(archive);
                writer.begin(file_entry("big/large.bin", "").deflated());
                uLong crc = crc32(0, nullptr, 0);
                for (std::size_t b = 0; b < BLOCKS; ++b) {
                    const std::string number = fmt::format("block {:09}\n", b);
                    block.replace(0, number.size(), number);
                    writer.write(block);
                    crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()),
                                static_cast<uInt>(block.size()));
                }
                writer.end();
                writer.finish();
                ExpectedTree tree;
                tree.file("big/large.bin", BLOCKS * MIB, static_cast<std::uint32_t>(crc));
                return Expected{tree.tree()};
            }};
}

// Small entries, stored and deflated in turn, a thousand to a folder. More than 65,535 need
// the ZIP64 records; exactly 65,535 fit the classic end record, whose count is then 0xFFFF.
OrdinaryCase many_entries(const char* what, int count) {
    return {what, false, [count](const fs::path& archive, const fs::path&) {
                testing::ZipFileWriter writer(archive);
                ExpectedTree tree;
                for (int i = 0; i < count; ++i) {
                    const std::string name = fmt::format("many/{:02}/{:05}.txt", i / 1000, i);
                    const std::string data = fmt::format("entry {}\n", i);
                    auto spec = file_entry(name, data);
                    writer.add(i % 2 == 0 ? spec : spec.deflated());
                    tree.file(name, data);
                }
                writer.finish();
                EXPECT_EQ(holds(archive, "PK\x06\x06"), count > 0xFFFF);
                EXPECT_EQ(holds(archive, "PK\x06\x07"), count > 0xFFFF);
                return Expected{tree.tree()};
            }};
}

RawEntry named(std::string stored_name, std::string data, std::string extra = {},
               std::uint16_t flags = 0) {
    RawEntry entry{.name = std::move(stored_name), .data = std::move(data)};
    entry.crc = testing::crc32_of(entry.data);
    entry.uncompressed_size = entry.data.size();
    entry.central_extra = extra;
    entry.local_extra = std::move(extra);
    entry.flags = flags;
    return entry;
}

constexpr std::uint16_t UTF8_FLAG = 0x0800;

// Names stored in code page 437 (bit 11 clear) beside an Info-ZIP Unicode Path field whose
// CRC-32 matches the stored bytes, as Java's and JavaScript's ZIP libraries write them: the
// field's UTF-8 name is the name. Python's zipfile reads the stored bytes instead.
OrdinaryCase unicode_path_fields() {
    return {
        "unicode_path_fields_that_match", false, [](const fs::path& archive, const fs::path&) {
            using testing::unicode_path_extra;
            testing::write_bytes(
                archive,
                testing::raw_zip({
                    named("caf\x82.txt", "1", unicode_path_extra("caf\x82.txt", "caf\u00e9.txt")),
                    // A name the code page cannot hold, stored as the writer's stand-in.
                    named("__.txt", "2", unicode_path_extra("__.txt", "\u65E5\u672C.txt")),
                    named("dir\x81/in.txt", "3",
                          unicode_path_extra("dir\x81/in.txt", "dir\u00FC/in.txt")),
                }));
            ExpectedTree tree;
            tree.file("caf\u00e9.txt", "1")
                .file("\u65E5\u672C.txt", "2")
                .file("dir\u00FC/in.txt", "3");
            return Expected{tree.tree(), false};
        }};
}

// Names whose Unicode Path field does not stand for them are read by their own flag: the field
// was written for another name (renamed since), is of a version not known, or the name carries
// the UTF-8 flag itself.
OrdinaryCase unicode_path_fields_not_taken() {
    return {"unicode_path_fields_not_taken", false, [](const fs::path& archive, const fs::path&) {
                using testing::unicode_path_extra;
                const auto version_2 = testing::RawRecord{}
                                           .u16(0x7075)
                                           .u16(5 + 11)
                                           .u8(2)
                                           .u32(testing::crc32_of("v2-\x81.txt"))
                                           .raw("ignored.txt")
                                           .bytes;
                testing::write_bytes(
                    archive,
                    testing::raw_zip({
                        named("\x81"
                              "ber.txt",
                              "1"),
                        named("new-\x81.txt", "2", unicode_path_extra("old-\x81.txt", "old.txt")),
                        named("v2-\x81.txt", "3", version_2),
                        named("flagged-\xC3\xA9.txt", "4",
                              unicode_path_extra("flagged-\xC3\xA9.txt", "other.txt"), UTF8_FLAG),
                    }));
                ExpectedTree tree;
                tree.file("\u00FCber.txt", "1")
                    .file("new-\u00FC.txt", "2")
                    .file("v2-\u00FC.txt", "3")
                    .file("flagged-\u00E9.txt", "4");
                return Expected{tree.tree()};
            }};
}

class OrdinaryArchive : public ::testing::TestWithParam<OrdinaryCase> {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                fmt::format("tovrel-ordinary-{}-{}", ::getpid(), GetParam().what);
        fs::remove_all(root_);
        fs::create_directories(root_ / "dest");
        fs::create_directories(root_ / "scratch");
        archive_ = root_ / "build.zip";
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    fs::path archive_;
};

TEST_P(OrdinaryArchive, UnpacksTheTreeItsWriterPacked) {
#if defined(_WIN32)
    if (GetParam().needs_linux_programs) {
        GTEST_SKIP() << "made by Linux programs that a Windows program under Wine cannot start";
    }
#endif
    const Expected expected = GetParam().make(archive_, root_ / "scratch");
    ASSERT_FALSE(::testing::Test::HasFailure());
    auto result = extract_zip(archive_, root_ / "dest");
    ASSERT_TRUE(result) << result.error();
    const Tree unpacked = tree_of(root_ / "dest");
    if (expected.tree) {
        expect_same_tree(unpacked, *expected.tree, "the tree its writer packed");
    }
#if !defined(_WIN32)
    if (expected.ask_python) {
        run(fmt::format("python3 -c 'import sys, zipfile; "
                        "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '{}' '{}'",
                        archive_.string(), (root_ / "python").string()));
        expect_same_tree(unpacked, tree_of(root_ / "python"), "Python's zipfile");
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Writers, OrdinaryArchive,
                         ::testing::Values(python_zipfile("python_zipfile", "plain"),
                                           python_zipfile("python_zipfile_zip64", "zip64"),
                                           bsdtar(), committed("info-zip"),
                                           committed("info-zip-streamed"), committed("7-zip"),
                                           committed("libzip"), committed("devserver"),
                                           folders_empty_files_and_names(), a_large_entry(),
                                           many_entries("entries_20000", 20000),
                                           many_entries("entries_65535_without_zip64", 65535),
                                           many_entries("entries_65536_with_zip64", 65536),
                                           unicode_path_fields(), unicode_path_fields_not_taken()),
                         [](const ::testing::TestParamInfo<OrdinaryCase>& info) {
                             std::string name = info.param.what;
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

} // namespace
} // namespace tovrel::games
