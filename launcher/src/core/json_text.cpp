// The bounded JSON reader: nlohmann's parser with a callback that counts nesting.
#include "core/json_text.hpp"

namespace tovrel {

std::optional<Json> parse_json_text(std::string_view text) {
    // nlohmann skips a leading UTF-8 byte order mark, which is not JSON white space. The
    // answer's own mark has been removed by the decoder already, so one here is content.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    // nlohmann's reader takes a NUL byte for the end of its input, so "123", a NUL and anything
    // after it would read as 123. JSON text holds no raw NUL anywhere (inside a string it is
    // written \u0000), so a text with one is refused whole.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    bool too_deep = false;
    // `depth` counts the arrays and objects around the event's value (0 at the top), so a
    // container opened at depth MAX_JSON_DEPTH is one level too many. Returning false drops
    // what is under it; the parser itself keeps no call stack per level.
    const Json::parser_callback_t count_depth = [&](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            static_cast<std::size_t>(depth) >= MAX_JSON_DEPTH) {
            too_deep = true;
        }
        return !too_deep;
    };
    Json value = Json::parse(text.begin(), text.end(), count_depth, false);
    if (too_deep || value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

} // namespace tovrel
