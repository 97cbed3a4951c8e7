// The command frame: one call from the page, the reply a handler settles it with, the table that
// matches a call's name to its handler and runs it on the right thread.
//
// core owns the frame and the run time; the handlers live in api/ and games/, and app/ puts the
// launcher's real table together.
#pragma once

#include "core/app_handle.hpp"
#include "core/args.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// The JSON text a successful call settles with, written once. Objects the launcher builds
// (a Json value) come out in ascending key order; records are written by their own writer in
// declaration order and handed over as text.
class Reply {
  public:
    Reply() : text_("null") {}
    Reply(const Json& value) : text_(write_json(value)) {} // NOLINT: a value is a reply
    static Reply written(std::string json_text) {
        Reply reply;
        reply.text_ = std::move(json_text);
        return reply;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// How a call ended: `json` is the JSON text the page receives, the value on success or the
// message text as a JSON string on failure.
struct Settlement {
    bool ok = false;
    std::string json;
};

// Settles one call exactly once; callable from any thread.
using Responder = std::function<void(Settlement)>;

struct CommandCall {
    std::string name;
    CallArgs args;
    AppHandlePtr app;
    Responder respond;
};

// What a handler sees of its call.
struct CommandInput {
    ArgReader args;
    AppHandlePtr app;
};

using CommandHandler = std::function<Result<Reply>(const CommandInput&)>;

enum class CommandKind {
    synchronous, // runs inside the table's call, on the caller's thread
    asynchronous // runs as a task on the run time
};

struct CommandEntry {
    std::string name;
    CommandKind kind;
    CommandHandler handler;
};

class Runtime;

class CommandTable {
  public:
    CommandTable(std::vector<CommandEntry> entries, Runtime& runtime);

    // Takes the call (true) and has its handler settle it, or answers false for a name that is
    // not in the table, leaving the call unanswered.
    [[nodiscard]] bool dispatch(CommandCall call) const;

    [[nodiscard]] const std::vector<CommandEntry>& entries() const { return entries_; }

  private:
    std::vector<CommandEntry> entries_;
    Runtime& runtime_;
};

// Runs one handler and turns its result into the call's settlement; a handler that throws
// settles its call with "internal error: {what}".
Settlement run_handler(const CommandEntry& entry, const CallArgs& args, const AppHandlePtr& app);

// The settlement of a failed call with this message text.
Settlement failed_settlement(std::string_view message);

// "Command {} not found": what the shell answers a call the table did not take.
std::string command_not_found(std::string_view name);

} // namespace tovrel
