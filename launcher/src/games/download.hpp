// Downloading one build: streamed from the server into a part file on a client of its own,
// progress reported to the page, the SHA-256 checked, then moved to the archive's name.
#pragma once

#include "core/app_handle.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel::games {

struct BuildDownload {
    std::string server;
    std::string token;
    std::int64_t build_id = 0;
    std::string game_name;
    std::string version;
    std::string platform;
    std::string expected_sha;
    std::int64_t expected_size = 0; // only for progress; may be 0 or negative
};

// The archive's path as text, or the failure's message. The part file and the archive are left
// as the outcome needs: only a verified download replaces an earlier archive.
[[nodiscard]] Result<std::string> download_build(AppHandle& app, const BuildDownload& build);

// A progress event is due when this many bytes have arrived since the last one.
inline constexpr std::uint64_t PROGRESS_STEP = std::uint64_t{4} * 1024 * 1024;

// `received` of `expected_size` in whole percent: divided first, in doubles, then scaled,
// clamped to the unsigned 32-bit range and truncated; 0 when the size is 0 or less.
[[nodiscard]] std::uint32_t progress_percent(std::uint64_t received, std::int64_t expected_size);

// The running count of one download and the rule for when the page hears of it.
class ProgressCounter {
  public:
    explicit ProgressCounter(std::int64_t expected_size) : expected_size_(expected_size) {}

    // Counts one chunk; true when a progress event is due for it.
    bool add(std::uint64_t chunk_size);
    [[nodiscard]] std::uint64_t received() const { return received_; }

  private:
    std::int64_t expected_size_;
    std::uint64_t received_ = 0;
    std::uint64_t last_reported_ = 0;
};

// "download failed: 404 Not Found"
[[nodiscard]] std::string download_failed_message(long status);

} // namespace tovrel::games
