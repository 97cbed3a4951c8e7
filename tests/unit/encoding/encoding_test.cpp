// The text decoder against the Encoding Standard's own data (its label table and single-byte
// indexes, copied into tests/data) and the cases its UTF-8 and UTF-16 decoders define.
#include "core/json.hpp"
#include "net/encoding.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

namespace tovrel::net {
namespace {

// The path ends in a slash, so file names are appended to it directly.
const std::string DATA = std::string(TOVREL_TEST_DATA) + "/whatwg-encoding/";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so the callers must notice missing data themselves, by checking the parsed
// table or counting index entries.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes A to Z alone, whatever the locale, and leaves bytes from 0x80 up as they are. It turns
// an encoding's name into the spelling used in the index file names, such as KOI8-R into koi8-r.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

// Builds expected texts without the decoder under test, so a mistake there cannot hide in both
// sides of a comparison. The branches follow the payload each length can hold: 7, 11, 16 or 21
// bits. Nothing is checked, so callers must pass a Unicode scalar value, not a surrogate.
std::string utf8(char32_t code_point) {
    std::u32string one(1, code_point);
    std::string out;
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        // For U+20AC the top four bits are 2, giving E2; the middle six are 2, giving 82; the low
        // six are 2C, giving AC.
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
    return out;
}

// U+FFFD, the replacement character, as UTF-8 bytes. The expected texts below use it wherever
// input cannot be decoded.
const std::string FFFD = "\xEF\xBF\xBD";

TEST(EncodingLabels, EveryLabelOfTheStandardNamesItsEncoding) {
    const Json table = Json::parse(read_file(DATA + "encodings.json"), nullptr, false);
    // Parsing runs with exceptions off, so a missing or malformed file yields a discarded value,
    // which is not an array, and the test stops here.
    ASSERT_TRUE(table.is_array());
    std::size_t labels = 0;
    for (const auto& group : table) {
        for (const auto& encoding : group["encodings"]) {
            const std::string name = encoding["name"];
            for (const auto& label : encoding["labels"]) {
                const std::string text = label;
                ++labels;
                EXPECT_EQ(encoding_for_label(text), name) << text;
                // Matching ignores ASCII case and surrounding ASCII white space.
                std::string upper = text;
                for (char& c : upper) {
                    // toupper is undefined for negative values other than EOF, and char may be
                    // signed, hence the cast to unsigned char first.
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                // The prefix holds all five ASCII white space characters: space, tab, line feed,
                // form feed and carriage return.
                EXPECT_EQ(encoding_for_label(" \t\n\f\r" + upper + "\r\n"), name) << upper;
            }
        }
    }
    // The count guards the loops: a table that lost groups or labels would otherwise pass with
    // fewer checks.
    EXPECT_EQ(labels, 228u);
}

TEST(EncodingLabels, OtherTextsNameNoEncoding) {
    // Trimming covers ASCII white space at the ends and nothing else. The bytes C2 A0 are a
    // no-break space and \v is a vertical tab, so neither is removed, and the space inside "utf 8"
    // stays. A near spelling such as "latin-1" is not a label, although "latin1" is.
    for (const char* text : {"", "utf 8", "utf-9", "latin-1", "u\xC2\xA0tf-8", "\xC2\xA0utf-8",
                             "\vutf-8", "iso-8859-1;", "x-user-defined2", "UTF-32"}) {
        EXPECT_EQ(encoding_for_label(text), std::nullopt) << text;
    }
    // The two labels a server most often sends for Latin-1 are windows-1252's.
    EXPECT_EQ(encoding_for_label("iso-8859-1"), "windows-1252");
    EXPECT_EQ(encoding_for_label("ascii"), "windows-1252");
}

// Each single-byte encoding decodes the 128 high bytes exactly as its index says (a missing
// pointer is U+FFFD) and the low 128 as ASCII.
TEST(SingleByteDecoders, FollowTheStandardsIndexes) {
    const Json table = Json::parse(read_file(DATA + "encodings.json"), nullptr, false);
    // All 256 byte values in rising order, so one call decodes the whole encoding and the expected
    // text can be built in the same order.
    std::string all_bytes;
    for (int byte = 0; byte < 256; ++byte) {
        all_bytes.push_back(static_cast<char>(byte));
    }
    std::size_t checked = 0;
    for (const auto& group : table) {
        if (group["heading"] != "Legacy single-byte encodings") {
            continue;
        }
        for (const auto& encoding : group["encodings"]) {
            const std::string name = encoding["name"];
            // ISO-8859-8-I uses the same index as ISO-8859-8, so it has no file under its own
            // name.
            const std::string file = name == "ISO-8859-8-I" ? "iso-8859-8" : lower(name);
            std::istringstream index(read_file(DATA + "index-" + file + ".txt"));
            // The braces set every slot to zero, which marks a pointer the index does not list. No
            // high byte maps to U+0000, so zero cannot be mistaken for an entry.
            std::array<char32_t, 128> code_points{};
            std::string line;
            std::size_t entries = 0;
            while (std::getline(index, line)) {
                if (line.empty() || line[0] == '#') {
                    continue;
                }
                unsigned pointer = 0;
                unsigned code_point = 0;
                // A line gives a decimal pointer and a hexadecimal code point; %u skips the
                // padding in front, and what follows the two numbers is ignored. Pointer 0 stands
                // for byte 0x80, so in windows-1252 the entry 0 with 0x20AC makes that byte the
                // euro sign.
                ASSERT_EQ(std::sscanf(line.c_str(), "%u\t0x%x", &pointer, &code_point), 2) << line;
                // Must come before the store, as the pointer is used as an index into an array of
                // 128.
                ASSERT_LT(pointer, 128u);
                code_points[pointer] = code_point;
                ++entries;
            }
            // A missing index file reads as empty text and gives no entries. Without this check
            // the comparison would run against 128 replacement characters.
            ASSERT_GT(entries, 0u) << name;
            std::string expected;
            for (int byte = 0; byte < 128; ++byte) {
                expected += static_cast<char>(byte);
            }
            for (const char32_t code_point : code_points) {
                // A slot still at zero was not in the index, so its byte is expected to decode to
                // U+FFFD.
                expected += code_point == 0 ? FFFD : utf8(code_point);
            }
            EXPECT_EQ(decode_without_bom(all_bytes, name), expected) << name;
            ++checked;
        }
    }
    // The number of encodings compared, so that a renamed heading, which would skip the group,
    // cannot let the test pass.
    EXPECT_EQ(checked, 28u);
}

// One row of a decoding table: the input bytes, the encoding handed to the decoder and the UTF-8
// text expected back. The name only labels a failure.
struct DecodeCase {
    const char* name;
    // A std::string and not a char pointer, because UTF-16 input contains zero bytes; such rows
    // pass an explicit length to keep them.
    std::string bytes;
    const char* encoding;
    std::string expected;
};

TEST(Decode, FollowsEachDecodersSteps) {
    // Some literals are split, as in "\xE2\x82" "a", because a hex escape takes in every hex digit
    // after it and would swallow the a. As a worked UTF-16 row, 3D D8 00 DE is the pair D83D DE00:
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600. In UTF-8, F0 9F before C3 is one cut-off sequence
    // and gives one U+FFFD, while E0 80 AF gives three, since 80 may not follow E0.
    const DecodeCase cases[] = {
        // UTF-8: one U+FFFD per maximal subpart of an ill-formed sequence.
        {"utf-8 plain", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "UTF-8",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"utf-8 lone continuation bytes", "\x80\xBF", "UTF-8", FFFD + FFFD},
        {"utf-8 truncated three-byte sequence then ASCII",
         "\xE2\x82"
         "a",
         "UTF-8", FFFD + "a"},
        {"utf-8 truncated at the end", "a\xF0\x9F\x98", "UTF-8", "a" + FFFD},
        {"utf-8 overlong two-byte", "\xC0\xAF", "UTF-8", FFFD + FFFD},
        {"utf-8 overlong three-byte", "\xE0\x80\xAF", "UTF-8", FFFD + FFFD + FFFD},
        {"utf-8 surrogate", "\xED\xA0\x80", "UTF-8", FFFD + FFFD + FFFD},
        {"utf-8 above U+10FFFF", "\xF4\x90\x80\x80", "UTF-8", FFFD + FFFD + FFFD + FFFD},
        {"utf-8 invalid lead bytes", "\xF5\xFF\xFE", "UTF-8", FFFD + FFFD + FFFD},
        {"utf-8 broken then valid", "\xF0\x9F\xC3\xA9", "UTF-8", FFFD + "\xC3\xA9"},
        {"utf-8 highest scalar", "\xF4\x8F\xBF\xBF", "UTF-8", "\xF4\x8F\xBF\xBF"},
        // UTF-16: pairs, lone surrogates, an odd last byte.
        {"utf-16le", std::string("a\0\xE9\0\x3D\xD8\x00\xDE", 8), "UTF-16LE",
         "a\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf-16be", std::string("\0a\xD8\x3D\xDE\x00", 6), "UTF-16BE", "a\xF0\x9F\x98\x80"},
        {"utf-16 lone trail",
         std::string("\x00\xDC"
                     "a\0",
                     4),
         "UTF-16LE", FFFD + "a"},
        {"utf-16 lead then non-trail",
         std::string("\x3D\xD8"
                     "a\0",
                     4),
         "UTF-16LE", FFFD + "a"},
        {"utf-16 lead then lead then trail", std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), "UTF-16LE",
         FFFD + "\xF0\x9F\x98\x80"},
        {"utf-16 lead at the end", std::string("a\0\x3D\xD8", 4), "UTF-16LE", "a" + FFFD},
        {"utf-16 odd last byte", std::string("a\0b", 3), "UTF-16LE", "a" + FFFD},
        {"utf-16 lead and an odd byte at the end", std::string("\x3D\xD8x", 3), "UTF-16LE", FFFD},
        // The others.
        {"replacement", "anything", "replacement", FFFD},
        {"replacement of nothing", "", "replacement", ""},
        {"x-user-defined", "a\x80\xFF", "x-user-defined", "a" + utf8(0xF780) + utf8(0xF7FF)},
        {"windows-1252 for latin1", "caf\xE9 \x80\x81", "windows-1252",
         "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81"},
        {"unknown name", "\xC3\xA9", "no-such", "\xC3\xA9"},
        // The multi-byte encodings ICU decodes.
        {"shift_jis", "\x82\xA0\x8A\xBF", "Shift_JIS", "\xE3\x81\x82\xE6\xBC\xA2"},
        {"euc-jp", "\xA4\xA2", "EUC-JP", "\xE3\x81\x82"},
        {"iso-2022-jp", "\x1B$B$\"\x1B(Ba", "ISO-2022-JP",
         "\xE3\x81\x82"
         "a"},
        {"euc-kr", "\xB0\xA1", "EUC-KR", "\xEA\xB0\x80"},
        {"gbk", "\xC4\xE3", "GBK", "\xE4\xBD\xA0"},
        {"gb18030 four bytes", "\x81\x30\x81\x30", "gb18030", "\xC2\x80"},
        {"big5", "\xA4\x40", "Big5", "\xE4\xB8\x80"},
        {"shift_jis broken", "\x82", "Shift_JIS", FFFD},
        // Their own rules around the look-up: single bytes, user-defined areas, the pairs of
        // Big5, and which byte of a broken sequence is read again.
        {"gbk euro", "a\x80", "GBK", "a\xE2\x82\xAC"},
        {"gb18030 four bytes cut off", "\x81\x30\x81", "gb18030", FFFD},
        {"gb18030 four bytes broken at the third",
         "\x81\x30"
         "a",
         "gb18030", FFFD + "0a"},
        {"gb18030 broken pair keeps the ASCII byte", "\x81\x7F", "gb18030", FFFD + "\x7F"},
        {"gb18030 unmapped byte", "\xFF", "gb18030", FFFD},
        {"shift_jis ASCII controls and 0x80", "\x1A\x1C\x7F\x80", "Shift_JIS",
         "\x1A\x1C\x7F\xC2\x80"},
        {"shift_jis half-width katakana", "\xA1\xDF", "Shift_JIS", "\xEF\xBD\xA1\xEF\xBE\x9F"},
        {"shift_jis user-defined area", "\xF0\x40", "Shift_JIS", "\xEE\x80\x80"},
        {"shift_jis broken pair keeps the ASCII byte", "\x81\x7F", "Shift_JIS", FFFD + "\x7F"},
        {"shift_jis bytes that lead nothing", "\xA0\xFD", "Shift_JIS", FFFD + FFFD},
        {"euc-jp half-width katakana", "\x8E\xA1", "EUC-JP", "\xEF\xBD\xA1"},
        {"euc-jp JIS X 0212", "\x8F\xA2\xAF", "EUC-JP", "\xCB\x98"},
        {"euc-jp C1 bytes", "\x80\x9F", "EUC-JP", FFFD + FFFD},
        {"euc-jp broken lead keeps the ASCII byte",
         "\x8F"
         "a",
         "EUC-JP", FFFD + "a"},
        {"euc-kr bytes that lead nothing", "\x80\xFF", "EUC-KR", FFFD + FFFD},
        {"euc-kr broken pair keeps the ASCII byte", "\x81 ", "EUC-KR", FFFD + " "},
        {"big5 letter and combining mark", "\x88\x62\x88\x64", "Big5",
         "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C"},
        {"big5 bytes that lead nothing", "\x80\xFF", "Big5", FFFD + FFFD},
        {"big5 broken pair keeps the ASCII byte", "\xA1 ", "Big5", FFFD + " "},
        {"iso-2022-jp roman set", "\x1B(J\x5C\x7E", "ISO-2022-JP", "\xC2\xA5\xE2\x80\xBE"},
        {"iso-2022-jp katakana set", "\x1B(I\x21\x60", "ISO-2022-JP", "\xEF\xBD\xA1" + FFFD},
        {"iso-2022-jp escape right after an escape", "\x1B(J\x5C\x1B(B\x1B(J\x5C\x1B(B",
         "ISO-2022-JP", "\xC2\xA5" + FFFD + "\xC2\xA5"},
        {"iso-2022-jp unknown escape is read again", "\x1B(X", "ISO-2022-JP", FFFD + "(X"},
        {"iso-2022-jp escape cut off", "a\x1B(", "ISO-2022-JP", "a" + FFFD + "("},
        {"iso-2022-jp line feed inside JIS X 0208", "\x1B$B\x0A\x1B(B", "ISO-2022-JP", FFFD},
        {"iso-2022-jp trail cut off", "\x1B$B\x24\x22\x24", "ISO-2022-JP", "\xE3\x81\x82" + FFFD},
    };
    for (const auto& c : cases) {
        // These rows call decode_without_bom, so the encoding named in the row decides and no byte
        // order mark is looked for.
        EXPECT_EQ(decode_without_bom(c.bytes, c.encoding), c.expected) << c.name;
    }
}

TEST(Decode, AByteOrderMarkDecidesAndIsRemoved) {
    // The mark wins over the encoding passed in, even over "replacement", which would turn the
    // whole input into one U+FFFD. FE FF 00 E9 loses its first two bytes and the rest is read as
    // big-endian U+00E9. EF BB alone is no mark but a UTF-8 sequence cut off, hence one U+FFFD. Of
    // two marks the second stays as content.
    const DecodeCase cases[] = {
        {"utf-8 mark over a label", "\xEF\xBB\xBF\xC3\xA9", "windows-1252", "\xC3\xA9"},
        {"utf-16le mark", std::string("\xFF\xFE\xE9\0", 4), "UTF-8", "\xC3\xA9"},
        {"utf-16be mark over replacement", std::string("\xFE\xFF\0\xE9", 4), "replacement",
         "\xC3\xA9"},
        {"only the first mark goes", "\xEF\xBB\xBF\xEF\xBB\xBF", "UTF-8", "\xEF\xBB\xBF"},
        {"half a mark is content", "\xEF\xBB", "UTF-8", FFFD},
        {"no mark", "\xE9", "windows-1252", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.encoding), c.expected) << c.name;
    }
}

TEST(ContentTypeCharset, ReadsTheParameterAsTheMimeTypeParserDoes) {
    // The parameter's name must stand right before the equals sign: "CHARSET = x" is passed over
    // for the space, and the next charset counts. An empty value is passed over too, and of two
    // usable ones the first wins. Inside quotes a backslash yields the character after it, and a
    // missing end quote is accepted. Without a valid type and subtype in front, as in
    // "charset=latin1" or "text /plain", there is no charset at all.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"application/json; charset=iso-8859-1", "iso-8859-1"},
        {"application/json;charset=UTF-8", "UTF-8"},
        {" text/plain ; CHARSET = x ; charset=utf-8", "utf-8"},
        {"text/plain; charset=\"wind\\ows-1252\"; x=y", "windows-1252"},
        {"text/plain; charset=\"latin1", "latin1"},
        {"text/plain; charset=; charset=koi8-r", "koi8-r"},
        {"text/plain; a=b; charset=koi8-r ; charset=latin1", "koi8-r"},
        {"text/plain; charset", std::nullopt},
        {"application/json", std::nullopt},
        {"", std::nullopt},
        {"charset=latin1", std::nullopt},
        {"text /plain; charset=latin1", std::nullopt},
    };
    for (const auto& [content_type, charset] : cases) {
        // The value is compared with its case kept, so "UTF-8" stays in capitals here; folding is
        // left to the label look-up.
        EXPECT_EQ(charset_of_content_type(content_type), charset) << content_type;
    }
    // The same byte E9 shows which encoding was chosen: under latin1, a label of windows-1252, it
    // is a whole letter.
    EXPECT_EQ(decode_body("\xE9", "text/plain; charset=latin1"), "\xC3\xA9");
    // An unknown charset falls back to UTF-8, where E9 begins a three-byte sequence that never
    // ends, so it becomes U+FFFD.
    EXPECT_EQ(decode_body("\xE9", "text/plain; charset=nothing-known"), FFFD);
    // With no charset the body is read as UTF-8 and C3 A9 stays one letter; windows-1252 would
    // have made two of it.
    EXPECT_EQ(decode_body("\xC3\xA9", "text/plain"), "\xC3\xA9");
}

} // namespace
} // namespace tovrel::net
