// The Encoding Standard's decode algorithm: label lookup, byte order mark sniffing, and the
// decoders (UTF-8 and UTF-16 by the standard's own steps, single-byte by its indexes, the
// multi-byte legacy encodings in encoding_multi_byte.cpp).
#include "net/encoding.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "net/encoding_tables.hpp"

#include <algorithm>
#include <map>

namespace tovrel::net {
namespace {

using encoding_detail::label_table;
using encoding_detail::single_byte_indexes;

// Turns the bytes of a response body into UTF-8 text. decode_body takes the charset from the
// content type, maps it to an encoding name through the label table and passes that to decode,
// where a byte order mark overrides it; decode_without_bom then picks the decoder by name.
// Malformed input becomes U+FFFD instead of an error, and what no other decoder claims is read as
// UTF-8. The only state kept between calls is the label map, built on first use.
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The shared UTF-16 decoder.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    // A high surrogate waiting for its other half in the next code unit.
    std::optional<char16_t> lead_surrogate;
    std::size_t i = 0;
    // Stops before an odd last byte, leaving i on it for the check after the loop.
    for (; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const auto code_unit =
            static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
        if (lead_surrogate) {
            const char16_t lead = *lead_surrogate;
            lead_surrogate.reset();
            if (code_unit >= 0xDC00 && code_unit <= 0xDFFF) {
                // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (code_unit - 0xDC00));
                continue;
            }
            // An unpaired lead is one error; the code unit after it is read on its own.
            append_utf8(out, REPLACEMENT);
        }
        // Also reached by the unit after an unpaired lead, which may be a lead itself: D800 D800
        // 0041 gives two U+FFFD and then "A".
        if (code_unit >= 0xD800 && code_unit <= 0xDBFF) {
            lead_surrogate = code_unit;
        } else if (code_unit >= 0xDC00 && code_unit <= 0xDFFF) {
            append_utf8(out, REPLACEMENT);
        } else {
            append_utf8(out, code_unit);
        }
    }
    // A lone last byte or a lead surrogate left at the end is one error together.
    if (i < bytes.size() || lead_surrogate) {
        append_utf8(out, REPLACEMENT);
    }
    return out;
}

std::string decode_single_byte(std::string_view bytes,
                               const encoding_detail::SingleByteIndex& index) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
            continue;
        }
        // The index covers only 0x80 to 0xFF, and a 0 in it marks a byte with no character.
        const char32_t code_point = index.code_points[byte - 0x80];
        append_utf8(out, code_point == 0 ? REPLACEMENT : code_point);
    }
    return out;
}

std::string decode_x_user_defined(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Maps 0x80 to 0xFF onto U+F780 to U+F7FF, so the low eight bits of each code point
            // still give the original byte.
            append_utf8(out, 0xF780 + byte - 0x80);
        }
    }
    return out;
}

} // namespace

std::optional<std::string_view> encoding_for_label(std::string_view label) {
    // Built once, on the first call. The encoding names are held as views, so the text behind them
    // must last as long as the program. std::less<> lets find compare keys without converting its
    // argument.
    static const std::map<std::string, std::string_view, std::less<>> LABELS = [] {
        std::map<std::string, std::string_view, std::less<>> labels;
        for (const auto& entry : label_table()) {
            labels.emplace(std::string(entry.label), entry.encoding);
        }
        return labels;
    }();
    while (!label.empty() && is_ascii_whitespace(label.front())) {
        label.remove_prefix(1);
    }
    while (!label.empty() && is_ascii_whitespace(label.back())) {
        label.remove_suffix(1);
    }
    std::string lowered(label);
    // Only the input is lowered, so a label in the table must be lower case to be found.
    std::ranges::transform(lowered, lowered.begin(), ascii_lower<char>);
    if (auto found = LABELS.find(lowered); found != LABELS.end()) {
        return found->second;
    }
    return std::nullopt;
}

// Names are compared exactly, case included, so pass a name from encoding_for_label and not a raw
// label.
std::string decode_without_bom(std::string_view bytes, std::string_view encoding) {
    if (encoding == "UTF-16BE") {
        return decode_utf16(bytes, true);
    }
    if (encoding == "UTF-16LE") {
        return decode_utf16(bytes, false);
    }
    if (encoding == "replacement") {
        // Any non-empty input, however long, becomes a single U+FFFD.
        return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    }
    if (encoding == "x-user-defined") {
        return decode_x_user_defined(bytes);
    }
    for (const auto& index : single_byte_indexes()) {
        if (index.encoding == encoding) {
            return decode_single_byte(bytes, index);
        }
    }
    // An empty result means the name isn't one it handles, and control goes on to UTF-8.
    if (auto decoded = encoding_detail::decode_multi_byte(bytes, encoding)) {
        return std::move(*decoded);
    }
    return utf8_lossy(bytes);
}

