// The bridge's reading of one command call from the page: the caller checks, the command name
// from the path and the arguments from the body.
#include "fuzz_support.hpp"
#include "shell/bridge.hpp"

#include <optional>
#include <string>

namespace {

constexpr std::string_view INVOKE_KEY = "3f9c0d2a7b";

// "-" stands for a header the request does not carry.
std::optional<std::string> header(std::string_view line) {
    if (line == "-") {
        return std::nullopt;
    }
    return std::string(line);
}

} // namespace

// Input: one line each for the Origin header, the invoke key, the method, the path and the
// Content-Type, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrel::fuzz::FuzzInput input(data, size);
    tovrel::shell::IpcRequest request;
    request.origin = header(input.line());
    request.invoke_key = header(input.line());
    request.method = std::string(input.line());
    request.path = std::string(input.line());
    request.content_type = header(input.line());
    request.body = std::string(input.rest());

    if (auto call = tovrel::shell::check_call(request, INVOKE_KEY); call) {
        if (const auto* args = std::get_if<tovrel::Json>(&call->args)) {
            (void)tovrel::write_json(*args);
        }
    } else {
        // A refusal is the page's message text, sent as a JSON string.
        (void)tovrel::shell::refused(call.error());
    }
    return 0;
}
