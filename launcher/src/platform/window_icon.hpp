// The window's default icon: on Linux the PNG the build embeds beside the page, on Windows the
// pixels of the executable's own icon resource, read back when the application context is built.
#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace tovrel::platform {

// Four bytes a pixel (red, green, blue, alpha), rows from the top, no padding between rows.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;

    bool operator==(const RgbaImage&) const = default;
};

// An encoded PNG file, lent from the executable's static data.
using PngBytes = std::span<const unsigned char>;

using WindowIcon = std::variant<PngBytes, RgbaImage>;

// The icon the window gets when it opens, or none when it cannot be had; nothing is reported
// then and start-up goes on. `embedded_png` is the build's PNG: the Linux build hands it on (none
// when it is empty), the Windows build ignores it and reads icon resource 32512 instead.
[[nodiscard]] std::optional<WindowIcon> default_window_icon(PngBytes embedded_png);

} // namespace tovrel::platform
