// bench-json: reads large JSON texts with the bounded reader and prints, for each, the time and
// the peak memory the reading added, so that a reader whose cost grows with the nesting a text
// only claims shows up as a figure.
//   bench-json [MiB]   (default 64: the size of every text)
#include "core/json_text.hpp"
#include "net/server_connection.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

long high_water_kib() {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        long value = 0;
        if (name == "VmHWM:" && status >> value) {
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

struct Figures {
    bool read = false;
    double seconds = 0;
    long growth_kib = -1;
};

// Runs one reading in a child process, whose high-water mark starts at what it inherits, so that
// each figure is that reading's alone.
Figures measure(const std::function<bool()>& reading) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        Figures figures;
        const int clear_refs = open("/proc/self/clear_refs", O_WRONLY);
        const bool reset = clear_refs >= 0 && write(clear_refs, "5", 1) == 1;
        const long before = high_water_kib();
        const auto started = std::chrono::steady_clock::now();
        figures.read = reading();
        figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const long after = high_water_kib();
        if (reset && before >= 0 && after >= 0) {
            figures.growth_kib = after - before;
        }
        const auto written = write(pipe_ends[1], &figures, sizeof figures);
        _exit(written == sizeof figures ? 0 : 1);
    }
    close(pipe_ends[1]);
    Figures figures;
    const bool reported = child > 0 && read(pipe_ends[0], &figures, sizeof figures) ==
                                           static_cast<ssize_t>(sizeof figures);
    close(pipe_ends[0]);
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    return reported ? figures : Figures{};
}

std::string repeated(std::string_view piece, std::size_t size) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size) {
        text += piece;
    }
    return text;
}

void report(const char* what, std::size_t size, const Figures& figures) {
    const double mib = static_cast<double>(size) / (1024 * 1024);
    std::printf("%-34s %-8s %7.3f s %8.1f MiB/s   peak growth %8ld KiB\n", what,
                figures.read ? "read" : "refused", figures.seconds, mib / figures.seconds,
                figures.growth_kib);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t size = (argc > 1 ? std::stoul(argv[1]) : 64) * 1024 * 1024;
    std::printf("texts of %zu MiB; the growth leaves out the text itself\n", size >> 20);

    const auto read_text = [](const std::string& text) {
        return [&text] { return tovrel::parse_json_text(text).has_value(); };
    };
    for (const char* piece : {"[", R"({"a":)"}) {
        const std::string text = repeated(piece, size);
        report(("nesting of " + std::string(piece)).c_str(), size, measure(read_text(text)));
    }
    // A shallow text with one level too many at its very end: the whole text is scanned.
    {
        std::string text = repeated("1,", size);
        text.insert(0, "[");
        text += std::string(tovrel::MAX_JSON_DEPTH, '[');
        report("shallow, too deep at the end", size, measure(read_text(text)));
    }
    // The same nesting as a server's answer: the decoded body is a copy of the text.
    {
        tovrel::net::HttpAnswer answer;
        answer.status = 200;
        answer.headers.emplace_back("content-type", "application/json");
        answer.body = repeated("[", size);
        report("answer of [ (read_answer)", size,
               measure([&answer] { return tovrel::net::read_answer(answer).has_value(); }));
    }
    // A text within the bound: the scan's share next to nlohmann's parse and the value it builds.
    {
        std::string text = repeated(R"({"id":12345,"name":"a game","tags":["x","y"]},)", size);
        text.back() = ']';
        text.insert(0, "[");
        report("array of records", size, measure(read_text(text)));
    }
    return 0;
}
