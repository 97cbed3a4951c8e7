// The build download on a libcurl handle of its own: status checked before the body, the body
// streamed through one 8192-byte buffer into the part file while SHA-256 is fed.
#include "games/download.hpp"

#include "games/folders.hpp"
#include "net/curl_handles.hpp"
#include "net/curl_setup.hpp"
#include "net/endpoints.hpp"
#include "net/http_status.hpp"
#include "net/server_connection.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "platform/system_text.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace tovrel::games {

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

constexpr long CONNECT_TIMEOUT_SECONDS = 30;
// No whole-request limit: a download may take as long as data keeps coming, and stops after
// this long without any. A speed floor would also stop a slow trickle that still arrives.
constexpr std::chrono::seconds SILENCE_LIMIT{60};
constexpr std::size_t WRITE_BUFFER_SIZE = 8192;

using platform::system_text;

// The part file behind the write buffer. Bytes reach the file in order; a chunk that does not
// fit the free space flushes the buffer first, and one at least as large as the buffer goes to
// the file directly.
class BufferedFile {
  public:
    Result<void> open(const fs::path& path) {
        file_ = platform::open_file(path, "wb");
        if (!file_) {
            return fail(system_text(errno));
        }
        std::setvbuf(file_.get(), nullptr, _IONBF, 0);
        return {};
    }
    [[nodiscard]] bool is_open() const { return file_ != nullptr; }

    Result<void> write(const char* data, std::size_t size) {
        if (size > buffer_.size() - used_) {
            if (auto flushed = flush(); !flushed) {
                return flushed;
            }
        }
        if (size >= buffer_.size()) {
            return write_through(data, size);
        }
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
        return {};
    }

    // Writes out what the buffer holds and closes the file.
    Result<void> finish() {
        if (auto flushed = flush(); !flushed) {
            return flushed;
        }
        if (std::fclose(file_.release()) != 0) {
            return fail(system_text(errno));
        }
        return {};
    }

  private:
    Result<void> flush() {
        auto written = write_through(buffer_.data(), used_);
        used_ = 0;
        return written;
    }
    Result<void> write_through(const char* data, std::size_t size) {
        if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size) {
            return fail(system_text(errno));
        }
        return {};
    }

    platform::UniqueFile file_;
    std::array<char, WRITE_BUFFER_SIZE> buffer_{};
    std::size_t used_ = 0;
};

// Everything one transfer's callbacks share.
struct Transfer {
    CURL* handle = nullptr;
    AppHandle* app = nullptr;
    const BuildDownload* build = nullptr;
    fs::path part_path;
    BufferedFile file;
    platform::Sha256* digest = nullptr;
    ProgressCounter progress{0};
    // When the answer last brought data (or the request was sent).
    Clock::time_point last_data = Clock::now();
    // Set when the transfer was stopped on purpose; the reason the page hears.
    std::optional<std::string> stopped;
};

bool headers_ended(const char* line, std::size_t size) {
    return (size == 2 && line[0] == '\r' && line[1] == '\n') || (size == 1 && line[0] == '\n');
}

// At the end of the answer's head: refuse a status outside 200 to 299 before any of the body
// is read, else start the part file (a leftover from an earlier attempt is never resumed).
std::size_t on_header(char* line, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_data = Clock::now();
    // Trailers after a chunked body end with a blank line too; only the first final head
    // decides, so the part file is never started twice.
    if (!headers_ended(line, size) || transfer.file.is_open()) {
        return size;
    }
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
        return size; // an interim answer; the real head follows
    }
    if (status > 299) {
        transfer.stopped = download_failed_message(status);
        return 0;
    }
    if (auto opened = transfer.file.open(transfer.part_path); !opened) {
        transfer.stopped = opened.error();
        return 0;
    }
    return size;
}

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (size == 0) {
        return 0;
    }
    transfer.last_data = Clock::now();
    if (!transfer.file.is_open()) {
        // A body without a head the callback saw; nothing sensible to write it to.
        transfer.stopped = download_failed_message(0);
        return 0;
    }
    transfer.digest->update(data, size);
    if (auto written = transfer.file.write(data, size); !written) {
        transfer.stopped = written.error();
        return 0;
    }
    if (transfer.progress.add(size)) {
        const auto& build = *transfer.build;
        auto received = transfer.progress.received();
        // The page only shows progress; a lost event is no reason to stop the download.
        transfer.app->emit("download-progress",
                           Json{{"build_id", build.build_id},
                                {"percent", progress_percent(received, build.expected_size)},
                                {"received", received},
                                {"total", build.expected_size}});
    }
    return size;
}

