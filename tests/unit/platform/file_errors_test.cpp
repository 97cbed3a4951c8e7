// Each file operation's failure is the system's own: its code (errno on Linux, the Windows error
// code on Windows, never the C run time's translation of it) and the system's text for it.
#include "platform/file_system.hpp"
#include "platform/files.hpp"
#include "platform/system_text.hpp"

#include "exact_files.hpp"
#include "test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <set>
#include <string>

namespace tovrel::platform {
namespace {

namespace fs = std::filesystem;

// The codes the cases provoke, in the category each system reports them in.
#if defined(_WIN32)
const std::error_category& CATEGORY = std::system_category();
constexpr int FILE_NOT_FOUND = 2;    // ERROR_FILE_NOT_FOUND
constexpr int PATH_NOT_FOUND = 3;    // ERROR_PATH_NOT_FOUND
constexpr int ACCESS_DENIED = 5;     // ERROR_ACCESS_DENIED
constexpr int INVALID_NAME = 123;    // ERROR_INVALID_NAME
constexpr int FILE_IN_THE_WAY = 183; // ERROR_ALREADY_EXISTS
constexpr int NOT_A_FOLDER = 267;    // ERROR_DIRECTORY
#else
const std::error_category& CATEGORY = std::generic_category();
constexpr int FILE_NOT_FOUND = ENOENT;
constexpr int PATH_NOT_FOUND = ENOENT;
constexpr int ACCESS_DENIED = EISDIR; // a folder opened as a file
constexpr int INVALID_NAME = EINVAL;
constexpr int FILE_IN_THE_WAY = ENOTDIR;
constexpr int NOT_A_FOLDER = ENOTDIR;
#endif

class FileErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = testing::make_temp_folder("tovrel-file-errors");
        ASSERT_TRUE(testing::write_exact(root_ / "file", "x"));
        ASSERT_FALSE(create_folders(root_ / "folder" / "inside"));
    }
    void TearDown() override { testing::remove_exact(root_); }

    fs::path root_;
};

// A folder opened as a file fails at the open on Windows and at the first read on Linux.
std::error_code read_of(const fs::path& path) {
    auto file = File::open_for_reading(path);
    if (!file) {
        return file.error();
    }
    char byte = 0;
    auto got = file->read(&byte, 1);
    return got ? std::error_code() : got.error();
}

std::error_code creation_of(const fs::path& path) {
    auto file = File::create_for_writing(path);
    return file ? std::error_code() : file.error();
}

std::error_code kind_of(const fs::path& path) {
    auto kind = file_kind(path, Links::not_followed);
    return kind ? std::error_code() : kind.error();
}

TEST_F(FileErrors, EachOperationFailsWithTheSystemsOwnCode) {
    struct Case {
        const char* what;
        std::function<std::error_code()> operation;
        int code;
    };
    const fs::path missing = root_ / "missing";
    const fs::path with_nul = root_ / std::string("a\0b", 3);
    const Case cases[] = {
        {"opening a missing file", [&] { return read_of(missing); }, FILE_NOT_FOUND},
        {"opening a file in a missing folder", [&] { return read_of(missing / "file"); },
         PATH_NOT_FOUND},
        {"reading a folder as a file", [&] { return read_of(root_ / "folder"); }, ACCESS_DENIED},
        {"creating a file where a folder is", [&] { return creation_of(root_ / "folder"); },
         ACCESS_DENIED},
        {"creating a file in a missing folder", [&] { return creation_of(missing / "file"); },
         PATH_NOT_FOUND},
        {"creating a folder where a file is", [&] { return create_folders(root_ / "file"); },
         FILE_IN_THE_WAY},
        {"querying a name with a NUL", [&] { return kind_of(with_nul); }, INVALID_NAME},
        {"removing a missing file", [&] { return remove_file(missing); }, FILE_NOT_FOUND},
        {"removing a file as a folder tree", [&] { return remove_folder_tree(root_ / "file"); },
         NOT_A_FOLDER},
        {"renaming a missing file", [&] { return rename_replacing(missing, root_ / "new"); },
         FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::error_code error = c.operation();
        ASSERT_TRUE(error);
        EXPECT_EQ(&error.category(), &CATEGORY);
        EXPECT_EQ(error.value(), c.code);
        // The number in the message is the one the system gave.
        EXPECT_EQ(os_error_text(error),
                  fmt::format("{} (os error {})", system_text(error), c.code));
    }
    // Nothing of the failed operations was left behind.
    EXPECT_EQ(testing::exact_tree(root_),
              (testing::ExactTree{{"file", "x"}, {"folder/", ""}, {"folder/inside/", ""}}));
}

#if defined(_WIN32)
TEST(SystemTexts, AreTheSystemsOwnForWindowsCodes) {
    // Windows' own words, or Wine's where the tests run under Wine.
    const std::pair<int, std::set<std::string>> cases[] = {
        {FILE_NOT_FOUND, {"The system cannot find the file specified", "File not found"}},
        {PATH_NOT_FOUND, {"The system cannot find the path specified", "Path not found"}},
        {ACCESS_DENIED, {"Access is denied", "Access denied"}},
    };
    for (const auto& [code, texts] : cases) {
        const std::string text = system_text(std::error_code(code, std::system_category()));
        EXPECT_TRUE(texts.contains(text)) << code << ": " << text;
    }
}
#endif

} // namespace
} // namespace tovrel::platform
