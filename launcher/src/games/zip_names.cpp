// Name decoding: code page 437, lossy UTF-8 and the Unicode Path extra field.
#include "games/zip_names.hpp"

#include "core/utf8.hpp"

#include <zlib.h>

#include <array>

namespace tovrel::games {

namespace {

// Turns the raw name bytes of a ZIP entry into UTF-8 text. decode_entry_name picks one of the
// three sources and hands its bytes to a decoder; code page 437 comes last because it has a
// character for every byte and so can't reject a name. The functions share no state and may be
// called in any order.
constexpr std::uint16_t UTF8_FLAG = 0x0800;
constexpr unsigned char UNICODE_PATH_VERSION = 1;
constexpr std::size_t UNICODE_PATH_HEADER = 5; // version, then the CRC-32 of the stored name

// The upper half of code page 437; the lower half is ASCII.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::uint32_t crc_of(std::string_view bytes) {
    // Names are at most 65,535 bytes, so one call takes them whole.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Takes the first four bytes from last to first, so 78 56 34 12 gives 0x12345678. The length isn't
// checked here: the caller must pass at least four bytes.
std::uint32_t little_endian_32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

} // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    return utf8_lossy(bytes);
}

std::string decode_cp437(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) {
        // Byte 0x80 becomes index 0, U+00C7, which takes two bytes in UTF-8, so the text can
        // outgrow the reserved size.
        append_utf8(text, byte < 0x80 ? char32_t{byte} : char32_t{CP437_HIGH[byte - 0x80]});
    }
    return text;
}

std::string decode_entry_name(std::uint16_t flags, std::string_view stored,
                              std::string_view unicode_path_field) {
    if ((flags & UTF8_FLAG) != 0) {
        return decode_utf8_lossy(stored);
    }
    // The size test must come first, since the other two read bytes 0 to 4. A checksum that
    // differs means the field was written for other name bytes, so it is ignored.
    if (unicode_path_field.size() >= UNICODE_PATH_HEADER &&
        static_cast<unsigned char>(unicode_path_field[0]) == UNICODE_PATH_VERSION &&
        little_endian_32(unicode_path_field.substr(1)) == crc_of(stored)) {
        return decode_utf8_lossy(unicode_path_field.substr(UNICODE_PATH_HEADER));
    }
    return decode_cp437(stored);
}

} // namespace tovrel::games
