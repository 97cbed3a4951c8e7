// Matching a call to its handler, choosing its thread and settling it once.
#include "core/command.hpp"

#include "core/boundary.hpp"
#include "core/runtime.hpp"

#include <fmt/format.h>

namespace tovrel {

CommandTable::CommandTable(std::vector<CommandEntry> entries, Runtime& runtime)
    : entries_(std::move(entries)), runtime_(runtime) {}

Settlement run_handler(const CommandEntry& entry, const CallArgs& args, const AppHandlePtr& app) {
    try {
        CommandInput input{ArgReader(entry.name, args), app};
        Result<Reply> result = entry.handler(input);
        if (result) {
            return {true, result->text()};
        }
        return {false, write_json(Json(result.error()))};
    } catch (...) {
        return failed_settlement(internal_error_text());
    }
}

Settlement failed_settlement(std::string_view message) {
    return {false, write_json(Json(message))};
}

bool CommandTable::dispatch(CommandCall call) const {
    const CommandEntry* entry = nullptr;
    for (const CommandEntry& candidate : entries_) {
        if (candidate.name == call.name) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return false;
    }
    if (entry->kind == CommandKind::synchronous) {
        call.respond(run_handler(*entry, call.args, call.app));
        return true;
    }
    // The entry lives as long as the table, which lives for the whole process.
    runtime_.spawn([entry, call = std::move(call)]() mutable {
        call.respond(run_handler(*entry, call.args, call.app));
    });
    return true;
}

std::string command_not_found(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

} // namespace tovrel
