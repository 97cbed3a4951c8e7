// tovrel-devserver: a small game server for developing and trying the launcher on one PC.
#include "demo.hpp"
#include "http_routes.hpp"
#include "state.hpp"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace {

constexpr const char* USAGE =
    R"(usage: tovrel-devserver [--port N] [--data DIR] [--demo] [--online-for S] [--demo-files DIR]

A game server for the Tovrel launcher, for development on this PC. It listens on 127.0.0.1 only.

  --port N          port to listen on (default 8080; 0 picks a free one). The server prints
                    "listening on http://127.0.0.1:PORT" once it accepts requests.
  --data DIR        data folder holding state.json, builds/ and covers/ (default
                    $XDG_DATA_HOME/tovrel-devserver, else ~/.local/share/tovrel-devserver)
  --demo            when the data folder has no accounts yet, fill it with demo content: the
                    developer "demo", friends, games with covers and Linux builds. The demo
                    passwords are generated, printed, and written to DIR/demo-passwords.txt
                    (mode 0600); with the environment variable TOVREL_DEMO_PASSWORD set (at least
                    10 characters) every demo account gets that password instead (for tests).
  --online-for S    seconds a presence request keeps its user online (default 45)
  --demo-files DIR  where the demo's game script and covers are (default: server/demo in the
                    source tree this program was built from)
  --help            show this text
)";

struct Options {
    int port = 8080;
    std::filesystem::path data;
    bool demo = false;
    long online_for = 45;
    std::filesystem::path demo_files = TOVREL_DEMO_DIR;
};

// An empty variable counts as unset, so an empty XDG_DATA_HOME falls through to HOME. With neither
// set the folder is relative and depends on the directory the server is started from.
std::filesystem::path default_data_folder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "tovrel-devserver";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "tovrel-devserver";
    }
    return "tovrel-devserver-data";
}

// Walks the arguments from left to right, so a repeated option keeps its last value. None means
// that the reason is printed already and main only has to return 2.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    options.data = default_data_folder();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves `i` forward as it reads, so the loop does not take the value for an option: for
        // "--port 8081" `i` goes from 1 to 2 and the loop continues at 3.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                fmt::print(stderr, "tovrel-devserver: {} needs a value\n", arg);
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            fmt::print("{}", USAGE);
            std::exit(0);
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--port") {
            auto text = value();
            if (!text)
                return std::nullopt;
            char* end = nullptr;
            long port = std::strtol(text->c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "80a" leaves `end` at 'a' and
            // is refused. An empty text leaves `end` at the terminator and needs its own test.
            if (text->empty() || *end != '\0' || port < 0 || port > 65535) {
                fmt::print(stderr, "tovrel-devserver: --port takes a number from 0 to 65535\n");
                return std::nullopt;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--online-for") {
            auto text = value();
            if (!text)
                return std::nullopt;
            char* end = nullptr;
            options.online_for = std::strtol(text->c_str(), &end, 10);
            if (text->empty() || *end != '\0' || options.online_for < 1) {
                fmt::print(stderr, "tovrel-devserver: --online-for takes a number of seconds\n");
                return std::nullopt;
            }
        } else if (arg == "--data") {
            auto text = value();
            if (!text)
                return std::nullopt;
            options.data = *text;
        } else if (arg == "--demo-files") {
            auto text = value();
            if (!text)
                return std::nullopt;
            options.demo_files = *text;
        } else {
            fmt::print(stderr, "tovrel-devserver: unknown option {}\n{}", arg, USAGE);
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        return 2;
    }
    // Signals are taken by one thread that stops the server, so every request ends cleanly.
    sigset_t stop_signals;
    // Threads inherit the signal mask of the thread that creates them, so blocking must come
    // before the first one starts. A thread without the mask would take the signal's default
    // action and end the process at once.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto state = tovrel::server::State::open(options->data);
    if (!state) {
        fmt::print(stderr, "tovrel-devserver: {}\n", state.error());
        return 1;
    }
    (*state)->view([&](tovrel::server::Data& data) {
        data.online_for = std::chrono::seconds(options->online_for);
    });
    // Runs before the port is bound, so no request can meet half-filled demo content.
    if (options->demo) {
        if (auto failure = tovrel::server::fill_demo(**state, options->demo_files);
            !failure.empty()) {
            fmt::print(stderr, "tovrel-devserver: demo content: {}\n", failure);
            return 1;
        }
    }

    httplib::Server http;
    http.set_payload_max_length(std::numeric_limits<std::size_t>::max());
    // Becomes the port really in use, or a negative number when binding failed in either way.
    int port = options->port;
    if (port == 0) {
        port = http.bind_to_any_port("127.0.0.1");
    } else if (!http.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port < 0) {
        fmt::print(stderr, "tovrel-devserver: cannot listen on 127.0.0.1:{}\n", options->port);
        return 1;
    }
    std::string address = fmt::format("http://127.0.0.1:{}", port);
    tovrel::server::install_routes(http, **state, address + "/");

    std::thread stopper([&http, stop_signals] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        http.stop();
        // Stopping waits for idle keep-alive connections to time out. Every answered change
        // is on disk already and each save is atomic, so after a short grace the process
        // may end without them.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::_Exit(0);
    });
    // Detached because the signal may never come: when listening fails, main returns without
    // joining, and destroying a joinable std::thread would call std::terminate.
    stopper.detach();

    fmt::print("tovrel-devserver: data in {}\ntovrel-devserver: listening on {}\n",
               (*state)->folder().string(), address);
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for the
    // "listening on" line would not see it while the server runs.
    std::fflush(stdout);
    bool listened = http.listen_after_bind();
    return listened ? 0 : 1;
}
