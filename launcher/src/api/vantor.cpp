// The upload tool runner: where the tool is looked for, how it runs, how its output is taken.
#include "api/vantor.hpp"
#include "core/utf8.hpp"

#include "build_config.hpp"
#include "platform/executable_path.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

#include <fmt/format.h>
#include <system_error>

namespace tovrel::api {

const std::string_view VANTOR_NOT_FOUND =
    "vantor was not found: build it with `make -C .. build` in server/";

std::string vantor_file_name() {
    return "vantor" + std::string(platform::EXECUTABLE_SUFFIX);
}

std::vector<std::filesystem::path> vantor_places() {
    std::vector<std::filesystem::path> places;
    if (auto executable = platform::running_executable();
        executable && executable->has_parent_path()) {
        places.push_back(executable->parent_path());
    }
    places.emplace_back(build::VANTOR_FALLBACK_DIR);
    return places;
}

std::optional<std::filesystem::path> find_vantor(const std::vector<std::filesystem::path>& places) {
    for (const auto& place : places) {
        auto candidate = place / vantor_file_name();
        std::error_code error;
        auto status = std::filesystem::status(candidate, error);
        if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
            return candidate;
        }
    }
    return std::nullopt;
}

namespace {

std::string could_not_run(std::string_view reason) {
    return fmt::format("could not run vantor: {}", reason);
}

} // namespace

[[nodiscard]] Result<std::string> run_vantor_tool(const std::filesystem::path& tool,
                                                  const std::vector<std::string>& args) {
    platform::SpawnOptions options;
    options.program = tool;
    options.args = args;
    options.streams = platform::ChildStreams::capture;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) {
        return fail(could_not_run(child.error()));
    }
    auto output = child->read_outputs();
    // The child is waited for either way, so it never outlives the call unreaped.
    auto status = child->wait();
    if (!output) {
        return fail(could_not_run(output.error()));
    }
    if (!status) {
        return fail(could_not_run(status.error()));
    }
    auto text = utf8_lossy(output->out) + utf8_lossy(output->err);
    if (*status != 0) {
        return fail(std::move(text));
    }
    return text;
}

std::vector<CommandEntry> vantor_commands() {
    return {
        {"run_vantor", CommandKind::asynchronous, [](const CommandInput& input) -> Result<Reply> {
             auto args = input.args.text_list("args");
             if (!args) {
                 return fail(args.error());
             }
             auto tool = find_vantor(vantor_places());
             if (!tool) {
                 return fail(std::string(VANTOR_NOT_FOUND));
             }
             auto text = run_vantor_tool(*tool, *args);
             if (!text) {
                 return fail(text.error());
             }
             return Reply(Json(*text));
         }}};
}

} // namespace tovrel::api
