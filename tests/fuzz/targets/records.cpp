// The record readers on any JSON answer a server can send; what a reader accepts is written
// again as the page receives it.
#include "api/records.hpp"
#include "core/json_text.hpp"
#include "fuzz_support.hpp"

#include <string>
#include <string_view>

namespace {

template <class Record> void write(const tovrel::Result<Record>& read) {
    if (read) {
        if constexpr (requires { tovrel::api::write_records(*read); }) {
            (void)tovrel::api::write_records(*read);
        } else {
            (void)tovrel::api::write_record(*read);
        }
    } else {
        tovrel::fuzz::require_utf8("the reason is not UTF-8", read.error());
        (void)tovrel::api::decode_message(read.error());
    }
}

} // namespace

// Input: the answer's JSON text, read as the server connection reads it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value =
        tovrel::parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) {
        return 0;
    }
    write(tovrel::api::read_games(*value));
    write(tovrel::api::read_library_games(*value));
    write(tovrel::api::read_profile(*value));
    write(tovrel::api::read_user_accounts(*value));
    write(tovrel::api::read_build(*value));
    return 0;
}
