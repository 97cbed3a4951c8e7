// Build-time program that packs PNG images into one ICO file, each image stored as the PNG it is,
// for the Windows executable's icon group. Every input must be 8-bit RGBA (32 bits a pixel) and
// square, from 1 to 256 pixels.
//
// Usage: tovrel-icon-group OUTPUT_ICO INPUT_PNG...
#include "ico_file.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t big_endian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The image's edge from its IHDR chunk, which the format puts first; none unless the file is a
// square 8-bit RGBA PNG of 1 to 256 pixels.
std::optional<int> rgba_png_edge(std::string_view png) {
    constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
    // signature, chunk length, "IHDR", width, height, bit depth, colour type
    if (png.size() < 33 || !png.starts_with(signature) || png.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const std::uint32_t width = big_endian32(png, 16);
    const std::uint32_t height = big_endian32(png, 20);
    const int bit_depth = static_cast<unsigned char>(png[24]);
    const int colour_type = static_cast<unsigned char>(png[25]);
    constexpr int RGBA = 6;
    if (width != height || width < 1 || width > 256 || bit_depth != 8 || colour_type != RGBA) {
        return std::nullopt;
    }
    return static_cast<int>(width);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tovrel-icon-group OUTPUT_ICO INPUT_PNG...\n", stderr);
        return 2;
    }
    std::vector<tovrel::tools::IcoImage> images;
    for (int i = 2; i < argc; ++i) {
        auto png = read_file(argv[i]);
        if (!png) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        auto edge = rgba_png_edge(*png);
        if (!edge) {
            std::fprintf(stderr, "%s is not a square 8-bit RGBA PNG of at most 256 pixels\n",
                         argv[i]);
            return 1;
        }
        images.push_back(
            {.width = *edge, .height = *edge, .bits_per_pixel = 32, .data = std::move(*png)});
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    const std::string file = tovrel::tools::ico_file(images);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
