// The URL Standard's host parser: IPv6 and IPv4 addresses (with their serialisers), opaque hosts
// and domains (through domain to ASCII).
#include "net/url_internal.hpp"

#include <array>
#include <fmt/format.h>
#include <vector>

namespace tovrel::net::url_detail {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Large enough that any IPv4 part above it is out of range however the parts combine.
constexpr std::uint64_t NUMBER_CEILING = std::uint64_t{1} << 40;

std::vector<std::u32string_view> strictly_split_on_dot(std::u32string_view input) {
    std::vector<std::u32string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find(U'.', start);
        if (dot == std::u32string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

int digit_value(char32_t c) {
    if (is_ascii_digit(c))
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return 99;
}

// The IPv4 number parser; values beyond NUMBER_CEILING are held at it.
std::optional<std::uint64_t> parse_ipv4_number(std::u32string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty())
        return std::nullopt;
    // 3. Let R be 10.
    int radix = 10;
    // 4. If input contains at least two code points and the first two code points are either
    //    "0X" or "0x", then: set validationError to true, remove the first two code points from
    //    input, set R to 16.
    if (input.size() >= 2 && input[0] == U'0' && (input[1] == U'x' || input[1] == U'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == U'0') {
        // 5. Otherwise, if input contains at least two code points and the first code point is
        //    U+0030 (0), then: set validationError to true, remove the first code point from
        //    input, set R to 8.
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty())
        return 0;
    // 7. If input contains a code point that is not a radix-R digit, then return failure.
    // 8. Let output be the mathematical integer value that is represented by input in
    //    radix-R notation.
    std::uint64_t output = 0;
    for (const char32_t c : input) {
        const int digit = digit_value(c);
        if (digit >= radix)
            return std::nullopt;
        if (output < NUMBER_CEILING)
            output = output * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    }
    return output < NUMBER_CEILING ? output : NUMBER_CEILING;
}

bool ends_in_a_number(std::u32string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    auto parts = strictly_split_on_dot(input);
    // 2. If the last item in parts is the empty string, then: if parts's size is 1, return
    //    false; remove the last item from parts.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    // 3. Let last be the last item in parts.
    const std::u32string_view last = parts.back();
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    bool all_digits = !last.empty();
    for (const char32_t c : last)
        all_digits = all_digits && is_ascii_digit(c);
    if (all_digits)
        return true;
    // 5. If parsing last as an IPv4 number does not return failure, then return true.
    return parse_ipv4_number(last).has_value();
}

[[nodiscard]] Result<std::uint32_t> parse_ipv4(std::u32string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    auto parts = strictly_split_on_dot(input);
    // 2. If the last item in parts is the empty string, then: IPv4-empty-part validation
    //    error; if parts's size is greater than 1, then remove the last item from parts.
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
    if (parts.size() > 4)
        return fail("IPv4-too-many-parts");
    // 4. Let numbers be an empty list.
    std::vector<std::uint64_t> numbers;
    // 5. For each part of parts: let result be the result of parsing part; if result is
    //    failure, IPv4-non-numeric-part validation error, return failure; append result[0].
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number)
            return fail("IPv4-non-numeric-part");
        numbers.push_back(*number);
    }
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return fail("IPv4-out-of-range-part");
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 - numbers's size),
    //    then return failure.
    std::uint64_t limit = 1;
    for (std::size_t i = 0; i < 5 - numbers.size(); ++i)
        limit *= 256;
    if (numbers.back() >= limit)
        return fail("IPv4-out-of-range-part");
    // 9. Let ipv4 be the last item in numbers.
    std::uint64_t ipv4 = numbers.back();
    // 10. Remove the last item from numbers.
    numbers.pop_back();
    // 11.-12. For each n of numbers: increment ipv4 by n × 256^(3 − counter).
    for (std::size_t counter = 0; counter < numbers.size(); ++counter) {
        ipv4 += numbers[counter] << (8 * (3 - counter));
    }
    // 13. Return ipv4.
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    // 1.-4. Prepend n % 256 to output, with "." between, four times, dividing n by 256.
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                       address & 0xFF);
}

