// bench-extract: unpacks a large archive with extract_zip and prints throughput and peak
// memory, so a change that loads entries whole shows up as a figure.
//   bench-extract [MiB] [files]   (defaults 256 and 64; half the files stored, half deflated)
#include "games/zip_extract.hpp"

#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The benchmark generates a zip archive in a temporary directory, times extract_zip unpacking it
// and reports how far peak memory rose. build_archive must finish first, since its memory use then
// falls into the baseline reading. Sizes are taken while the tree still exists, and the tree is
// removed before the outcome is reported.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes each entry's data to a file first, so that building the archive does not hold it in
// memory and spoil the figure.
bool build_archive(const fs::path& archive, const fs::path& scratch, std::size_t mib,
                   std::size_t files) {
    fs::create_directories(scratch);
    // Whole-number division drops the remainder: 256 MiB over 64 files is 4194304 bytes a file,
    // while 100 MiB over 3 files is 34952533 and the sum falls one byte short.
    std::size_t per_file = mib * 1024 * 1024 / files;
    std::string block(1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Six bytes in seven come from a repeating run of 23 letters, which deflate can shrink;
        // the seventh varies so the data does not collapse to almost nothing. Index 8 gives 'i',
        // index 7 a scattered value.
        block[i] = static_cast<char>(i % 7 == 0 ? (i * 2654435761U) >> 11 : 'a' + i % 23);
    }
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        return false;
    }
    for (std::size_t f = 0; f < files; ++f) {
        auto source_path = scratch / fmt::format("part{}", f);
        {
            std::ofstream out(source_path, std::ios::binary);
            for (std::size_t written = 0; written < per_file; written += block.size()) {
                // The last write is cut to what remains: a 2.5 MiB file takes two full blocks and
                // then half of one.
                out.write(block.data(),
                          static_cast<std::streamsize>(std::min(block.size(), per_file - written)));
            }
        }
        // Start 0 and length -1 take the file whole. libzip reads it when the archive is closed,
        // not here.
        zip_source_t* source = zip_source_file(zip, source_path.c_str(), 0, -1);
        auto index = zip_file_add(zip, fmt::format("data/file{}.bin", f).c_str(), source, 0);
        // Even entries are stored and odd ones deflated at level 1, the fastest, so extraction
        // meets both methods. With 3 files, two are stored and one is deflated.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                 f % 2 == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    }
    // zip_close does the actual reading and writing, so the scratch files must stay until it
    // returns.
    bool closed = zip_close(zip) == 0;
    fs::remove_all(scratch);
    return closed;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 256;
    std::size_t files = argc > 2 ? std::stoul(argv[2]) : 64;
    auto root = fs::temp_directory_path() / fmt::format("tovrel-bench-extract-{}", ::getpid());
    // Clears what an earlier process with the same id may have left, so the extraction starts with
    // an empty destination.
    fs::remove_all(root);
    fs::create_directories(root / "dest");
    if (!build_archive(root / "build.zip", root / "scratch", mib, files)) {
        std::fprintf(stderr, "could not build the archive\n");
        return 1;
    }
    long rss_before = peak_rss_kib();
    auto started = std::chrono::steady_clock::now();
    auto unpacked = tovrel::games::extract_zip(root / "build.zip", root / "dest");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long rss_after = peak_rss_kib();
    // Must come before the removal below, because file_size throws for a missing file.
    auto archive_mib = static_cast<double>(fs::file_size(root / "build.zip")) / (1024 * 1024);
    fs::remove_all(root);
    if (!unpacked) {
        std::fprintf(stderr, "extract failed: %s\n", unpacked.error().c_str());
        return 1;
    }
    std::printf("unpacked size       %zu MiB in %zu files (archive %.1f MiB)\n", mib, files,
                archive_mib);
    std::printf("time                %.2f s\n", seconds);
    std::printf("throughput          %.1f MiB/s of unpacked data\n", mib / seconds);
    std::printf("peak RSS before     %ld KiB\n", rss_before);
    std::printf("peak RSS after      %ld KiB (growth %ld KiB)\n", rss_after,
                rss_after - rss_before);
    return 0;
}
