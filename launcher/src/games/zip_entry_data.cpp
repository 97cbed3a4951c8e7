// Streaming one entry's data: the copy for stored entries, raw inflate for deflate ones.
#include "games/zip_entry_data.hpp"

#include "platform/files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tovrel::games {

namespace {

// Compressed bytes read from the archive at a time; the uncompressed side is the caller's
// buffer.
constexpr std::size_t INPUT_BUFFER_SIZE = std::size_t{64} * 1024;
// A negative window size tells zlib the data is raw deflate, with no zlib header or trailer, which
// is how ZIP stores it; 15 gives the largest window, 32 KiB. With plain 15, inflate would look for
// a zlib header and reject the entry.
constexpr int RAW_DEFLATE_WINDOW = -15;

std::unexpected<std::string> io_error() {
    return fail("i/o error");
}

} // namespace

// inflateEnd frees only what zlib allocated inside the stream, and needs the stream to do it, so
// the z_stream itself is deleted second.
void ZipEntryData::InflateEnd::operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
}

ZipEntryData::ZipEntryData(std::FILE* archive) : archive_(archive) {}

// Must succeed before read() is called, since read() dereferences entry_. An entry refused for
// encryption or method leaves the state untouched, because both tests come before the first
// assignment.
Result<void> ZipEntryData::open(const ZipEntry& entry) {
    if (entry.encrypted()) {
        return fail("unsupported Zip archive: Password required to decrypt file");
    }
    if (entry.method != ZIP_STORED && entry.method != ZIP_DEFLATED) {
        return fail("unsupported Zip archive: Compression method not supported");
    }
    entry_ = &entry;
    consumed_ = 0;
    delivered_ = 0;
    crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    filled_ = 0;
    available_ = 0;
    stream_ended_ = false;
    finished_ = false;
    if (input_.empty()) {
        input_.resize(INPUT_BUFFER_SIZE);
    }
    if (entry.method != ZIP_DEFLATED) {
        return {};
    }
    if (!inflater_) {
        auto stream = std::make_unique<z_stream>();
        // On failure `stream` still has the default deleter, so the z_stream is deleted without an
        // inflateEnd for a state that was never set up. After success, ownership moves to the
        // deleter that does call it, and the address stays the same.
        if (inflateInit2(stream.get(), RAW_DEFLATE_WINDOW) != Z_OK) {
            return io_error(); // zlib could not allocate its state
        }
        inflater_.reset(stream.release());
    } else if (inflateReset(inflater_.get()) != Z_OK) {
        return io_error();
    }
    // Input left over from the previous entry must not be decoded as the start of this one; zero
    // available bytes make the first read refill.
    inflater_->next_in = input_.data();
    inflater_->avail_in = 0;
    return {};
}

// An empty buffer also gives 0, without the end checks, so a caller that takes 0 as the end must
// offer room for at least one byte.
Result<std::size_t> ZipEntryData::read(std::span<char> buffer) {
    if (finished_ || buffer.empty()) {
        return 0;
    }
    return entry_->method == ZIP_DEFLATED ? read_deflated(buffer) : read_stored(buffer);
}

Result<std::size_t> ZipEntryData::read_stored(std::span<char> buffer) {
    if (available_ == 0) {
        // An empty stored entry arrives here on its first read, with 0 equal to 0, and goes
        // straight to the final checks.
        if (consumed_ == entry_->compressed_size) {
            return finish();
        }
        if (auto refilled = refill_input(); !refilled) {
            return fail(refilled.error());
        }
    }
    const std::size_t count = std::min(buffer.size(), available_);
    // filled_ - available_ is the position of the next unread byte: with 65536 filled and 57344
    // still available, the copy starts at 8192.
    std::memcpy(buffer.data(), input_.data() + (filled_ - available_), count);
    available_ -= count;
    return deliver(buffer.first(count));
}

// Overwrites input_, so it may run only once the earlier bytes are used up. An entry of 100000
// compressed bytes takes two calls, 65536 and then 34464, and never reads past its own range.
Result<void> ZipEntryData::refill_input() {
    const std::uint64_t left = entry_->compressed_size - consumed_;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), left));
    if (!platform::read_at(archive_, entry_->data_start + consumed_, input_.data(), count)) {
        return io_error();
    }
    consumed_ += count;
    filled_ = count;
    available_ = count;
    // The inflater outlives the entry it was made for, so its presence alone does not mean the
    // current entry is deflated.
    if (inflater_ && entry_->method == ZIP_DEFLATED) {
        inflater_->next_in = input_.data();
        inflater_->avail_in = static_cast<uInt>(count);
    }
    return {};
}

Result<std::size_t> ZipEntryData::read_deflated(std::span<char> buffer) {
    if (stream_ended_) {
        return finish();
    }
    z_stream& stream = *inflater_;
    const auto wanted =
        static_cast<uInt>(std::min<std::size_t>(buffer.size(), std::numeric_limits<uInt>::max()));
    for (;;) {
        if (stream.avail_in == 0 && consumed_ < entry_->compressed_size) {
            if (auto refilled = refill_input(); !refilled) {
                return fail(refilled.error());
            }
        }
        // Each pass writes from the start of the buffer again; nothing is lost, because the loop
        // repeats only when a pass produced no bytes.
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = wanted;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = wanted - stream.avail_out;
        if (status == Z_STREAM_END) {
            // The last bytes go out with their count first; the next read() then runs the final
            // checks. If the stream ends without output, they run at once.
            stream_ended_ = true;
            return produced > 0 ? deliver(buffer.first(produced)) : finish();
        }
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
            return fail("corrupt deflate stream");
        }
        if (status == Z_MEM_ERROR) {
            return io_error();
        }
        // Z_BUF_ERROR is not treated as a failure above: it only means no progress was possible,
        // and the loop then refills or finds the input used up.
        if (produced > 0) {
            return deliver(buffer.first(produced));
        }
        // Nothing came out and the entry's compressed bytes are all in: the stream stops short.
        if (stream.avail_in == 0 && consumed_ == entry_->compressed_size) {
            return fail("incomplete deflate stream");
        }
    }
}

Result<std::size_t> ZipEntryData::deliver(std::span<const char> bytes) {
    // Inflating may yield far more than the header says; nothing past it is handed out.
    if (bytes.size() > entry_->uncompressed_size - delivered_) {
        return fail(fmt::format("invalid Zip archive: entry {} is larger than its header says",
                                entry_->name));
    }
    delivered_ += bytes.size();
    crc_ = static_cast<std::uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return bytes.size();
}

Result<std::size_t> ZipEntryData::finish() {
    finished_ = true;
    // deliver() already stops entries that run too long, so a difference here means too few bytes.
    // Testing it before the CRC gives a short entry its own message.
    if (delivered_ != entry_->uncompressed_size) {
        return fail(fmt::format("invalid Zip archive: entry {} is shorter than its header says",
                                entry_->name));
    }
    if (crc_ != entry_->crc32) {
        return fail("Invalid checksum");
    }
    return 0;
}

} // namespace tovrel::games
