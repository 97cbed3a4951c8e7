// The bridge between the page and the native side: the script that defines window.__SHELL__,
// the checks every call passes before anything runs, and the form of a call's answer.
//
// Protocol: each call is a POST to ipc://localhost/<command, percent-encoded>, the invoke key in
// the header INVOKE_KEY_HEADER, the arguments as a JSON body (application/json) or raw bytes
// (application/octet-stream). Success answers 200 with the JSON result; failure answers 400
// with the message text as a JSON string. Events reach the page through DELIVER_FUNCTION.
#pragma once

#include "core/args.hpp"
#include "core/command.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::shell {

inline constexpr std::string_view INVOKE_KEY_HEADER = "Tovrel-Invoke-Key";
inline constexpr std::string_view DELIVER_FUNCTION = "__SHELL_DELIVER__";

// The shell's own script (the global object with invoke and listen) for this run's key.
std::string bridge_script(std::string_view invoke_key);

// The URL-opening plugin's script: adds `opener` to the global object.
std::string opener_script();

// What the native side received for one call.
struct IpcRequest {
    std::string method;
    std::string path; // as the scheme request gives it, "/about"
    std::optional<std::string> origin;
    std::optional<std::string> invoke_key;
    std::optional<std::string> content_type;
    std::string body;
};

// The command a checked call names, with its arguments.
struct CheckedCall {
    std::string command;
    CallArgs args;
};

// The browser-set origin and this run's key: checked before anything else of the call is read.
[[nodiscard]] Result<void> check_caller(const IpcRequest& request, std::string_view expected_key);

// The caller first (check_caller), before the name or the arguments are looked at; then the
// command name from the path and the arguments from the body.
[[nodiscard]] Result<CheckedCall> check_call(const IpcRequest& request,
                                             std::string_view expected_key);

// The JavaScript that hands one event to the page's listeners.
std::string event_delivery_script(std::string_view event, const Json& payload);

// Event names the page may emit or listen to: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

inline constexpr int ANSWER_OK = 200;
inline constexpr int ANSWER_FAILED = 400;
inline constexpr int ANSWER_REFUSED = 403;

struct IpcAnswer {
    int status = ANSWER_OK;
    std::string body; // JSON text
};

IpcAnswer answer_from(const Settlement& settlement);
IpcAnswer refused(std::string_view message);

} // namespace tovrel::shell
