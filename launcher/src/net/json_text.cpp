// The bounded JSON reader: nlohmann's parser with a callback that counts nesting.
#include "net/json_text.hpp"

namespace tovrel::net {

std::optional<Json> parse_json_text(std::string_view text) {
    // nlohmann skips a leading UTF-8 byte order mark, which is not JSON white space. The
    // answer's own mark has been removed by the decoder already, so one here is content.
    if (text.starts_with("\xEF\xBB\xBF")) {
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

} // namespace tovrel::net
