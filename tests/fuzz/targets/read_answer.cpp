// The answer mapping on any status, content type and body: it gives a JSON value or a message
// text, and the message, cut from a decoded body, is always whole UTF-8.
#include "fuzz_support.hpp"
#include "net/server_connection.hpp"

#include <charconv>
#include <string>

// Input: the status on the first line (" failed" after it: the body did not arrive whole), the
// Content-Type value on the second ("-" for no header), the body after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrel::fuzz::FuzzInput input(data, size);
    std::string_view status_line = input.line();
    const std::string_view content_type = input.line();

    tovrel::net::HttpAnswer answer;
    if (status_line.ends_with(" failed")) {
        answer.body_failed = true;
        status_line.remove_suffix(7);
    }
    std::from_chars(status_line.data(), status_line.data() + status_line.size(), answer.status);
    if (content_type != "-") {
        answer.headers.emplace_back("content-type", std::string(content_type));
    }
    answer.body = std::string(input.rest());

    if (const auto result = tovrel::net::read_answer(answer); !result) {
        tovrel::fuzz::require_utf8("the message is not UTF-8", result.error());
    }
    return 0;
}
