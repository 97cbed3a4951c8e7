// The bounded JSON text reader on any bytes, against a plain reading of the whole text by
// nlohmann that measures the depth itself; a value the reader accepts is written compactly, and
// that text, being JSON of the same depth, must be accepted again.
#include "core/json_text.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What the reader must give: nlohmann's value of the whole text when it is one, nested no deeper
// than the bound (counted on the text, so a member replaced by a later one of its key counts
// too), and holding no byte order mark or NUL, which nlohmann would skip or stop at. Inputs are
// small, so the full parse costs little.
std::optional<tovrel::Json> expected_reading(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t deepest = 0;
    const tovrel::Json::parser_callback_t measure =
        [&](int depth, tovrel::Json::parse_event_t event, tovrel::Json&) {
            if (event == tovrel::Json::parse_event_t::object_start ||
                event == tovrel::Json::parse_event_t::array_start) {
                deepest = std::max(deepest, static_cast<std::size_t>(depth) + 1);
            }
            return true;
        };
    tovrel::Json value = tovrel::Json::parse(text.begin(), text.end(), measure, false);
    if (value.is_discarded() || deepest > tovrel::MAX_JSON_DEPTH) {
        return std::nullopt;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = tovrel::parse_json_text(text);
    const auto expected = expected_reading(text);
    if (value.has_value() != expected.has_value()) {
        tovrel::fuzz::fail_check(value ? "the reader accepts what a full parse refuses"
                                       : "the reader refuses what a full parse accepts",
                                 text);
    }
    if (!value) {
        return 0;
    }
    const std::string written = tovrel::write_json(*value);
    if (*value != *expected) {
        tovrel::fuzz::fail_check("the reader and a full parse read different values", written,
                                 tovrel::write_json(*expected));
    }
    if (!tovrel::parse_json_text(written)) {
        tovrel::fuzz::fail_check("the reader refuses what the writer wrote", written);
    }
    return 0;
}
