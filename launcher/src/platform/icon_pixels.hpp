// The platform-neutral steps of reading an icon back as RGBA: the size asked for, the buffer's
// size, and the pixel conversion, kept apart from the Win32 calls so every build tests them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace tovrel::platform {

// The edge of the icon asked for when the system reports `metric` for its large icons: a value
// below 1 means the system has none to tell, and 32 is the usual one.
[[nodiscard]] constexpr int wanted_icon_edge(int metric) {
    return metric < 1 ? 32 : metric;
}

// width × height × 4 bytes, or none when an edge is not positive or the product does not fit the
// size type.
[[nodiscard]] std::optional<std::size_t> rgba_byte_count(int width, int height);

// Whether any pixel of 4-byte `pixels` has a non-zero fourth (alpha) byte.
[[nodiscard]] bool has_alpha(std::span<const unsigned char> pixels);

// For a picture without alpha of its own: sets each pixel's alpha from the mask read the same way
// (4 bytes a pixel), 255 where the mask pixel's first byte is 0 and 0 otherwise, over the shorter
// of the two buffers; pixels past the mask's end are left as they are.
void alpha_from_mask(std::span<unsigned char> pixels, std::span<const unsigned char> mask);

// Blue-green-red-alpha becomes red-green-blue-alpha.
void swap_red_and_blue(std::span<unsigned char> pixels);

} // namespace tovrel::platform