// The connection is up and the request about to go: the wait for the answer starts here.
int on_request_start(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->last_data = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Called about once a second even while nothing arrives: the read timeout, restarted by every
// piece of the answer.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (Clock::now() - transfer.last_data < SILENCE_LIMIT) {
        return 0;
    }
    transfer.stopped = fmt::format("Operation timed out: no data for {} seconds, {} bytes received",
                                   SILENCE_LIMIT.count(), transfer.progress.received());
    return 1;
}

std::string curl_text(CURLcode code, const std::array<char, CURL_ERROR_SIZE>& error_text) {
    return error_text[0] != '\0' ? std::string(error_text.data())
                                 : std::string(curl_easy_strerror(code));
}

} // namespace

bool ProgressCounter::add(std::uint64_t chunk_size) {
    received_ += chunk_size;
    bool step = received_ - last_reported_ >= PROGRESS_STEP;
    bool at_expected_size =
        expected_size_ >= 0 && received_ == static_cast<std::uint64_t>(expected_size_);
    if (step || at_expected_size) {
        last_reported_ = received_;
        return true;
    }
    return false;
}

std::uint32_t progress_percent(std::uint64_t received, std::int64_t expected_size) {
    if (expected_size <= 0) {
        return 0;
    }
    // Dividing first keeps the page's figure the same as every other build of the launcher
    // shows: 29 of 100 is 28.
    double scaled = static_cast<double>(received) / static_cast<double>(expected_size) * 100.0;
    if (!(scaled > 0.0)) {
        return 0;
    }
    if (scaled >= 4294967295.0) {
        return 4294967295U;
    }
    return static_cast<std::uint32_t>(scaled);
}

std::string download_failed_message(long status) {
    return fmt::format("download failed: {} {}", status, net::reason_phrase(status));
}

[[nodiscard]] Result<std::string> download_build(AppHandle& app, const BuildDownload& build) {
    auto folder = data_folder(app);
    auto archive_name = archive_file_name(build.game_name, build.version, build.platform);
    auto archive_path = folder / archive_name;
    auto part_path = folder / (archive_name + ".part");

    net::EasyHandle handle(curl_easy_init());
    if (!handle) {
        return fail(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    auto base = net::normalize_server(build.server);
    if (!base) {
        return fail(base.error());
    }
    net::HttpRequest request;
    request.url = *base + net::endpoints::build_download(build.build_id);
    request = net::with_token(std::move(request), build.token);
    if (request.failed) {
        return fail(request.failure);
    }

    // libcurl's own "Accept: */*", written out so a blank token has a line to ride on.
    request.headers.emplace_back("accept", "*/*");
    auto headers = net::header_lines(request.headers);
    if (!headers) {
        return fail(headers.error());
    }

    auto digest = platform::Sha256::create();
    if (!digest) {
        return fail("SHA-256 is not available");
    }

    Transfer transfer;
    transfer.handle = handle.get();
    transfer.app = &app;
    transfer.build = &build;
    transfer.part_path = part_path;
    transfer.digest = &*digest;
    transfer.progress = ProgressCounter(build.expected_size);

    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
    net::apply_common_options(h, request.url, CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_request_start);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_tick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    CURLcode result = curl_easy_perform(h);
    if ((transfer.stopped || result != CURLE_OK) && transfer.file.is_open()) {
        // What arrived stays in the part file, the buffer's last bytes included.
        (void)transfer.file.finish();
    }
    if (transfer.stopped) {
        return fail(*transfer.stopped);
    }
    if (result != CURLE_OK) {
        return fail(curl_text(result, error_text));
    }
    if (!transfer.file.is_open()) {
        // A complete answer whose head never ended is not one this launcher can trust.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return fail(download_failed_message(status));
    }
    if (auto finished = transfer.file.finish(); !finished) {
        return fail(finished.error());
    }

    auto actual = digest->hex_digest();
    if (actual != build.expected_sha) {
        std::error_code ignored;
        fs::remove(part_path, ignored);
        return fail(
            fmt::format("sha256 mismatch: got {}, expected {}", actual, build.expected_sha));
    }
    std::error_code error;
    fs::rename(part_path, archive_path, error);
    if (error) {
        return fail(error.message());
    }
    return platform::path_text(archive_path);
}

} // namespace tovrel::games
