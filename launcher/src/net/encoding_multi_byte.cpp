// The Encoding Standard's multi-byte legacy decoders. Each decoder's steps (which bytes lead,
// how many follow, what is an error, which byte is read again) are the standard's; only the
// look-up of one complete sequence in the encoding's index is ICU's converter, which holds
// those indexes.
#include "net/encoding_tables.hpp"

#include "core/utf8.hpp"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <vector>

namespace tovrel::net::encoding_detail {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// U_FAILURE is false for ICU's warnings, such as one about an ambiguous alias, so a converter
// opened with a warning is kept. After a failure the result is null, which the look-up has to
// allow for.
Converter open_converter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &error));
    if (U_FAILURE(error)) {
        return nullptr;
    }
    return converter;
}

// One index look-up: the code point ICU's converter gives for exactly these bytes, or none when
// it gives an error or anything but one code point. A missing converter finds nothing.
class IndexLookup {
  public:
    // The stop callback makes ICU report a bad sequence as an error. By default it would write a
    // substitute character and the failure would look like a result.
    explicit IndexLookup(const char* converter_name) : converter_(open_converter(converter_name)) {
        if (converter_) {
            UErrorCode error = U_ZERO_ERROR;
            ucnv_setToUCallBack(converter_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr,
                                nullptr, &error);
        }
    }

    // Although const, this changes the state inside the converter, so one object must not be used
    // by two threads at once. Each decoder makes its own as a local, so calls running side by side
    // share none.
    std::optional<char32_t> operator()(std::string_view sequence) const {
        if (!converter_) {
            return std::nullopt;
        }
        // A sequence that failed can leave bytes or an error state in the converter. The reset
        // keeps them out of this look-up, so the result depends on `sequence` alone.
        ucnv_resetToUnicode(converter_.get());
        std::array<UChar, 8> units{};
        UChar* target = units.data();
        const char* source = sequence.data();
        UErrorCode error = U_ZERO_ERROR;
        // The `true` flushes: no more input follows, so an incomplete sequence is reported as an
        // error and not held back for a later call.
        ucnv_toUnicode(converter_.get(), &target, units.data() + units.size(), &source,
                       sequence.data() + sequence.size(), nullptr, true, &error);
        const auto count = target - units.data();
        if (U_FAILURE(error) || source != sequence.data() + sequence.size()) {
            return std::nullopt;
        }
        // U+FFFD counts as not found, so the decoder takes its error path, which also decides how
        // many bytes to skip.
        if (count == 1 && !U16_IS_SURROGATE(units[0]) && units[0] != 0xFFFD) {
            return units[0];
        }
        // UChar is a UTF-16 unit, so a code point above U+FFFF arrives as a surrogate pair and is
        // joined here. Two units that are no such pair are two characters and count as not found.
        if (count == 2 && U16_IS_LEAD(units[0]) && U16_IS_TRAIL(units[1])) {
            return U16_GET_SUPPLEMENTARY(units[0], units[1]);
        }
        return std::nullopt;
    }

  private:
    Converter converter_;
};

// Both bounds are inclusive.
bool in(unsigned char byte, unsigned low, unsigned high) {
    return byte >= low && byte <= high;
}
bool is_ascii(unsigned char byte) {
    return byte < 0x80;
}

// Collects code points as UTF-8.
class Output {
  public:
    void add(char32_t code_point) { append_utf8(text_, code_point); }
    void error() { add(REPLACEMENT); }
    // Moves the text out, so it is the last call on an Output.
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
};

