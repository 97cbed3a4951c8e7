// The test programs' icons: 32 × 32 pictures whose every byte follows from the pixel's place, so
// the program that writes them and the tests that read them back share one description.
#pragma once

#include <cstdint>

namespace tovrel::test_icons {

// The edge of every test image; the tests expect the system to ask for this size.
inline constexpr int EDGE = 32;

enum class Kind {
    // Alpha of its own over the whole picture; the mask says otherwise.
    alpha,
    // Alpha 0 everywhere but in one pixel; the mask would make half the picture opaque.
    one_alpha_pixel,
    // Alpha 0 everywhere, the transparency in the mask alone.
    mask_only,
    // One bit a pixel, black and white: no colour bitmap.
    monochrome,
};

struct Bgra {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t alpha;
};

inline constexpr int ONE_ALPHA_X = 5;
inline constexpr int ONE_ALPHA_Y = 9;

// Pixel (x, y), rows counted from the top, of a picture of 32 bits a pixel.
constexpr Bgra pixel(Kind kind, int x, int y) {
    Bgra colour{static_cast<std::uint8_t>(8 * x + 3), static_cast<std::uint8_t>(8 * y + 5),
                static_cast<std::uint8_t>(0x80 ^ (x * y)), 0};
    if (kind == Kind::alpha) {
        // 0 at the top left corner, every other value somewhere.
        colour.alpha = static_cast<std::uint8_t>((7 * x + 3 * y) % 256);
    } else if (kind == Kind::one_alpha_pixel && x == ONE_ALPHA_X && y == ONE_ALPHA_Y) {
        colour.alpha = 0x40;
    }
    return colour;
}

// Whether the mask marks pixel (x, y) as transparent (its bit is 1).
constexpr bool mask_set(Kind kind, int x, int y) {
    switch (kind) {
    case Kind::alpha:
        return (x + y) % 2 == 0;
    case Kind::one_alpha_pixel:
        return x >= EDGE / 2;
    case Kind::mask_only:
        return (x + 2 * y) % 5 == 0;
    case Kind::monochrome:
        return x < y;
    }
    return false;
}

// The monochrome picture's own bit (1 white, 0 black).
constexpr bool monochrome_white(int x, int y) {
    return (x / 4 + y / 4) % 2 == 1;
}

} // namespace tovrel::test_icons
