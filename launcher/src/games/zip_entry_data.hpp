// The data of one archive entry at a time, read from exactly the range the directory reader
// checked: stored bytes copied, deflate inflated by zlib, held to the declared size, and the
// CRC-32 tested at the end.
#pragma once

#include "core/result.hpp"
#include "games/zip_directory.hpp"

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include <zlib.h>

namespace tovrel::games {

class ZipEntryData {
  public:
    // Reads from `archive`, which must outlive this reader.
    explicit ZipEntryData(std::FILE* archive);

    // Starts on `entry`, which must outlive the reads. Fails with the reader's text for an
    // encrypted entry or a method other than stored and deflate.
    [[nodiscard]] Result<void> open(const ZipEntry& entry);

    // Up to `buffer.size()` bytes of the entry's data; 0 once all of it has been delivered,
    // after its size and CRC-32 were found right. A failure is the message the extraction gives.
    [[nodiscard]] Result<std::size_t> read(std::span<char> buffer);

  private:
    struct InflateEnd {
        void operator()(z_stream* stream) const;
    };

    [[nodiscard]] Result<std::size_t> read_stored(std::span<char> buffer);
    [[nodiscard]] Result<std::size_t> read_deflated(std::span<char> buffer);
    [[nodiscard]] Result<void> refill_input();
    [[nodiscard]] Result<std::size_t> deliver(std::span<const char> bytes);
    [[nodiscard]] Result<std::size_t> finish();

    std::FILE* archive_;
    const ZipEntry* entry_ = nullptr;
    // zlib keeps a pointer back to its stream, so the stream stays where it was made; one is
    // reset for each deflate entry.
    std::unique_ptr<z_stream, InflateEnd> inflater_;
    std::vector<unsigned char> input_; // compressed bytes read ahead from the archive
    std::size_t filled_ = 0;           // of input_, for stored data
    std::size_t available_ = 0;        // of those, not yet handed out
    std::uint64_t consumed_ = 0;       // compressed bytes taken from the archive
    std::uint64_t delivered_ = 0;      // uncompressed bytes handed out
    std::uint32_t crc_ = 0;
    bool stream_ended_ = false;
    bool finished_ = false;
};

} // namespace tovrel::games