// The cast matters where char is signed: byte 0x81 would otherwise be negative and fail the range
// tests. There is no bounds check, so callers compare `i` with the size first.
unsigned char at(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// gb18030 (and GBK, whose decoder it is).
std::string decode_gb18030(std::string_view bytes) {
    // If the converter could not be opened, ASCII and the other directly computed bytes still
    // decode, and each sequence that needs the index becomes U+FFFD.
    const IndexLookup lookup("gb18030");
    Output out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char first = at(bytes, i);
        if (is_ascii(first)) {
            out.add(first);
            ++i;
            continue;
        }
        if (first == 0x80) {
            out.add(0x20AC);
            ++i;
            continue;
        }
        if (!in(first, 0x81, 0xFE)) {
            out.error();
            ++i;
            continue;
        }
        // A sequence cut off by the end is one error.
        if (i + 1 == bytes.size()) {
            out.error();
            break;
        }
        const unsigned char second = at(bytes, i + 1);
        // A digit as second byte can only mean the four-byte form, since two-byte sequences have a
        // second byte from 0x40 up. The two forms therefore never compete.
        if (in(second, 0x30, 0x39)) {
            // Four bytes: digit, lead range, digit.
            if (i + 2 == bytes.size()) {
                out.error();
                break;
            }
            if (!in(at(bytes, i + 2), 0x81, 0xFE)) {
                // Only the first byte is dropped. 81 30 41 gives U+FFFD, then "0" and "A" are read
                // as ordinary ASCII.
                out.error(); // restore second and this byte
                ++i;
                continue;
            }
            if (i + 3 == bytes.size()) {
                out.error();
                break;
            }
            if (!in(at(bytes, i + 3), 0x30, 0x39)) {
                // Reading resumes at the second byte, so the third can still lead a sequence of
                // its own: 81 30 81 41 gives U+FFFD, "0", and then a look-up of 81 41.
                out.error(); // restore second, third and this byte
                ++i;
                continue;
            }
            if (auto code_point = lookup(bytes.substr(i, 4))) {
                out.add(*code_point);
            } else {
                out.error();
            }
            // A well-formed sequence is used up whole even when the index lacks it, so it costs
            // one U+FFFD and its digits do not show up as text.
            i += 4;
            continue;
        }
        if (in(second, 0x40, 0x7E) || in(second, 0x80, 0xFE)) {
            if (auto code_point = lookup(bytes.substr(i, 2))) {
                out.add(*code_point);
                i += 2;
                continue;
            }
        }
        // Reached when the second byte is out of range or the pair is not in the index.
        out.error();
        // An ASCII second byte is read again, so a broken lead cannot swallow a delimiter: 81 20
        // gives U+FFFD and a space. A second byte of 0x80 or more is dropped with the lead.
        i += is_ascii(second) ? 1 : 2;
    }
    return out.take();
}

std::string decode_big5(std::string_view bytes) {
    const IndexLookup lookup("Big5-HKSCS");
    Output out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(bytes, i);
        if (is_ascii(lead)) {
            out.add(lead);
            ++i;
            continue;
        }
        if (!in(lead, 0x81, 0xFE)) {
            out.error();
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) {
            out.error();
            break;
        }
        const unsigned char byte = at(bytes, i + 1);
        if (in(byte, 0x40, 0x7E) || in(byte, 0xA1, 0xFE)) {
            // A row has 157 cells: 63 for bytes 0x40 to 0x7E, then 94 for 0xA1 to 0xFE. The offset
            // 0x62 closes the gap between them, as 0xA1 - 0x62 = 63 follows 0x7E - 0x40 = 62.
            const unsigned offset = byte < 0x7F ? 0x40 : 0x62;
            // Lead 0x88 with byte 0x62 gives 7 * 157 + 34 = 1133, the first of the special
            // pointers below. They are handled before the look-up because that returns a single
            // code point at most.
            const unsigned pointer = (lead - 0x81) * 157 + (byte - offset);
            // The four pointers that stand for a letter and a combining mark.
            const auto pairs = std::to_array<std::pair<unsigned, std::pair<char32_t, char32_t>>>({
                {1133, {0x00CA, 0x0304}},
                {1135, {0x00CA, 0x030C}},
                {1164, {0x00EA, 0x0304}},
                {1166, {0x00EA, 0x030C}},
            });
            bool paired = false;
            for (const auto& [special, code_points] : pairs) {
                if (pointer == special) {
                    out.add(code_points.first);
                    out.add(code_points.second);
                    paired = true;
                }
            }
            if (paired) {
                i += 2;
                continue;
            }
            if (auto code_point = lookup(bytes.substr(i, 2))) {
                out.add(*code_point);
                i += 2;
                continue;
            }
        }
        out.error();
        i += is_ascii(byte) ? 1 : 2;
    }
    return out.take();
}

