// tovrel-invoke: runs launcher commands through the real command table from standard input.
//
// Input, one JSON request a line: {"cmd": NAME, "args": VALUE} or {"sleep": MS}. Each call is
// waited for before the next line is read. Output, one JSON line each, flushed as written:
//   {"cmd": NAME, "ok": VALUE}      VALUE exactly the JSON text the page would receive
//   {"cmd": NAME, "err": TEXT}      the failure's message text
//   {"event": NAME, "payload": VALUE}
//   {"open": URL}                   an address the launcher asked the system to open (not opened)
// Options: --linger MS (keep printing events that long after the last request), --setup (run
// the setup step's background work first).
#include "app/launcher_commands.hpp"
#include "build_config.hpp"
#include "core/command.hpp"
#include "core/json.hpp"
#include "platform/data_dirs.hpp"
#include "platform/process_end.hpp"
#include "platform/standard_streams.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using tovrel::Json;
using tovrel::write_json;

std::mutex OUTPUT_MUTEX;

void print_line(const std::string& line) {
    std::lock_guard lock(OUTPUT_MUTEX);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class PrintingAppHandle final : public tovrel::AppHandle {
  public:
    void emit(std::string_view event, const Json& payload) override {
        print_line(R"({"event":)" + write_json(Json(std::string(event))) + R"(,"payload":)" +
                   write_json(payload) + "}");
    }
    [[nodiscard]] std::optional<std::filesystem::path> app_data_dir() const override {
        return tovrel::platform::app_data_dir(tovrel::build::APP_ID);
    }
    tovrel::Result<void> open_url(std::string_view url) override {
        print_line(R"({"open":)" + write_json(Json(std::string(url))) + "}");
        return {};
    }
};

struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<tovrel::Settlement> settlement;
};

void run_call(const std::string& name, Json args, const tovrel::AppHandlePtr& app) {
    auto waiter = std::make_shared<Waiter>();
    tovrel::CommandCall call{name, std::move(args), app, [waiter](tovrel::Settlement settlement) {
                                 std::lock_guard lock(waiter->mutex);
                                 waiter->settlement = std::move(settlement);
                                 waiter->done.notify_all();
                             }};
    std::string head = R"({"cmd":)" + write_json(Json(name));
    if (!tovrel::app::dispatch_command(std::move(call))) {
        print_line(head + R"(,"err":)" + write_json(Json(tovrel::command_not_found(name))) + "}");
        return;
    }
    std::unique_lock lock(waiter->mutex);
    waiter->done.wait(lock, [&] { return waiter->settlement.has_value(); });
    const auto& settled = *waiter->settlement;
    print_line(head + (settled.ok ? R"(,"ok":)" : R"(,"err":)") + settled.json + "}");
}

int usage() {
    std::fputs("usage: tovrel-invoke [--setup] [--linger MS] < requests\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // One JSON line in, one out: the same bytes on every platform.
    tovrel::platform::keep_standard_streams_binary();
    long linger_ms = 0;
    bool setup = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--setup") {
            setup = true;
        } else if (arg == "--linger" && i + 1 < argc) {
            linger_ms = std::strtol(argv[++i], nullptr, 10);
        } else {
            return usage();
        }
    }
    auto app = std::make_shared<PrintingAppHandle>();
    if (setup) {
        tovrel::app::setup_app(app);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        Json request = Json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            std::fprintf(stderr, "tovrel-invoke: not a JSON object: %s\n", line.c_str());
            return 2;
        }
        if (auto sleep = request.find("sleep"); sleep != request.end() && sleep->is_number()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep->get<long>()));
            continue;
        }
        auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            std::fprintf(stderr, "tovrel-invoke: a request needs \"cmd\" or \"sleep\": %s\n",
                         line.c_str());
            return 2;
        }
        Json args = request.contains("args") ? request["args"] : Json();
        run_call(cmd->get<std::string>(), std::move(args), app);
    }
    if (linger_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
    }
    std::fflush(stdout);
    // Detached workers and background threads may still hold the run time; end without running
    // static destructors or any library's clean-up under them.
    tovrel::platform::end_process(0);
}
