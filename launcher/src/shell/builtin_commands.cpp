// The event group and the application queries of the shell's built-in commands.
#include "shell/builtin_commands.hpp"

#include "shell/bridge.hpp"

#include <fmt/format.h>

namespace tovrel::shell {
namespace {

// Answers the built-in commands directly from ShellFacts and the call's arguments, without keeping
// any state between calls. run_builtin compares the command name branch by branch; the event
// commands first pass their name through event_name, so a bad name fails before anything is
// emitted. The native side keeps no listener list, because the bridge script in the page holds the
// handlers. Emitting goes through the PageEmitter the caller supplies.
[[nodiscard]] Result<std::string> event_name(const ArgReader& reader) {
    auto name = reader.text("event");
    if (!name) {
        return name;
    }
    if (!valid_event_name(*name)) {
        return fail(fmt::format("invalid args `event` for command `{}`: event names may hold "
                                "only letters, digits, '-', '/', ':' and '_'",
                                reader.command()));
    }
    return name;
}

// The payload is optional: an absent one is null.
Json payload_of(const CallArgs& args) {
    // get_if yields null when the arguments are raw bytes, so a binary call counts as having no
    // payload.
    if (const Json* object = std::get_if<Json>(&args); object && object->is_object()) {
        if (auto found = object->find("payload"); found != object->end()) {
            return *found;
        }
    }
    return nullptr;
}

// The emit target names a window by label ("main"), or is {kind, label} with kind "Any".
bool target_reaches(const CallArgs& args, std::string_view window_label) {
    const Json* object = std::get_if<Json>(&args);
    if (object == nullptr || !object->is_object()) {
        return false;
    }
    auto target = object->find("target");
    if (target == object->end()) {
        // Without a target nothing is reached; run_builtin still answers such an emit_to with
        // success.
        return false;
    }
    // A plain string is a label: "main" reaches the window labelled "main" and no other.
    if (target->is_string()) {
        return target->get<std::string>() == window_label;
    }
    if (target->is_object()) {
        const std::string kind = target->value("kind", "");
        if (kind == "Any") {
            return true;
        }
        // A kind other than "Any" is not examined further; the label alone decides. A missing
        // label becomes the empty text.
        const std::string label = target->value("label", "");
        return label == window_label;
    }
    return false;
}

} // namespace

std::string builtin_not_served(std::string_view command) {
    return fmt::format("Command {} is listed in the access table but this launcher's shell does "
                       "not provide it",
                       command);
}

[[nodiscard]] Result<Reply> run_builtin(std::string_view command, const CallArgs& args,
                                        const ShellFacts& facts, const PageEmitter& emit) {
    const ArgReader reader(command, args);
    if (command == "plugin:event|listen") {
        auto name = event_name(reader);
        if (!name) {
            return fail(std::move(name.error()));
        }
        auto handler = reader.integer("handler");
        if (!handler) {
            return fail(std::move(handler.error()));
        }
        // Echoes the page's own handler number as the event id. The bridge script later sends the
        // same number as eventId: handler 3 is answered with 3 and unlistened as 3.
        return Reply(Json(*handler));
    }
    if (command == "plugin:event|unlisten") {
        auto name = event_name(reader);
        if (!name) {
            return fail(std::move(name.error()));
        }
        auto id = reader.integer("eventId");
        if (!id) {
            return fail(std::move(id.error()));
        }
        // Nothing has to be removed here, since the bridge script drops its handler before it
        // sends this call. Name and id are still checked.
        return Reply();
    }
    if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
        auto name = event_name(reader);
        if (!name) {
            return fail(std::move(name.error()));
        }
        // A plain emit ignores any target; emit_to is delivered only if its target reaches this
        // window.
        if (command == "plugin:event|emit" || target_reaches(args, facts.window_label)) {
            emit(*name, payload_of(args));
        }
        return Reply();
    }
    if (command == "plugin:app|name") {
        return Reply(Json(facts.name));
    }
    if (command == "plugin:app|version") {
        return Reply(Json(facts.version));
    }
    if (command == "plugin:app|identifier") {
        return Reply(Json(facts.identifier));
    }
    if (command == "plugin:app|shell_version") {
        return Reply(Json(facts.shell_version));
    }
    if (command == "plugin:app|bundle_type") {
        return Reply(); // a plain build, not an installer bundle
    }
    if (command == "plugin:app|supports_multiple_windows") {
        return Reply(Json(false));
    }
    // Reached by a name that none of the branches above handles, so a new built-in needs its
    // branch before this line.
    return fail(builtin_not_served(command));
}

} // namespace tovrel::shell