std::string decode_euc_jp(std::string_view bytes) {
    const IndexLookup lookup("EUC-JP");
    Output out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(bytes, i);
        if (is_ascii(lead)) {
            out.add(lead);
            ++i;
            continue;
        }
        if (lead != 0x8E && lead != 0x8F && !in(lead, 0xA1, 0xFE)) {
            out.error();
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) {
            out.error();
            break;
        }
        const unsigned char byte = at(bytes, i + 1);
        if (lead == 0x8E && in(byte, 0xA1, 0xDF)) {
            // Computed without the index: 8E B1 gives 0xFF61 - 0xA1 + 0xB1 = U+FF71.
            out.add(0xFF61 - 0xA1 + byte); // half-width katakana
            i += 2;
            continue;
        }
        // `start` keeps the beginning of the whole sequence for the look-up, because `i` moves on
        // in the three-byte case.
        std::size_t start = i;
        std::size_t length = 2;
        unsigned char first = lead;
        unsigned char second = byte;
        if (lead == 0x8F && in(byte, 0xA1, 0xFE)) {
            // JIS X 0212: the second byte becomes the lead of a two-byte look-up.
            if (i + 2 == bytes.size()) {
                out.error();
                break;
            }
            first = byte;
            second = at(bytes, i + 2);
            length = 3;
            // Steps over 0x8F so that the shared code below counts from the second byte. Success
            // then uses 1 + 2 = 3 bytes, and 8F A1 41 uses two, leaving "A" to be read again.
            ++i;
        }
        // A lead of 0x8E whose second byte was not half-width katakana fails here, since `first`
        // is then below 0xA1.
        if (in(first, 0xA1, 0xFE) && in(second, 0xA1, 0xFE) && (length == 3 || lead != 0x8F)) {
            if (auto code_point = lookup(bytes.substr(start, length))) {
                out.add(*code_point);
                i += 2;
                continue;
            }
        }
        out.error();
        i += is_ascii(second) ? 1 : 2;
    }
    return out.take();
}

std::string decode_shift_jis(std::string_view bytes) {
    const IndexLookup lookup("Shift_JIS");
    Output out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(bytes, i);
        // ASCII and 0x80 are themselves (ICU's converter would swap 0x1A, 0x1C and 0x7F).
        if (is_ascii(lead) || lead == 0x80) {
            out.add(lead);
            ++i;
            continue;
        }
        if (in(lead, 0xA1, 0xDF)) {
            // Half-width katakana take a single byte here: 0xA1 gives U+FF61 and 0xDF gives
            // U+FF9F. This range lies between the two lead ranges tested next.
            out.add(0xFF61 - 0xA1 + lead);
            ++i;
            continue;
        }
        if (!in(lead, 0x81, 0x9F) && !in(lead, 0xE0, 0xFC)) {
            out.error();
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) {
            out.error();
            break;
        }
        const unsigned char byte = at(bytes, i + 1);
        if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFC)) {
            // A row has 188 cells: 63 for bytes 0x40 to 0x7E and 125 for 0x80 to 0xFC. The offset
            // grows by one to skip 0x7F.
            const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
            // Joins the two lead ranges into one run of rows: 0x9F is row 30 and 0xE0 is row 0xE0
            // - 0xC1 = 31.
            const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
            const unsigned pointer = (lead - lead_offset) * 188 + byte - offset;
            // These are the rows of leads 0xF0 to 0xF9, mapped by arithmetic and never looked up.
            // F0 40 gives 47 * 188 + 0 = 8836, so U+E000; F9 FC gives 10715, so U+E757.
            if (pointer >= 8836 && pointer <= 10715) {
                out.add(0xE000 - 8836 + pointer); // the user-defined area
                i += 2;
                continue;
            }
            if (auto code_point = lookup(bytes.substr(i, 2))) {
                out.add(*code_point);
                i += 2;
                continue;
            }
        }
        out.error();
        i += is_ascii(byte) ? 1 : 2;
    }
    return out.take();
}

