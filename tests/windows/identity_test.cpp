// The identity the launcher's Windows executable carries, read back from the built program as
// Windows reads it: the version resource, the application icon group and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// The program checked: built into the same folder as this test.
std::filesystem::path launcher_program() {
    // A null module means the running test program itself, whose folder is the one wanted.
    std::wstring self(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), MAX_PATH);
    // The returned length leaves out the terminating zero, so this cuts off the unused zeros of
    // the buffer.
    self.resize(length);
    return std::filesystem::path(self).parent_path() / TOVREL_LAUNCHER_PROGRAM;
}

// Failure gives an empty block, whether the program has no version resource or it could not be
// read, so the caller has one condition to test. A size of zero skips the second call.
std::vector<unsigned char> version_info(const std::filesystem::path& program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
        block.clear();
    }
    return block;
}

// A value of the version resource as VerQueryValueW finds it under `path`: its bytes (binary
// values) or UTF-16 units (texts), as many as it reports.
struct VersionValue {
    // This points into the block handed to version_value and owns nothing, so it holds only while
    // that vector lives and is not resized.
    const void* data = nullptr;
    UINT length = 0;
};

// A path that is not in the resource gives nullopt. The paths used here are "\\" for the fixed
// part, and the names of the nested nodes joined by backslashes.
std::optional<VersionValue> version_value(const std::vector<unsigned char>& block,
                                          const std::wstring& path) {
    VersionValue value;
    void* data = nullptr;
    if (!VerQueryValueW(block.data(), path.c_str(), &data, &value.length) || data == nullptr) {
        return std::nullopt;
    }
    value.data = data;
    return value;
}

