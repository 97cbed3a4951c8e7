// The bounded JSON reader: a scan of the bytes for nesting depth, then nlohmann's parser.
#include "core/json_text.hpp"

namespace tovrel {
namespace {

// Whether no array or object in the text lies deeper than MAX_JSON_DEPTH, decided in one pass
// without memory of its own, and stopping at the first bracket too many. nlohmann keeps a stack
// entry for every open level, and a callback that refuses a level does not stop it, so a text of
// nothing but "[" would cost several bytes of stack per byte of text before it was refused.
//
// The scan follows JSON's strings (a quote opens and closes one, a backslash takes the next byte
// with it), so on a valid text it counts the very levels nlohmann opens. On an invalid one it may
// count differently only after the point where nlohmann stops with an error, so nlohmann never
// opens more levels than the scan let through.
[[nodiscard]] bool nesting_within_bound(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > MAX_JSON_DEPTH) {
                return false;
            }
            break;
        case ']':
        case '}':
            // A close with nothing open is no JSON text at all.
            if (depth == 0) {
                return false;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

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
    if (!nesting_within_bound(text)) {
        return std::nullopt;
    }
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

} // namespace tovrel