std::string decode_euc_kr(std::string_view bytes) {
    const IndexLookup lookup("windows-949");
    Output out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(bytes, i);
        if (is_ascii(lead)) {
            out.add(lead);
            ++i;
            continue;
        }
        if (!in(lead, 0x81, 0xFE)) {
            out.error();
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) {
            out.error();
            break;
        }
        const unsigned char byte = at(bytes, i + 1);
        // The range is wider than the index, gaps included; a pair that has no entry fails in the
        // look-up and ends in the error below.
        if (in(byte, 0x41, 0xFE)) {
            if (auto code_point = lookup(bytes.substr(i, 2))) {
                out.add(*code_point);
                i += 2;
                continue;
            }
        }
        out.error();
        i += is_ascii(byte) ? 1 : 2;
    }
    return out.take();
}

// ISO-2022-JP: escape sequences switch the set the following bytes are read in. An escape
// that follows another with nothing output in between is an error, so escapes cannot be used
// to hide text.
std::string decode_iso_2022_jp(std::string_view bytes) {
    // JIS X 0208 looked up through EUC-JP, which holds the same set with the high bit set.
    const IndexLookup lookup("EUC-JP");
    // The first four states are character sets and persist between characters. The other three are
    // steps inside a two-byte character or an escape and lead back to one of the four.
    enum class State { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
    State state = State::ascii;
    // The set chosen by the last complete escape, to which a broken escape returns.
    State output_state = State::ascii;
    // Holds the first byte of a two-byte character, or the byte after ESC while an escape is being
    // read.
    unsigned char lead = 0;
    // True from a complete escape until the next byte that is not ESC is read in a character set.
    // It starts false, so an escape at the very beginning is no error.
    bool output_flag = false;
    Output out;
    // Bytes put back to be read again come first; -1 stands for the end of the input.
    std::vector<int> restored;
    std::size_t i = 0;
    for (;;) {
        int byte = -1;
        if (!restored.empty()) {
            byte = restored.front();
            restored.erase(restored.begin());
        } else if (i < bytes.size()) {
            byte = at(bytes, i++);
        }
        // `value` is 0 at the end of input, so the cases below must test `end` wherever a zero
        // byte would be treated differently.
        const bool end = byte < 0;
        const auto value = static_cast<unsigned char>(end ? 0 : byte);
        switch (state) {
        case State::ascii:
        case State::roman:
        case State::katakana:
        case State::lead_byte:
            // The only way out of the loop. At the end of input the other states record an error
            // and return to a character set, which then meets the end again.
            if (end) {
                return out.take();
            }
            if (value == 0x1B) {
                // `output_flag` stays as it is here; the escape's last step needs it to see
                // whether anything came since the previous escape.
                state = State::escape_start;
                continue;
            }
            output_flag = false;
            if (state == State::ascii && value <= 0x7F && value != 0x0E && value != 0x0F) {
                out.add(value);
            } else if (state == State::roman && value <= 0x7F && value != 0x0E && value != 0x0F) {
                // This set differs from ASCII in two places: 0x5C is the yen sign and 0x7E the
                // overline.
                out.add(value == 0x5C ? 0x00A5 : value == 0x7E ? 0x203E : value);
            } else if (state == State::katakana && in(value, 0x21, 0x5F)) {
                out.add(0xFF61 - 0x21 + value);
            } else if (state == State::lead_byte && in(value, 0x21, 0x7E)) {
                lead = value;
                state = State::trail_byte;
            } else {
                out.error();
            }
            continue;
        case State::trail_byte:
            // Set first, so that a good pair, a bad one and the end of input all go on with a new
            // lead byte. Only ESC overrides it.
            state = State::lead_byte;
            if (end) {
                restored.push_back(-1);
                out.error();
            } else if (value == 0x1B) {
                // ESC is not lost as a bad trail byte: the unfinished character gives one U+FFFD
                // and the escape is still followed.
                state = State::escape_start;
                out.error();
            } else if (in(value, 0x21, 0x7E)) {
                // Setting the high bit turns the seven-bit pair into its EUC-JP form: 24 22
                // becomes A4 A2, which is U+3042.
                const std::array<char, 2> pair = {static_cast<char>(lead | 0x80),
                                                  static_cast<char>(value | 0x80)};
                if (auto code_point = lookup(std::string_view(pair.data(), pair.size()))) {
                    out.add(*code_point);
                } else {
                    out.error();
                }
            } else {
                out.error();
            }
            continue;
        case State::escape_start:
            if (!end && (value == 0x24 || value == 0x28)) {
                lead = value;
                state = State::escape;
                continue;
            }
            // Only ESC is consumed. The byte after it, or the end marker, is read again in the
            // restored set, so ESC followed by "A" in ASCII gives U+FFFD and "A".
            restored.insert(restored.begin(), byte);
            output_flag = false;
            state = output_state;
            out.error();
            continue;
        case State::escape: {
            const unsigned char escape_lead = lead;
            lead = 0;
            std::optional<State> chosen;
            if (escape_lead == 0x28 && value == 0x42 && !end) {
                chosen = State::ascii;
            } else if (escape_lead == 0x28 && value == 0x4A && !end) {
                chosen = State::roman;
            } else if (escape_lead == 0x28 && value == 0x49 && !end) {
                chosen = State::katakana;
            } else if (escape_lead == 0x24 && (value == 0x40 || value == 0x42) && !end) {
                chosen = State::lead_byte;
            }
            if (chosen) {
                state = output_state = *chosen;
                const bool output = output_flag;
                // Set after the old value is saved. For ESC ( B ESC ( J the second escape finds it
                // true and adds U+FFFD, yet the switch to the new set still takes effect.
                output_flag = true;
                if (output) {
                    out.error();
                }
                continue;
            }
            // Both bytes go back in their original order, ahead of unread input: ESC ( X in ASCII
            // gives U+FFFD, "(" and "X". `byte` may be the end marker, which then ends the
            // decoding after the first byte is read again.
            restored.insert(restored.begin(), {escape_lead, byte});
            output_flag = false;
            state = output_state;
            out.error();
            continue;
        }
        }
    }
}

} // namespace

// Names are compared exactly, including case, so `encoding` must be a canonical name and not a raw
// label. An empty string is a valid result for empty input; only a missing value means the
// encoding is not handled here.
std::optional<std::string> decode_multi_byte(std::string_view bytes, std::string_view encoding) {
    if (encoding == "GBK" || encoding == "gb18030") {
        return decode_gb18030(bytes);
    }
    if (encoding == "Big5") {
        return decode_big5(bytes);
    }
    if (encoding == "EUC-JP") {
        return decode_euc_jp(bytes);
    }
    if (encoding == "ISO-2022-JP") {
        return decode_iso_2022_jp(bytes);
    }
    if (encoding == "Shift_JIS") {
        return decode_shift_jis(bytes);
    }
    if (encoding == "EUC-KR") {
        return decode_euc_kr(bytes);
    }
    return std::nullopt;
}

} // namespace tovrel::net::encoding_detail
