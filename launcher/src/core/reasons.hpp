// The reader's descriptions of a JSON value that does not fit what was wanted. The argument
// reader and the records share them, so a mismatch reads the same wherever it is met.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel {

inline constexpr std::string_view WANTED_I64 = "i64";
inline constexpr std::string_view WANTED_STRING = "a string";
inline constexpr std::string_view WANTED_SEQUENCE = "a sequence";

// What was met: "null", "boolean `true`", "integer `-3`", "floating point `2.5`",
// "string \"a\\\"b\"", "sequence", "map".
std::string describe_found(const Json& value);

// "invalid type: {found}, expected {wanted}"
std::string type_reason(const Json& found, std::string_view wanted);

// "missing field `key`"
std::string missing_field_reason(std::string_view key);

// "invalid length {n}, expected {what}"
std::string length_reason(std::size_t n, std::string_view what);

// A JSON number written without fraction or exponent, within the 64-bit signed range. A whole
// number above that range gives the value reason, anything else the type reason.
[[nodiscard]] Result<std::int64_t> read_i64(const Json& value);

// A JSON string, taken unchanged; anything else (null too) gives the type reason.
[[nodiscard]] Result<std::string> read_string(const Json& value);

} // namespace tovrel