std::optional<std::wstring> version_string(const std::vector<unsigned char>& block,
                                           const std::wstring& path) {
    const auto value = version_value(block, path);
    if (!value) {
        return std::nullopt;
    }
    // The length counts the terminating zero, where there is one.
    std::wstring text(static_cast<const wchar_t*>(value->data), value->length);
    // "0.2.0" reported with length 6 becomes five characters. Without the trimming, the extra zero
    // would make it unequal to the expected text.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

// One node of the version resource's tree: wLength, wValueLength, wType, the key (UTF-16, with
// its zero), the value and the children, each part starting on a 4-byte boundary.
struct VersionNode {
    // Only keys and nesting are kept. The values are stepped over, since version_string reads
    // them.
    std::wstring key;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of four: 38 gives 40, and 40 stays 40.
std::size_t aligned(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Copying the bytes works at any offset, where reading through a cast pointer would need an
// aligned one. The caller must make sure that two bytes are there.
std::uint16_t word_at(const unsigned char* bytes, std::size_t offset) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Offsets count from the start of the whole block, as the 4-byte alignment does. The limit is the
// parent's end, so a child cannot reach past its parent, and one malformed node makes the whole
// parse fail.
std::optional<VersionNode> parse_node(const unsigned char* bytes, std::size_t begin,
                                      std::size_t limit) {
    if (begin + 6 > limit) {
        return std::nullopt;
    }
    // wLength covers the header, key, value and all children, so it also marks where the next
    // sibling can be looked for.
    const std::size_t end = begin + word_at(bytes, begin);
    const std::size_t value_length = word_at(bytes, begin + 2);
    // For text the value length counts UTF-16 units, otherwise bytes, which is why it is doubled
    // below. Undoubled, the six units of "0.2.0" would count as 6 bytes, not 12, and the rest
    // would be parsed as a child.
    const bool text = word_at(bytes, begin + 4) == 1;
    // A length below 6 cannot even hold the header. Refusing it also keeps the loop over the
    // children moving, as a child of length zero would never advance it.
    if (end > limit || end < begin + 6) {
        return std::nullopt;
    }
    VersionNode node;
    std::size_t at = begin + 6;
    for (; at + 2 <= end && word_at(bytes, at) != 0; at += 2) {
        node.key += static_cast<wchar_t>(word_at(bytes, at));
    }
    // The extra 2 skips the key's zero. For the root, 6 bytes of header and 30 of key end at 36,
    // the zero makes 38, alignment 40, and the 52 bytes of fixed data put the first child at 92.
    at = aligned(at + 2);
    at = aligned(at + (text ? 2 * value_length : value_length));
    while (at < end) {
        auto child = parse_node(bytes, at, end);
        if (!child) {
            return std::nullopt;
        }
        // The padding between siblings is not part of a child's own length, so the sum must be
        // aligned again.
        at = aligned(at + word_at(bytes, at));
        node.children.push_back(std::move(*child));
    }
    return node;
}

struct FreeLibrary {
    // The leading "::" picks the Windows function. Inside this struct the bare name would mean the
    // struct itself, and the same holds for the two deleters below.
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using OwnedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibrary>;

// Loaded as a data file, the program is mapped for its resources without running its code. The
// result is null on failure, so callers check it first.
OwnedModule resources_of(const std::filesystem::path& program) {
    return OwnedModule(LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

// The view points into the mapped module and must not be used after that module is released. Each
// way of failing gives an empty view.
std::string_view resource(HMODULE module, const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    if (data == nullptr) {
        return {};
    }
    return {static_cast<const char*>(data), SizeofResource(module, found)};
}

std::uint32_t big_endian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // PNG numbers have the high byte first, so 00 00 01 00 gives 256. The cast stops a byte of
        // 0x80 or more from being sign-extended and filling the upper bits with ones.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

struct DestroyIcon {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
struct DeleteObject {
    void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};

// Whether the system turns the icon image into an icon whose colour bitmap is `edge` pixels
// square at 32 bits a pixel.
bool decodes_as_icon(std::string_view image, int edge) {
    constexpr DWORD ICON_FORMAT = 0x00030000;
    // The function takes a pointer to non-const bytes, hence the const_cast; TRUE asks for an icon
    // and not a cursor.
    std::unique_ptr<std::remove_pointer_t<HICON>, DestroyIcon> icon(CreateIconFromResourceEx(
        reinterpret_cast<PBYTE>(const_cast<char*>(image.data())), static_cast<DWORD>(image.size()),
        TRUE, ICON_FORMAT, edge, edge, LR_DEFAULTCOLOR));
    ICONINFO parts{};
    if (!icon || !GetIconInfo(icon.get(), &parts)) {
        return false;
    }
    // GetIconInfo hands the caller two new bitmaps. Both get owners before anything can return,
    // including the mask, which is not examined. An icon without a colour bitmap fails the check
    // below.
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObject> colour(parts.hbmColor);
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObject> mask(parts.hbmMask);
    BITMAP facts{};
    // GetObjectW returns the number of bytes it stored, so equality with the size means that every
    // field read after it was filled in.
    return colour && GetObjectW(colour.get(), sizeof facts, &facts) == sizeof facts &&
           facts.bmWidth == edge && facts.bmHeight == edge && facts.bmBitsPixel == 32;
}

class LauncherIdentity : public testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so the tests can use program_ and
    // version_ without checking them again.
    void SetUp() override {
        program_ = launcher_program();
        ASSERT_TRUE(std::filesystem::is_regular_file(program_)) << program_.string();
        version_ = version_info(program_);
        ASSERT_FALSE(version_.empty()) << "no version resource";
    }
    std::filesystem::path program_;
    // Kept for the whole test, because the pointers that version_value returns lead into it.
    std::vector<unsigned char> version_;
};

TEST_F(LauncherIdentity, FixedVersionPart) {
    const auto value = version_value(version_, L"\\");
    ASSERT_TRUE(value.has_value());
    // The length is checked before the cast, so the fields below are read only from a block of the
    // full size.
    ASSERT_EQ(value->length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value->data);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // 0.2.0.0: major and minor in the high double word, build and revision in the low one.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
}

TEST_F(LauncherIdentity, OneTranslationLanguageNeutralUnicode) {
    const auto value = version_value(version_, L"\\VarFileInfo\\Translation");
    ASSERT_TRUE(value.has_value());
    // One translation is a pair of 16-bit words, language then code page; a second pair would make
    // the length 8.
    ASSERT_EQ(value->length, 4u);
    const auto* pair = static_cast<const WORD*>(value->data);
    EXPECT_EQ(pair[0], 0x0000);
    // 0x04b0 is 1200, the code page of UTF-16. Language and code page written as eight hex digits
    // give "000004b0", the table name that the string lookups use.
    EXPECT_EQ(pair[1], 0x04b0);
}

TEST_F(LauncherIdentity, StringTableHoldsTheFiveStringsAndNoOthers) {
    const std::map<std::wstring, std::wstring> expected{
        {L"CompanyName", L"pendrix"}, {L"FileDescription", L"Tovrel"}, {L"FileVersion", L"0.2.0"},
        {L"ProductName", L"Tovrel"},  {L"ProductVersion", L"0.2.0"},
    };
    for (const auto& [key, text] : expected) {
        // A missing string comes back as nullopt, which is unequal to any text, so it shows as an
        // ordinary failure under its key.
        EXPECT_EQ(version_string(version_, L"\\StringFileInfo\\000004b0\\" + key), text)
            << std::filesystem::path(key).string();
    }

    // Queries by name can confirm the expected strings but cannot reveal extra ones, so the tree
    // is walked as well.
    const auto root = parse_node(version_.data(), 0, version_.size());
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->key, L"VS_VERSION_INFO");
    std::map<std::wstring, std::vector<std::wstring>> tables;
    for (const VersionNode& part : root->children) {
        if (part.key != L"StringFileInfo") {
            continue;
        }
        for (const VersionNode& table : part.children) {
            // The entry is made even for a table without strings, so an additional empty table
            // would still break the comparison.
            auto& keys = tables[table.key];
            for (const VersionNode& string : table.children) {
                keys.push_back(string.key);
            }
        }
    }
    const std::map<std::wstring, std::vector<std::wstring>> only{
        {L"000004b0",
         {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion"}},
    };
    // The lists are compared in the order the resource stores the keys, so a reordering fails as
    // well as an addition.
    EXPECT_EQ(tables, only);
}

TEST_F(LauncherIdentity, IconGroup32512HoldsSixSquarePngImagesOf32Bits) {
    const auto module = resources_of(program_);
    ASSERT_TRUE(module);
    const std::string_view group = resource(module.get(), MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    // GRPICONDIR: reserved, type 1 (icon), count; then 14 bytes an image.
    ASSERT_GE(group.size(), 6u);
    ASSERT_EQ(word_at(reinterpret_cast<const unsigned char*>(group.data()), 2), 1);
    const std::size_t count = word_at(reinterpret_cast<const unsigned char*>(group.data()), 4);
    // Six images make 6 + 14 * 6 = 90 bytes. The exact match also guarantees that each entry read
    // in the loop lies inside the group.
    ASSERT_EQ(group.size(), 6 + 14 * count);

    std::vector<int> edges;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const unsigned char*>(group.data()) + 6 + 14 * i;
        // One byte holds at most 255, so 0 stands for 256.
        const int width = entry[0] == 0 ? 256 : entry[0];
        const int height = entry[1] == 0 ? 256 : entry[1];
        EXPECT_EQ(width, height);
        EXPECT_EQ(word_at(entry, 4), 1) << "planes of the " << width << " px image";
        EXPECT_EQ(word_at(entry, 6), 32) << "bits a pixel of the " << width << " px image";
        // In a program's resources the last word of an entry is the number of a separate RT_ICON
        // resource, which is then looked up in the same module.
        const std::uint16_t id = word_at(entry, 12);
        const std::string_view image = resource(module.get(), MAKEINTRESOURCEW(id), RT_ICON);
        std::uint32_t bytes = 0;
        std::memcpy(&bytes, entry + 8, sizeof bytes);
        EXPECT_EQ(image.size(), bytes);
        // Stored as PNG: the signature, then IHDR with the edge, 8 bits a channel, RGBA.
        ASSERT_GE(image.size(), 33u);
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(image.substr(12, 4), "IHDR");
        EXPECT_EQ(big_endian32(image, 16), static_cast<std::uint32_t>(width));
        EXPECT_EQ(big_endian32(image, 20), static_cast<std::uint32_t>(height));
        EXPECT_EQ(image[24], 8);
        EXPECT_EQ(image[25], 6);
        // And the system makes an icon of that size from it.
        EXPECT_TRUE(decodes_as_icon(image, width)) << "the " << width << " px image";
        edges.push_back(width);
    }
    // The group may list its images in any order. Sorting leaves only the set of sizes to compare,
    // and a missing or doubled size still fails.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

TEST_F(LauncherIdentity, ManifestAsksForCommonControls6) {
    const auto module = resources_of(program_);
    ASSERT_TRUE(module);
    // The manifest a program is started with: resource 1 of RT_MANIFEST.
    const std::string_view manifest = resource(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    const auto dependency = manifest.find("<dependentAssembly>");
    ASSERT_NE(dependency, std::string_view::npos) << manifest;
    // Cutting at the first "/>" ties name and version to the dependency's own element, so a
    // version attribute elsewhere in the manifest does not count.
    const auto identity = manifest.substr(dependency, manifest.find("/>", dependency) - dependency);
    EXPECT_NE(identity.find("name=\"Microsoft.Windows.Common-Controls\""), std::string_view::npos);
    EXPECT_NE(identity.find("version=\"6.0.0.0\""), std::string_view::npos);

    // The system accepts it: an activation context made from it resolves the dependency.
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // The flag declares lpResourceName as filled in; without it the field would be ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    // The request stores only a pointer, so the string must stay alive until the context has been
    // made.
    const std::wstring source = program_.wstring();
    request.lpSource = source.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    EXPECT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    // Failure is reported as INVALID_HANDLE_VALUE and not null. The expectation above does not end
    // the test, so the release needs its own check.
    if (context != INVALID_HANDLE_VALUE) {
        ReleaseActCtx(context);
    }
}

} // namespace
