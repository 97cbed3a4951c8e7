// Build-time program that writes the test programs' icons as ICO files of one
// device-independent bitmap each (header, pixels, mask), the form that carries a mask and can
// have alpha 0 everywhere.
//
// Usage: tovrel-test-icons OUTPUT_DIR
#include "ico_file.hpp"
#include "test_icons.hpp"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using tovrel::test_icons::EDGE;
using tovrel::test_icons::Kind;
using tovrel::tools::IcoImage;

void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// BITMAPINFOHEADER of an icon image: its height counts the picture and the mask.
std::string info_header(int bits_per_pixel) {
    std::string out;
    put32(out, 40);
    put32(out, EDGE);
    put32(out, 2 * EDGE);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits_per_pixel));
    for (int i = 0; i < 6; ++i) {
        put32(out, 0); // uncompressed; sizes, resolution and colour counts left to the reader
    }
    return out;
}

// One bit a pixel, the leftmost pixel in the high bit, rows from the bottom, each row padded to
// 32 bits (EDGE is a multiple of 32).
template <class Bit> std::string bit_rows(Bit bit) {
    std::string out;
    for (int y = EDGE - 1; y >= 0; --y) {
        for (int x = 0; x < EDGE; x += 8) {
            unsigned char byte = 0;
            for (int i = 0; i < 8; ++i) {
                byte = static_cast<unsigned char>(byte << 1 | (bit(x + i, y) ? 1 : 0));
            }
            out += static_cast<char>(byte);
        }
    }
    return out;
}

IcoImage colour_image(Kind kind) {
    std::string data = info_header(32);
    for (int y = EDGE - 1; y >= 0; --y) {
        for (int x = 0; x < EDGE; ++x) {
            const auto p = tovrel::test_icons::pixel(kind, x, y);
            data += static_cast<char>(p.blue);
            data += static_cast<char>(p.green);
            data += static_cast<char>(p.red);
            data += static_cast<char>(p.alpha);
        }
    }
    data += bit_rows([kind](int x, int y) { return tovrel::test_icons::mask_set(kind, x, y); });
    return {.width = EDGE, .height = EDGE, .bits_per_pixel = 32, .data = std::move(data)};
}

IcoImage monochrome_image() {
    std::string data = info_header(1);
    put32(data, 0x000000); // palette: black, then white
    put32(data, 0xffffff);
    data += bit_rows(tovrel::test_icons::monochrome_white);
    data +=
        bit_rows([](int x, int y) { return tovrel::test_icons::mask_set(Kind::monochrome, x, y); });
    return {.width = EDGE,
            .height = EDGE,
            .bits_per_pixel = 1,
            .palette_colours = 2,
            .data = std::move(data)};
}

bool write(const std::string& path, const IcoImage& image) {
    const std::string file = tovrel::tools::ico_file({image});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tovrel-test-icons OUTPUT_DIR\n", stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const bool written = write(dir + "alpha.ico", colour_image(Kind::alpha)) &&
                         write(dir + "one_alpha_pixel.ico", colour_image(Kind::one_alpha_pixel)) &&
                         write(dir + "mask_only.ico", colour_image(Kind::mask_only)) &&
                         write(dir + "monochrome.ico", monochrome_image());
    return written ? 0 : 1;
}
