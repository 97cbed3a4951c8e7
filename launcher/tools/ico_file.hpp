// The ICO file format's directory, written around images the caller has already encoded: a PNG
// file or a device-independent bitmap (header, pixels, mask), the two forms an icon image takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrel::tools {

struct IcoImage {
    int width = 0; // 1 to 256
    int height = 0;
    int bits_per_pixel = 0;
    int palette_colours = 0; // only for images of fewer than 8 bits a pixel
    std::string data;
};

namespace ico_detail {

inline void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

} // namespace ico_detail

// The whole file: ICONDIR, one ICONDIRENTRY an image, then the images in the same order. An edge
// of 256 is written as 0, as the format has it.
inline std::string ico_file(const std::vector<IcoImage>& images) {
    using ico_detail::put16;
    using ico_detail::put32;
    std::string out;
    put16(out, 0); // reserved
    put16(out, 1); // an icon, not a cursor
    put16(out, static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const IcoImage& image : images) {
        out += static_cast<char>(image.width & 0xff);
        out += static_cast<char>(image.height & 0xff);
        out += static_cast<char>(image.palette_colours & 0xff);
        out += '\0';   // reserved
        put16(out, 1); // colour planes
        put16(out, static_cast<std::uint32_t>(image.bits_per_pixel));
        put32(out, static_cast<std::uint32_t>(image.data.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const IcoImage& image : images) {
        out += image.data;
    }
    return out;
}

} // namespace tovrel::tools
