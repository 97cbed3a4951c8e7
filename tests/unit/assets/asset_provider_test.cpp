// The embedded asset table against the page folder it was generated from, the digests, and
// damaged streams.
#include "assets/asset_provider.hpp"
#include "assets/page_assets.hpp"
#include "platform/sha256.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace tovrel::assets {
namespace {

namespace fs = std::filesystem;

// Checks the generated asset table against the `src` folder on disk, which this walk reads into a
// map keyed the way the table is: "/" and the relative path with forward slashes. Names that start
// with a dot are left out, and dot folders are not entered. The tests on the real table compare
// keys, contents and script digests with values worked out here, independently of the provider.
// Those on damaged or empty input build small tables of their own, from streams compressed on the
// spot.
std::map<std::string, std::string> page_folder_files() {
    std::map<std::string, std::string> files;
    const fs::path root = fs::path(TOVREL_SOURCE_DIR) / "src";
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path().filename().string().starts_with(".")) {
            if (it->is_directory()) {
                // Skipping the folder's own entry is not enough: without this call the walk would
                // still go down into it and collect the files below.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            // `generic_string` keeps the separators as "/" on Windows too, so `src/css/a.css`
            // becomes "/css/a.css" on each platform.
            files["/" + fs::relative(it->path(), root).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

std::string text_of(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The policy's source form of a digest: "'sha256-" and the 32 bytes in base64.
std::string expected_digest(const std::string& content) {
    auto digest = platform::Sha256::create();
    if (!digest) {
        throw std::runtime_error(digest.error());
    }
    digest->update(content.data(), content.size());
    const std::string hex = digest->hex_digest();
    std::string bytes;
    // Turns the hex text back into bytes, two digits at a time, because the base64 is taken over
    // the 32 raw bytes and not over their 64 hex digits.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    // Takes three bytes as a 24-bit group and writes four characters of six bits. The last group
    // of a 32-byte digest has two bytes, so the result is 44 characters ending in one "=".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The casts stop bytes from 0x80 up from being sign-extended over the rest of the group.
        // Absent bytes leave zero bits: a last pair 0xFF 0xFF gives "//8=".
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        base64 += ALPHABET[(group >> 18) & 63];
        base64 += ALPHABET[(group >> 12) & 63];
        base64 += i + 1 < bytes.size() ? ALPHABET[(group >> 6) & 63] : '=';
        base64 += i + 2 < bytes.size() ? ALPHABET[group & 63] : '=';
    }
    return "'sha256-" + base64 + "'";
}

// `size` goes in as the room available and comes back as the length used, to which the string is
// then cut. A failed compression is reported by EXPECT_TRUE, but the function still returns.
std::string compress(const std::string& content) {
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                      reinterpret_cast<const uint8_t*>(content.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

TEST(AssetProvider, EveryPageFileIsStoredUnderItsAbsolutePathByteForByte) {
    const AssetProvider provider(PAGE_ASSETS);
    const auto files = page_folder_files();
    // Guards against a walk that found nothing, for which the loop below would pass without
    // checking a single file.
    ASSERT_TRUE(files.contains("/index.html"));
    // Together with the loop over the files this proves that the table holds nothing extra; the
    // second loop then names the key that has no file.
    EXPECT_EQ(provider.list_assets().size(), files.size());
    for (const auto& [key, content] : files) {
        auto read = provider.read_asset(key);
        ASSERT_TRUE(read.has_value()) << key;
        EXPECT_EQ(text_of(*read), content) << key;
    }
    for (const AssetEntry& entry : provider.list_assets()) {
        EXPECT_TRUE(files.contains(std::string(entry.key))) << entry.key;
    }
}

TEST(AssetProvider, KeysMatchExactlyWithCase) {
    const AssetProvider provider(PAGE_ASSETS);
    // The last key has an explicit length of 12 to include the NUL after the 11 characters of
    // "/index.html". Built from the plain literal, the view would stop at the NUL and be the valid
    // key.
    const std::string_view absent[] = {
        "/INDEX.html", "/Index.html",        "index.html", "/index.html/", "",
        "/index.htm",  {"/index.html\0", 12}};
    for (std::string_view key : absent) {
        EXPECT_FALSE(provider.read_asset(key).has_value()) << key;
    }
    for (const AssetEntry& entry : provider.list_assets()) {
        std::string upper(entry.key);
        for (char& c : upper) {
            // `std::toupper` is undefined for negative values, hence the step through `unsigned
            // char`.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // A key without lower-case letters is its own upper-case form and would rightly be found.
        if (upper != entry.key) {
            EXPECT_FALSE(provider.read_asset(upper).has_value()) << upper;
        }
    }
}

TEST(AssetProvider, EachReadIsAFreshBuffer) {
    const AssetProvider provider(PAGE_ASSETS);
    auto first = provider.read_asset("/index.html");
    auto second = provider.read_asset("/index.html");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(*first, *second);
    // Both results are alive at this point, so equal addresses could only mean a shared buffer.
    EXPECT_NE(first->data(), second->data());
    (*first)[0] ^= 0xff;
    EXPECT_NE(*first, *second);
    // A third read after the change shows that writing to one result does not reach what later
    // reads return.
    EXPECT_EQ(*second, *provider.read_asset("/index.html"));
}

// The expected list follows the order of `list_assets`, so a digest that is right but out of place
// fails as well.
TEST(AssetProvider, ScriptDigestsAreThoseOfEveryScriptInTableOrder) {
    const AssetProvider provider(PAGE_ASSETS);
    std::vector<std::string> expected;
    for (const AssetEntry& entry : provider.list_assets()) {
        if (entry.key.ends_with(".js")) {
            expected.push_back(expected_digest(text_of(*provider.read_asset(entry.key))));
        }
    }
    // Without this, a table with no scripts would compare two empty lists and pass.
    EXPECT_FALSE(expected.empty());
    // The same full list is expected whichever path is asked for: a page, a path without an
    // extension or a script.
    for (const char* page : {"/index.html", "/library", "/main.js"}) {
        const auto digests = provider.page_script_digests(page);
        EXPECT_EQ(std::vector<std::string>(digests.begin(), digests.end()), expected) << page;
    }
}

TEST(AssetProvider, ADamagedStreamYieldsNothing) {
    const std::string content(10000, 'x');
    // The long run of one letter compresses very well, and the different ending lets the final
    // check see that the stream was decoded to its last byte.
    const std::string good = compress(content + "tail");
    const std::string cases[] = {
        good.substr(0, good.size() / 2),         // ends early
        good + "trailing",                       // bytes after the stream
        std::string("\xff\xff\xff\xff garbage"), // not Brotli at all
        std::string(),                           // no stream
    };
    for (const std::string& stored : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
        // The size identifies the failing case in the output, since the streams themselves are not
        // printable.
        EXPECT_FALSE(decompress_stream({bytes, stored.size()}).has_value()) << stored.size();

        // Through a one-entry table, as the shell sees it: absent, exactly like a missing key.
        const AssetEntry entries[] = {{"/damaged.js", {bytes, stored.size()}}};
        const Displacement displacements[] = {{0, 0}};
        const AssetProvider provider(AssetProviderDescriptor{{7, displacements, entries}, {}, {}});
        EXPECT_FALSE(provider.read_asset("/damaged.js").has_value());
        EXPECT_FALSE(provider.read_asset("/other.js").has_value());
    }
    // The undamaged stream must decode, or the refusals above could come from a decoder that
    // refuses everything.
    const auto* bytes = reinterpret_cast<const unsigned char*>(good.data());
    auto whole = decompress_stream({bytes, good.size()});
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(text_of(*whole), content + "tail");
}

TEST(AssetProvider, AnEmptyTableHoldsNoKey) {
    const AssetProvider provider(AssetProviderDescriptor{});
    // With no entries there is no slot to look in, so the lookup has to report absence without
    // reading an element.
    EXPECT_FALSE(provider.read_asset("/index.html").has_value());
    EXPECT_TRUE(provider.list_assets().empty());
    EXPECT_TRUE(provider.page_script_digests("/index.html").empty());
}

TEST(AssetProvider, TheWindowIconIsAPng) {
    // Stops the test before `begin() + 8` could run past the end of a shorter array.
    ASSERT_GT(WINDOW_ICON_PNG.size(), 8U);
    // Compares the eight-byte PNG signature; the explicit length makes the comparison independent
    // of where the literal ends.
    EXPECT_EQ(std::string(WINDOW_ICON_PNG.begin(), WINDOW_ICON_PNG.begin() + 8),
              std::string("\x89PNG\r\n\x1a\n", 8));
}

} // namespace
} // namespace tovrel::assets
