// The pixel steps of reading an icon back, shared by every build.
#include "platform/icon_pixels.hpp"

#include <algorithm>
#include <limits>

namespace tovrel::platform {

// Works on flat buffers of 4-byte pixels: the byte count is checked for overflow before it is
// handed out, and the three loops step by whole pixels, so an incomplete last pixel is never
// touched.
std::optional<std::size_t> rgba_byte_count(int width, int height) {
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    const auto columns = static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(height);
    // Dividing the maximum, rather than multiplying the edges, keeps the test itself from
    // overflowing; rows is at least 1 here, so the division is defined.
    if (columns > std::numeric_limits<std::size_t>::max() / 4 / rows) {
        return std::nullopt;
    }
    return columns * rows * 4;
}

bool has_alpha(std::span<const unsigned char> pixels) {
    for (std::size_t at = 3; at < pixels.size(); at += 4) {
        if (pixels[at] != 0) {
            return true;
        }
    }
    return false;
}

void alpha_from_mask(std::span<unsigned char> pixels, std::span<const unsigned char> mask) {
    const std::size_t shorter = std::min(pixels.size(), mask.size()) / 4 * 4;
    for (std::size_t at = 0; at < shorter; at += 4) {
        pixels[at + 3] = mask[at] == 0 ? 255 : 0;
    }
}

void swap_red_and_blue(std::span<unsigned char> pixels) {
    for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
        std::swap(pixels[at], pixels[at + 2]);
    }
}

} // namespace tovrel::platform
