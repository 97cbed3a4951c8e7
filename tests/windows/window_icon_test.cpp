// The default window icon read back from this test program's own icon resource 32512. Each
// program is built with one resource script (icons/*.rc) and TOVREL_TEST_ICON naming what that
// script holds, so each checks the one icon it carries; "launcher" carries the launcher's own
// identity and, as resource EXPECTED_PIXELS, its 32 px image decoded to RGBA by the build.
#include "platform/window_icon.hpp"
#include "test_icons.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string_view>

namespace {

using tovrel::platform::RgbaImage;
using tovrel::test_icons::EDGE;
using tovrel::test_icons::Kind;

constexpr std::string_view CARRIED = TOVREL_TEST_ICON;
constexpr WORD EXPECTED_PIXELS = 1;

// What the algorithm must make of a test icon: the picture's colours as RGBA; its alpha where
// any pixel has some, or else 255 where the mask is clear and 0 where it is set.
RgbaImage test_icon_image(Kind kind) {
    bool any_alpha = false;
    for (int y = 0; y < EDGE; ++y) {
        for (int x = 0; x < EDGE; ++x) {
            any_alpha = any_alpha || tovrel::test_icons::pixel(kind, x, y).alpha != 0;
        }
    }
    RgbaImage image{.width = EDGE, .height = EDGE, .bytes = {}};
    for (int y = 0; y < EDGE; ++y) {
        for (int x = 0; x < EDGE; ++x) {
            const auto p = tovrel::test_icons::pixel(kind, x, y);
            const bool transparent = tovrel::test_icons::mask_set(kind, x, y);
            const std::uint8_t alpha = any_alpha ? p.alpha : (transparent ? 0 : 255);
            image.bytes.insert(image.bytes.end(), {p.red, p.green, p.blue, alpha});
        }
    }
    return image;
}

// The launcher's 32 px image as the build decoded it, 4 bytes a pixel, rows from the top.
RgbaImage launcher_image() {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(EXPECTED_PIXELS), RT_RCDATA);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(self, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    RgbaImage image{.width = EDGE, .height = EDGE, .bytes = {}};
    if (bytes != nullptr) {
        const auto* first = static_cast<const unsigned char*>(bytes);
        image.bytes.assign(first, first + SizeofResource(self, found));
    }
    return image;
}

// None for a monochrome icon and for a program without icon 32512.
std::optional<RgbaImage> expected_icon() {
    if (CARRIED == "launcher") {
        return launcher_image();
    }
    if (CARRIED == "alpha") {
        return test_icon_image(Kind::alpha);
    }
    if (CARRIED == "one_alpha_pixel") {
        return test_icon_image(Kind::one_alpha_pixel);
    }
    if (CARRIED == "mask_only") {
        return test_icon_image(Kind::mask_only);
    }
    return std::nullopt;
}

TEST(DefaultWindowIcon, IsReadFromTheExecutablesOwnIconResourceAtTheLargeIconSize) {
    // The test icons hold one 32 px image; at another size the system would scale it.
    ASSERT_EQ(GetSystemMetrics(SM_CXICON), EDGE);
    ASSERT_EQ(GetSystemMetrics(SM_CYICON), EDGE);

    const auto icon = tovrel::platform::default_window_icon({});
    const auto expected = expected_icon();
    ASSERT_EQ(icon.has_value(), expected.has_value()) << CARRIED;
    if (!expected) {
        return;
    }
    const auto* image = std::get_if<RgbaImage>(&*icon);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, expected->width);
    ASSERT_EQ(image->height, expected->height);
    ASSERT_EQ(expected->bytes.size(), std::size_t{EDGE} * EDGE * 4);
    ASSERT_EQ(image->bytes.size(), expected->bytes.size());
    int wrong = 0;
    for (std::size_t at = 0; at < expected->bytes.size() && wrong < 10; ++at) {
        if (image->bytes[at] != expected->bytes[at]) {
            ADD_FAILURE() << CARRIED << ": pixel (" << at / 4 % EDGE << ", " << at / 4 / EDGE
                          << ") byte " << at % 4 << " is " << int(image->bytes[at]) << ", not "
                          << int(expected->bytes[at]);
            ++wrong;
        }
    }
}

} // namespace
