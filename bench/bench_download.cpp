// bench-download: streams a large build from a local server through download_build and prints
// throughput and peak memory, so a change that buffers the body shows up as a figure.
//   bench-download [MiB]   (default 512)
#include "games/download.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The benchmark serves a generated body from an in-process HTTP server and times download_build
// fetching it. main builds one block and computes the digest of its repetitions, then starts the
// server thread, runs the download on the main thread and compares peak memory from before and
// after. This handle stands in for the launcher's application: it counts events instead of showing
// them and names a temporary directory for app data. The block, the total and the server are
// locals of main that the serving thread uses, so main stops and joins that thread before
// returning.
class QuietApp final : public tovrel::AppHandle {
  public:
    explicit QuietApp(fs::path dir) : dir_(std::move(dir)) {}
    void emit(std::string_view, const tovrel::Json&) override { ++events; }
    [[nodiscard]] std::optional<fs::path> app_data_dir() const override { return dir_; }
    tovrel::Result<void> open_url(std::string_view) override { return {}; }
    int events = 0;

  private:
    fs::path dir_;
};

// ru_maxrss is the highest resident size the process has reached, so it never falls. Two readings
// show growth only where the later work goes beyond the earlier peak.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The body: one 64 KiB block of varied bytes, repeated.
std::string block() {
    std::string bytes(64 * 1024, '\0');
    // Multiplying the index and shifting spreads the values without a random source, so runs serve
    // the same body. Index 1 gives 2654435761 >> 13 = 324027, whose low byte is 187.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 2654435761U) >> 13);
    }
    return bytes;
}

// Feeding the same piece to SHA-256 again and again gives the digest of the full body without ever
// holding it, which would raise the peak before the measurement starts.
std::string digest_of(const std::string& piece, std::size_t repeats) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < repeats; ++i) {
        EVP_DigestUpdate(context, piece.data(), piece.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits a byte keep leading zeros: 10 becomes "0a", and the 32 bytes of SHA-256 give
        // 64 characters.
        text += fmt::format("{:02x}", digest[i]);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 512;
    const std::string piece = block();
    // Sixteen blocks of 64 KiB make one MiB, so the default 512 gives 8192 repeats.
    const std::size_t repeats = mib * 16;
    const std::size_t total = piece.size() * repeats;
    const std::string sha = digest_of(piece, repeats);

    httplib::Server server;
    server.Get("/api/builds/1/download", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            total, "application/zip",
            [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                std::size_t at = offset % piece.size();
                // A write runs at most to the end of the block, and the server asks again from the
                // new offset. Offset 70000 starts at 4464 within the block and sends 61072 bytes.
                return sink.write(piece.data() + at, std::min(piece.size() - at, total - offset));
            });
    });
    // Binding before the thread starts makes the port known here, whichever one the system picks.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    auto dir = fs::temp_directory_path() / fmt::format("tovrel-bench-download-{}", ::getpid());
    QuietApp app(dir);
    tovrel::games::BuildDownload build{
        fmt::format("http://127.0.0.1:{}", port), "bench", 1, "Bench Game", "1.0", "linux", sha,
        static_cast<std::int64_t>(total)};
    // Read after the digest and server start-up, so their memory belongs to the baseline. The
    // server shares this process, so what it uses while sending counts towards the growth.
    long rss_before = peak_rss_kib();
    auto started = std::chrono::steady_clock::now();
    auto archive = tovrel::games::download_build(app, build);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long rss_after = peak_rss_kib();
    server.stop();
    serving.join();
    // Removed before the result is checked, so a failed download leaves no directory behind
    // either.
    fs::remove_all(dir);

    if (!archive) {
        std::fprintf(stderr, "download failed: %s\n", archive.error().c_str());
        return 1;
    }
    std::printf("build size          %zu MiB\n", mib);
    std::printf("time                %.2f s\n", seconds);
    std::printf("throughput          %.1f MiB/s (digest and disk included)\n", mib / seconds);
    std::printf("progress events     %d\n", app.events);
    std::printf("peak RSS before     %ld KiB\n", rss_before);
    std::printf("peak RSS after      %ld KiB (growth %ld KiB)\n", rss_after,
                rss_after - rss_before);
    return 0;
}
