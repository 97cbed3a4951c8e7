// Descriptions of mismatched JSON values, worded as the server-answer and argument readers give
// them.
#include "core/reasons.hpp"

#include <array>
#include <charconv>
#include <fmt/format.h>

namespace tovrel {
namespace {

std::string float_form(double number) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
    // A whole value still shows that it was written as a floating-point number: 1024.0, not 1024.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// A string between double quotes with its quotes, backslashes and every control character
// (C0, DEL and C1) escaped, so a reason never carries a raw control byte to the page.
std::string quoted_form(const Json& text) {
    // The JSON writer escapes quotes, backslashes and C0; DEL and C1 it leaves raw.
    std::string written = write_json(text);
    std::string quoted;
    quoted.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        auto byte = static_cast<unsigned char>(written[i]);
        auto next = i + 1 < written.size() ? static_cast<unsigned char>(written[i + 1]) : 0;
        if (byte == 0x7F) {
            quoted += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: in UTF-8 the second byte is the code point itself.
            quoted += fmt::format("\\u{:04x}", next);
            ++i;
        } else {
            quoted += written[i];
        }
    }
    return quoted;
}

} // namespace

std::string describe_found(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return fmt::format("floating point `{}`", float_form(value.get<double>()));
    case Json::value_t::string:
        return "string " + quoted_form(value);
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "unknown";
}

std::string type_reason(const Json& found, std::string_view wanted) {
    return fmt::format("invalid type: {}, expected {}", describe_found(found), wanted);
}

std::string missing_field_reason(std::string_view key) {
    return fmt::format("missing field `{}`", key);
}

std::string length_reason(std::size_t n, std::string_view what) {
    return fmt::format("invalid length {}, expected {}", n, what);
}

Result<std::int64_t> read_i64(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(number);
        }
        return fail(
            fmt::format("invalid value: {}, expected {}", describe_found(value), WANTED_I64));
    }
    return fail(type_reason(value, WANTED_I64));
}

Result<std::string> read_string(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return fail(type_reason(value, WANTED_STRING));
}

} // namespace tovrel
