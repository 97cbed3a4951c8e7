// bench-json: reads large JSON texts with the bounded reader and prints, for each, the time and
// the peak memory the reading added, so that a reader whose cost grows with the nesting a text
// only claims shows up as a figure.
//   bench-json [MiB]   (default 64: the size of every text)
#include "core/json_text.hpp"
#include "net/server_connection.hpp"

#include "peak_memory.hpp"

#include <cstdio>
#include <string>

namespace {

std::string repeated(std::string_view piece, std::size_t size) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size) {
        text += piece;
    }
    return text;
}

void report(const char* what, std::size_t size, const tovrel::testing::PeakGrowth& figures) {
    const double mib = static_cast<double>(size) / (1024 * 1024);
    std::printf("%-34s %-8s %7.3f s %8.1f MiB/s   peak growth %8ld KiB\n", what,
                figures.result ? "read" : "refused", figures.seconds, mib / figures.seconds,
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
        report(("nesting of " + std::string(piece)).c_str(), size,
               tovrel::testing::peak_growth_in_child(read_text(text)));
    }
    // A shallow text with one level too many at its very end: the whole text is scanned.
    {
        std::string text = repeated("1,", size);
        text.insert(0, "[");
        text += std::string(tovrel::MAX_JSON_DEPTH, '[');
        report("shallow, too deep at the end", size,
               tovrel::testing::peak_growth_in_child(read_text(text)));
    }
    // The same nesting as a server's answer: the decoded body is a copy of the text.
    {
        tovrel::net::HttpAnswer answer;
        answer.status = 200;
        answer.headers.emplace_back("content-type", "application/json");
        answer.body = repeated("[", size);
        report("answer of [ (read_answer)", size, tovrel::testing::peak_growth_in_child([&answer] {
                   return tovrel::net::read_answer(answer).has_value();
               }));
    }
    // A text within the bound: the scan's share next to nlohmann's parse and the value it builds.
    {
        std::string text = repeated(R"({"id":12345,"name":"a game","tags":["x","y"]},)", size);
        text.back() = ']';
        text.insert(0, "[");
        report("array of records", size, tovrel::testing::peak_growth_in_child(read_text(text)));
    }
    return 0;
}