[[nodiscard]] Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    Ipv6Address address{};
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;
    const auto at = [&](std::size_t index) {
        return index < input.size() ? input[index] : END_OF_INPUT;
    };
    // 5. If c is U+003A (:), then: if remaining does not start with U+003A (:), IPv6-invalid-
    //    compression validation error, return failure; increase pointer by 2; increase
    //    pieceIndex by 1 and then set compress to pieceIndex.
    if (at(pointer) == U':') {
        if (at(pointer + 1) != U':')
            return fail("IPv6-invalid-compression");
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point:
    while (at(pointer) != END_OF_INPUT) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8)
            return fail("IPv6-too-many-pieces");
        // 2. If c is U+003A (:), then: if compress is non-null, IPv6-multiple-compression
        //    validation error, return failure; increase pointer and pieceIndex by 1, set
        //    compress to pieceIndex, and then continue.
        if (at(pointer) == U':') {
            if (compress)
                return fail("IPv6-multiple-compression");
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        std::uint32_t value = 0;
        std::size_t length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set value to
        //    value × 0x10 + c interpreted as hexadecimal number, and increase pointer and length
        //    by 1.
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + static_cast<std::uint32_t>(digit_value(at(pointer)));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (at(pointer) == U'.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return
            //    failure.
            if (length == 0)
                return fail("IPv4-in-IPv6-invalid-code-point");
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation
            //    error, return failure.
            if (piece_index > 6)
                return fail("IPv4-in-IPv6-too-many-pieces");
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (at(pointer) != END_OF_INPUT) {
                // 1. Let ipv4Piece be null.
                std::optional<std::uint32_t> ipv4_piece;
                // 2. If numbersSeen is greater than 0, then: if c is a U+002E (.) and
                //    numbersSeen is less than 4, then increase pointer by 1; otherwise,
                //    IPv4-in-IPv6-invalid-code-point validation error, return failure.
                if (numbers_seen > 0) {
                    if (at(pointer) == U'.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return fail("IPv4-in-IPv6-invalid-code-point");
                    }
                }
                // 3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation
                //    error, return failure.
                if (!is_ascii_digit(at(pointer)))
                    return fail("IPv4-in-IPv6-invalid-code-point");
                // 4. While c is an ASCII digit:
                while (is_ascii_digit(at(pointer))) {
                    // 1. Let number be c interpreted as decimal number.
                    const auto number = static_cast<std::uint32_t>(at(pointer) - U'0');
                    // 2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise, if
                    //    ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error,
                    //    return failure. Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail("IPv4-in-IPv6-invalid-code-point");
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part
                    //    validation error, return failure.
                    if (*ipv4_piece > 255)
                        return fail("IPv4-in-IPv6-out-of-range-part");
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            // 6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return
            //    failure.
            if (numbers_seen != 4)
                return fail("IPv4-in-IPv6-too-few-parts");
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point,
        //    IPv6-invalid-code-point validation error, return failure.
        if (at(pointer) == U':') {
            ++pointer;
            if (at(pointer) == END_OF_INPUT)
                return fail("IPv6-invalid-code-point");
        } else if (at(pointer) != END_OF_INPUT) {
            // 7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation
            //    error, return failure.
            return fail("IPv6-invalid-code-point");
        }
        // 8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress) {
        // 1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex]
        //    with address[compress + swaps − 1], and then decrease both by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces
        //    validation error, return failure.
        return fail("IPv6-too-few-pieces");
    }
    // 9. Return address.
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
    //    address's IPv6 pieces that are 0; if there is no sequence longer than 1, compress is
    //    null.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t start = 0; start < address.size();) {
        if (address[start] != 0) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < address.size() && address[end] == 0)
            ++end;
        if (end - start > longest) {
            longest = end - start;
            compress = start;
        }
        start = end;
    }
    // 1. Let output be the empty string.
    std::string output = "[";
    // 3. Let ignore0 be false.
    bool ignore0 = false;
    // 4. For each pieceIndex in the range 0 to 7, inclusive:
    for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && address[piece_index] == 0)
            continue;
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and
        //    U+003A (:) otherwise; append separator to output; set ignore0 to true; continue.
        if (compress == piece_index) {
            output += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible lowercase
        //    hexadecimal number, to output.
        output += fmt::format("{:x}", address[piece_index]);
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7)
            output += ':';
    }
    output += ']';
    return output;
}

[[nodiscard]] Result<std::string> parse_opaque_host(std::u32string_view input) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation
    //    error, return failure.
    for (const char32_t c : input) {
        if (is_forbidden_host_code_point(c))
            return fail("host-invalid-code-point");
    }
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
    //    percent-encode set.
    std::string output;
    for (const char32_t c : input)
        percent_encode_code_point(output, c, EncodeSet::c0_control);
    return output;
}

} // namespace

[[nodiscard]] Result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
    // 1. If input starts with U+005B ([), then: if input does not end with U+005D (]),
    //    IPv6-unclosed validation error, return failure; return the result of IPv6 parsing input
    //    with its leading U+005B ([) and trailing U+005D (]) removed.
    if (!input.empty() && input.front() == U'[') {
        if (input.back() != U']' || input.size() < 2)
            return fail("IPv6-unclosed");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return fail(address.error());
        return serialize_ipv6(*address);
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque)
        return parse_opaque_host(input);
    // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding
    //    of input.
    const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    const auto ascii_domain = domain_to_ascii(domain, false);
    if (!ascii_domain)
        return fail("domain-to-ASCII");
    // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    const std::u32string ascii_code_points(ascii_domain->begin(), ascii_domain->end());
    if (ends_in_a_number(ascii_code_points)) {
        auto address = parse_ipv4(ascii_code_points);
        if (!address)
            return fail(address.error());
        return serialize_ipv4(*address);
    }
    // 8. Return asciiDomain.
    return *ascii_domain;
}

} // namespace tovrel::net::url_detail
