// The pixel steps of reading the window icon back: the size asked for, the buffer's size, the
// alpha rule and the channel order.
#include "platform/icon_pixels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace tovrel::platform;
using Bytes = std::vector<unsigned char>;

TEST(IconPixels, WantedEdgeIsTheSystemsOr32WhenItReportsNone) {
    EXPECT_EQ(wanted_icon_edge(0), 32);
    EXPECT_EQ(wanted_icon_edge(-5), 32);
    EXPECT_EQ(wanted_icon_edge(1), 1);
    EXPECT_EQ(wanted_icon_edge(48), 48);
}

TEST(IconPixels, ByteCountRefusesEmptyEdgesAndProductsPastTheSizeType) {
    EXPECT_EQ(rgba_byte_count(32, 32), std::optional<std::size_t>(4096));
    EXPECT_EQ(rgba_byte_count(1, 1), std::optional<std::size_t>(4));
    EXPECT_EQ(rgba_byte_count(0, 32), std::nullopt);
    EXPECT_EQ(rgba_byte_count(32, -1), std::nullopt);
    if constexpr (sizeof(std::size_t) == 4) {
        EXPECT_EQ(rgba_byte_count(32768, 32768), std::nullopt);
    } else {
        // No two edges of type int overflow a 64-bit size.
        constexpr int most = std::numeric_limits<int>::max();
        EXPECT_EQ(rgba_byte_count(most, most),
                  std::optional<std::size_t>(std::size_t{most} * std::size_t{most} * 4));
    }
}

TEST(IconPixels, AnyNonZeroAlphaByteCounts) {
    EXPECT_FALSE(has_alpha(Bytes{}));
    EXPECT_FALSE(has_alpha(Bytes{9, 9, 9, 0, 255, 255, 255, 0}));
    EXPECT_TRUE(has_alpha(Bytes{9, 9, 9, 0, 255, 255, 255, 1}));
    // The colour bytes are not alpha.
    EXPECT_FALSE(has_alpha(Bytes{0, 0, 0, 0, 1, 2, 3, 0}));
}

TEST(IconPixels, MaskGivesOpaqueWhereItsFirstByteIsZeroOverTheShorterBuffer) {
    struct Case {
        const char* name;
        Bytes pixels;
        Bytes mask;
        Bytes expected;
    };
    const Case cases[] = {
        {"clear and set pixels",
         {1, 2, 3, 0, 4, 5, 6, 0},
         {0, 0, 0, 0, 255, 255, 255, 0},
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"only the first byte of a mask pixel is read",
         {1, 2, 3, 0, 4, 5, 6, 0},
         {0, 255, 255, 255, 1, 0, 0, 0},
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"a shorter mask leaves the rest as it was",
         {1, 2, 3, 0, 4, 5, 6, 0},
         {0, 0, 0, 0},
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"a longer mask is read only as far as the pixels go",
         {1, 2, 3, 0},
         {255, 255, 255, 255, 0, 0, 0, 0},
         {1, 2, 3, 0}},
        {"no mask at all", {1, 2, 3, 0}, {}, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        Bytes pixels = c.pixels;
        alpha_from_mask(pixels, c.mask);
        EXPECT_EQ(pixels, c.expected) << c.name;
    }
}

TEST(IconPixels, BlueGreenRedAlphaBecomesRedGreenBlueAlpha) {
    Bytes pixels{1, 2, 3, 4, 10, 20, 30, 40};
    swap_red_and_blue(pixels);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 4, 30, 20, 10, 40}));
}

} // namespace
