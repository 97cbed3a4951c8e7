// Archives as the common writers make them still unpack whole: Python's zipfile (also with every
// ZIP64 record it can write), Info-ZIP's zip, and libzip; stored and deflated entries, folder
// entries, empty files, and one entry of several hundred MiB.
#include "games/zip_extract.hpp"

#include "zip_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tovrel::games {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// The tree every writer packs: a folder entry, an empty file, stored and compressible data.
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
    put(z, "data/streamed.bin", b"streamed" * 1000, zipfile.ZIP_DEFLATED)
)";

class OrdinaryArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                fmt::format("tovrel-ordinary-{}-{}", ::getpid(),
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "dest");
        archive_ = root_ / "build.zip";
    }
    void TearDown() override { fs::remove_all(root_); }

    // The archives of other tools are made by python3 and Info-ZIP, Linux programs that a
    // Windows program under Wine cannot start.
    static bool can_run_linux_tools() {
#if defined(_WIN32)
        return false;
#else
        return true;
#endif
    }
    static void run(const std::string& command) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void expect_the_tree() const {
        const fs::path dest = root_ / "dest";
        EXPECT_TRUE(fs::is_directory(dest / "bin"));
        EXPECT_EQ(read_bytes(dest / "bin" / "game"), "#!/bin/sh\n");
        EXPECT_TRUE(fs::exists(dest / "empty.txt"));
        EXPECT_EQ(fs::file_size(dest / "empty.txt"), 0U);
        std::string level;
        for (int i = 0; i < 10000; ++i) {
            level += "level";
        }
        EXPECT_EQ(read_bytes(dest / "data" / "level.bin"), level);
    }

    fs::path root_;
    fs::path archive_;
};

TEST_F(OrdinaryArchive, PythonZipfileWithAndWithoutZip64) {
    if (!can_run_linux_tools()) {
        GTEST_SKIP() << "made by Linux programs that a Windows program under Wine cannot start";
    }
    testing::write_bytes(root_ / "writer.py", PYTHON_WRITER);
    for (const char* mode : {"plain", "zip64"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(root_ / "dest");
        fs::create_directories(root_ / "dest");
        run(fmt::format("python3 '{}' '{}' {}", (root_ / "writer.py").string(), archive_.string(),
                        mode));
        if (std::string(mode) == "zip64") {
            ASSERT_NE(read_bytes(archive_).find("PK\x06\x06"), std::string::npos);
        }
        auto result = extract_zip(archive_, root_ / "dest");
        ASSERT_TRUE(result) << result.error();
        expect_the_tree();
        std::string streamed;
        for (int i = 0; i < 1000; ++i) {
            streamed += "streamed";
        }
        EXPECT_EQ(read_bytes(root_ / "dest" / "data" / "streamed.bin"), streamed);
    }
}

TEST_F(OrdinaryArchive, InfoZipWithStoredAndDeflatedEntries) {
    if (!can_run_linux_tools()) {
        GTEST_SKIP() << "made by Linux programs that a Windows program under Wine cannot start";
    }
    const fs::path tree = root_ / "tree";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "data");
    testing::write_bytes(tree / "bin" / "game", "#!/bin/sh\n");
    testing::write_bytes(tree / "empty.txt", "");
    std::string level;
    for (int i = 0; i < 10000; ++i) {
        level += "level";
    }
    testing::write_bytes(tree / "data" / "level.bin", level);
    // Stored for the small file, deflated for the rest, and the archive streamed through a pipe
    // so that every entry carries a data descriptor.
    run(fmt::format("cd '{}' && zip -q -n game -r - bin empty.txt data | cat > '{}'", tree.string(),
                    archive_.string()));
    auto result = extract_zip(archive_, root_ / "dest");
    ASSERT_TRUE(result) << result.error();
    expect_the_tree();
}

TEST_F(OrdinaryArchive, LibzipWithFolderEntriesAndEmptyFiles) {
    std::string level;
    for (int i = 0; i < 10000; ++i) {
        level += "level";
    }
    testing::write_zip(archive_, {testing::folder_entry("bin"),
                                  testing::file_entry("bin/game", "#!/bin/sh\n"),
                                  testing::file_entry("empty.txt", "").deflated(),
                                  testing::file_entry("data/level.bin", level).deflated()});
    auto result = extract_zip(archive_, root_ / "dest");
    ASSERT_TRUE(result) << result.error();
    expect_the_tree();
}

TEST_F(OrdinaryArchive, AnEntryOfSeveralHundredMebibytes) {
    if (!can_run_linux_tools()) {
        GTEST_SKIP() << "made by Linux programs that a Windows program under Wine cannot start";
    }
    constexpr std::uintmax_t SIZE = 300ULL << 20;
    run(fmt::format("head -c {} /dev/zero > '{}'", SIZE, (root_ / "big.bin").string()));
    run(fmt::format("cd '{}' && zip -q build.zip big.bin", root_.string()));
    fs::remove(root_ / "big.bin");
    auto result = extract_zip(archive_, root_ / "dest");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(fs::file_size(root_ / "dest" / "big.bin"), SIZE);
}

} // namespace
} // namespace tovrel::games
