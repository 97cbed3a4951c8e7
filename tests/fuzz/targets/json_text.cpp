// The bounded JSON text reader on any bytes; a value it accepts is written compactly, and that
// text, being JSON of the same depth, must be accepted again.
#include "core/json_text.hpp"
#include "fuzz_support.hpp"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = tovrel::parse_json_text(text);
    if (!value) {
        return 0;
    }
    const std::string written = tovrel::write_json(*value);
    if (!tovrel::parse_json_text(written)) {
        tovrel::fuzz::fail_check("the reader refuses what the writer wrote", written);
    }
    return 0;
}
