// Json: the JSON value every command and server answer travels as, and its one compact writer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tovrel {

// nlohmann's default object is a std::map: members iterate in ascending byte order of their keys
// and a repeated key keeps its last value, which is the order the launcher writes its own objects
// in.
using Json = nlohmann::json;

// Compact text (no white space between tokens). Invalid UTF-8 in a string is written as U+FFFD
// rather than thrown, so writing never fails.
std::string write_json(const Json& value);

} // namespace tovrel