std::string decode(std::string_view bytes, std::string_view encoding) {
    // 1-3. A byte order mark decides the encoding and is not part of the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return utf8_lossy(bytes.substr(3));
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return decode_utf16(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return decode_utf16(bytes.substr(2), false);
    }
    return decode_without_bom(bytes, encoding);
}

// For `text/html; Charset="UTF-8"` this returns UTF-8: parameter names are lowered, but the value
// keeps its case. A type without a slash, or with an empty or non-token half, gives none.
std::optional<std::string> charset_of_content_type(std::string_view content_type) {
    const auto is_http_whitespace = [](char c) {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ';
    };
    const auto is_token = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
            return true;
        }
        return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    };
    const auto is_quoted_string_byte = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Compared as unsigned, so bytes from 0x80 up are accepted even where char is signed.
        return b == '\t' || (b >= 0x20 && b != 0x7F);
    };
    const auto all_tokens = [&](std::string_view text) {
        return !text.empty() && std::ranges::all_of(text, is_token);
    };

    // 1. Remove leading and trailing HTTP white space.
    std::string_view input = content_type;
    while (!input.empty() && is_http_whitespace(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && is_http_whitespace(input.back())) {
        input.remove_suffix(1);
    }
    // 2-6. The type, up to "/", and the subtype, up to ";", both tokens.
    const auto slash = input.find('/');
    if (slash == std::string_view::npos || !all_tokens(input.substr(0, slash))) {
        return std::nullopt;
    }
    std::size_t position = slash + 1;
    auto subtype_end = input.find(';', position);
    if (subtype_end == std::string_view::npos) {
        // With no parameters the position ends at the input's size, and the loop below never runs.
        subtype_end = input.size();
    }
    std::string_view subtype = input.substr(position, subtype_end - position);
    while (!subtype.empty() && is_http_whitespace(subtype.back())) {
        subtype.remove_suffix(1);
    }
    if (!all_tokens(subtype)) {
        return std::nullopt;
    }
    position = subtype_end;
    // 11. The parameters; the first valid "charset" is the one that counts.
    while (position < input.size()) {
        // Each pass begins on a ";", so every path that goes round again must leave the position
        // on one or at the end.
        ++position; // the ";"
        while (position < input.size() && is_http_whitespace(input[position])) {
            ++position;
        }
        std::string name;
        while (position < input.size() && input[position] != ';' && input[position] != '=') {
            name.push_back(ascii_lower(input[position++]));
        }
        if (position >= input.size()) {
            break;
        }
        if (input[position] == ';') {
            continue;
        }
        ++position; // the "="
        std::string value;
        if (position < input.size() && input[position] == '"') {
            // The HTTP quoted string: a backslash takes the next byte literally.
            ++position;
            // Without a closing quote the value runs to the end of the input, and a backslash as
            // the very last byte is kept as it is.
            while (position < input.size() && input[position] != '"') {
                if (input[position] == '\\' && position + 1 < input.size()) {
                    ++position;
                }
                value.push_back(input[position++]);
            }
            // Whatever stands between the closing quote and the next ";" is dropped.
            while (position < input.size() && input[position] != ';') {
                ++position;
            }
        } else {
            const auto value_end = std::min(input.find(';', position), input.size());
            std::string_view raw = input.substr(position, value_end - position);
            while (!raw.empty() && is_http_whitespace(raw.back())) {
                raw.remove_suffix(1);
            }
            value = raw;
            position = value_end;
            // An empty unquoted value doesn't count, so `charset=;charset=utf-8` after the type
            // gives utf-8. A quoted empty value does count and is returned as empty text.
            if (value.empty()) {
                continue;
            }
        }
        if (name == "charset" && std::ranges::all_of(value, is_quoted_string_byte)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string decode_body(std::string_view bytes, std::string_view content_type) {
    std::string_view encoding = "UTF-8";
    if (auto charset = charset_of_content_type(content_type)) {
        // The view comes from the label table or a literal, not from `charset`, so it stays valid
        // after that string is gone. An unknown label falls back to UTF-8.
        encoding = encoding_for_label(*charset).value_or("UTF-8");
    }
    return decode(bytes, encoding);
}

} // namespace tovrel::net
