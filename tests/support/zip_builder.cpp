// The test-side ZIP writer (APPNOTE 6.3 records, zlib for deflate and CRC-32) and the raw record
// helpers for archives no writer would make.
#include "zip_builder.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tovrel::testing {

namespace {

// Builds ZIP archives in two ways. The streaming writer puts each local header down with zeros for
// CRC-32 and sizes, streams the data after it, then seeks back to fill those fields in, and keeps
// a record of the entry for the central directory that `finish` writes. Its calls must run
// `begin`, `write` as often as needed, `end`, and after the last entry `finish`; a running
// position, not the stream's own, supplies the offsets. The raw functions assemble records in
// memory from whatever fields they are given, so headers can contradict each other or the data.
// Both share the little-endian record builder and the ZIP64 end records.
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t UNICODE_PATH_EXTRA_ID = 0x7075;
constexpr std::uint16_t ENCRYPTED_FLAG = 0x0001;
constexpr std::uint16_t UTF8_FLAG = 0x0800;
constexpr std::uint16_t VERSION_DEFAULT = 20;
constexpr std::uint16_t VERSION_ZIP64 = 45;
// The high byte names the host system and the low byte the version, so with version 20 the field
// becomes 0x0314 and with version 45 it becomes 0x032D.
constexpr std::uint16_t MADE_BY_UNIX = 3 << 8;
constexpr std::uint32_t DOS_DIRECTORY_ATTRIBUTE = 0x10;
// A full field doubles as the marker that the real value stands in a ZIP64 record, so a 32-bit
// value equal to it counts as not fitting.
constexpr std::uint32_t FULL_32 = 0xFFFFFFFF;
constexpr std::uint16_t FULL_16 = 0xFFFF;
// 2026-01-01 00:00:00 in MS-DOS form, so that the same entries make the same bytes.
constexpr std::uint16_t DOS_TIME = 0;
// Years since 1980 go in the top seven bits, the month in the next four and the day in the low
// five: 46 << 9 is 23552, plus 32 for month 1 and 1 for day 1 gives 23585.
constexpr std::uint16_t DOS_DATE = (2026 - 1980) << 9 | 1 << 5 | 1;
constexpr std::size_t DEFLATE_BUFFER_SIZE = 1 << 16;
// Where a local header holds the CRC-32 and the two sizes, written once the data is known.
constexpr std::uint64_t LOCAL_CRC_OFFSET = 14;

// A name goes unflagged when it is pure ASCII, which reads the same either way, or when
// `utf8_lossy` would change it, since the flag would then promise UTF-8 that the bytes do not
// hold. The cast matters because `char` may be signed, and a byte such as 0xC3 would compare as
// negative.
bool needs_utf8_flag(std::string_view name) {
    const bool beyond_ascii =
        std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return beyond_ascii && utf8_lossy(name) == name;
}

// Caps instead of cutting off: an offset of 0x100000005 becomes 0xFFFFFFFF, which sends the reader
// to the ZIP64 value, where a plain cast would give a believable but wrong 5.
std::uint32_t low_32(std::uint64_t value) {
    return value >= FULL_32 ? FULL_32 : static_cast<std::uint32_t>(value);
}

} // namespace

ZipFileWriter::ZipFileWriter(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc), deflate_buffer_(DEFLATE_BUFFER_SIZE) {
    // File streams report a failed open through their state and do not throw by default, so it is
    // checked here.
    if (!out_) {
        throw std::runtime_error("cannot create " + path.string());
    }
}

// Frees zlib's state when an entry was left open, for example after an exception. It does not
// write the central directory, so without a call to `finish` the file is not a complete archive.
ZipFileWriter::~ZipFileWriter() {
    if (deflating_) {
        deflateEnd(&*deflating_);
    }
}

void ZipFileWriter::put(const void* bytes, std::size_t size) {
    out_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out_) {
        throw std::runtime_error("writing the archive failed");
    }
    // Counts appended bytes. The rewrite of header fields in `end` bypasses this method, so the
    // position stays at the end of the archive.
    position_ += size;
}

void ZipFileWriter::add(const ZipEntrySpec& spec) {
    begin(spec);
    if (!spec.folder) {
        write(spec.data);
    }
    end();
}

void ZipFileWriter::begin(const ZipEntrySpec& spec) {
    // The check comes before any output, so a misplaced call leaves the file and the open entry
    // untouched.
    if (current_) {
        throw std::logic_error("an entry is still open");
    }
    Written entry;
    entry.name = spec.name;
    // Done before the flags, the header and `data_start` in `end` are worked out, because all of
    // them use the final name.
    if (spec.folder && !entry.name.ends_with('/')) {
        entry.name += '/';
    }
    // Folders are stored even if deflate was asked for: an empty deflate stream still takes bytes,
    // while a stored folder has a size of zero.
    entry.method = spec.deflate && !spec.folder ? Z_DEFLATED : 0;
    entry.flags = static_cast<std::uint16_t>((needs_utf8_flag(entry.name) ? UTF8_FLAG : 0) |
                                             (spec.password ? ENCRYPTED_FLAG : 0));
    const std::uint32_t mode = spec.unix_mode.value_or(spec.folder ? 040755 : 0100644);
    // The Unix mode fills the upper 16 bits and the DOS attributes the low byte. A default file,
    // 0100644, gives 0x81A40000; a default folder, 040755, gives 0x41ED0010.
    entry.external_attributes = mode << 16 | (spec.folder ? DOS_DIRECTORY_ATTRIBUTE : 0);
    // Must be taken before the header is put, as both the central directory and the later rewrite
    // need the offset of its first byte.
    entry.local_header = position_;
    // The CRC-32 and the sizes are filled in by `end`.
    const auto header = RawRecord{}
                            .u32(LOCAL_SIGNATURE)
                            .u16(VERSION_DEFAULT)
                            .u16(entry.flags)
                            .u16(entry.method)
                            .u16(DOS_TIME)
                            .u16(DOS_DATE)
                            .u32(0)
                            .u32(0)
                            .u32(0)
                            .u16(entry.name.size())
                            .u16(0)
                            .raw(entry.name)
                            .bytes;
    put(header.data(), header.size());
    if (entry.method == Z_DEFLATED) {
        // `emplace` zeroes the struct, which makes zlib use its default allocators. The stream is
        // built in place and stays there, because zlib's internal state points back to it; this is
        // one reason the writer cannot be copied.
        deflating_.emplace();
        // Negative window bits ask for raw deflate without the zlib header and trailer, which is
        // the form a ZIP entry holds.
        if (deflateInit2(&*deflating_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            // Clears the optional so that the destructor does not call `deflateEnd` on a stream
            // that was not set up.
            deflating_.reset();
            throw std::runtime_error("deflateInit2 failed");
        }
    }
    current_ = std::move(entry);
}

// Runs zlib until it has nothing more to give for the current input, passing each buffer to `put`.
// A completely filled buffer means more output may be waiting, so the loop goes on; with Z_FINISH
// it also goes on until the end of the stream is reported.
void ZipFileWriter::deflate_pending(int flush) {
    z_stream& stream = *deflating_;
    int status = Z_OK;
    do {
        stream.next_out = deflate_buffer_.data();
        stream.avail_out = static_cast<uInt>(deflate_buffer_.size());
        status = deflate(&stream, flush);
        // Z_BUF_ERROR is deliberately not a failure: zlib returns it when the previous round
        // filled the buffer exactly and nothing was left to do.
        if (status == Z_STREAM_ERROR) {
            throw std::runtime_error("deflate failed");
        }
        put(deflate_buffer_.data(), deflate_buffer_.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void ZipFileWriter::write(std::string_view piece) {
    if (!current_) {
        throw std::logic_error("no entry is open");
    }
    // zlib counts in 32 bits; a larger piece goes in parts.
    constexpr std::size_t MOST = std::numeric_limits<uInt>::max();
    // An empty piece skips the loop, so it changes neither the CRC-32 nor the size.
    for (std::size_t at = 0; at < piece.size(); at += MOST) {
        const std::string_view part = piece.substr(at, MOST);
        const auto* bytes = reinterpret_cast<const Bytef*>(part.data());
        // Taken over the data before compression and carried from piece to piece, so the split
        // into pieces does not affect it. Writing "ab" and then "c" gives the value of "abc".
        current_->crc =
            static_cast<std::uint32_t>(crc32(current_->crc, bytes, static_cast<uInt>(part.size())));
        current_->uncompressed_size += part.size();
        if (deflating_) {
            // zlib's input pointer is not const in its default declaration, but `deflate` only
            // reads through it.
            deflating_->next_in = const_cast<Bytef*>(bytes);
            deflating_->avail_in = static_cast<uInt>(part.size());
            // Consumes the whole part before returning, so the caller may reuse the piece's memory
            // afterwards.
            deflate_pending(Z_NO_FLUSH);
        } else {
            put(part.data(), part.size());
        }
    }
}

void ZipFileWriter::end() {
    if (!current_) {
        throw std::logic_error("no entry is open");
    }
    // Taken out before anything below can throw, so an entry that fails to close is neither open
    // nor listed for the central directory.
    Written entry = std::move(*current_);
    current_.reset();
    // The local header has 30 fixed bytes, then the name, and no extra field. With the header at 0
    // and the name "a.txt", the data starts at 35.
    const std::uint64_t data_start = entry.local_header + 30 + entry.name.size();
    if (deflating_) {
        deflating_->next_in = nullptr;
        deflating_->avail_in = 0;
        // Even an entry without data needs this, since the end of the deflate stream must be
        // written. It has to come before the compressed size is taken from the position.
        deflate_pending(Z_FINISH);
        deflateEnd(&*deflating_);
        deflating_.reset();
    }
    entry.compressed_size = position_ - data_start;
    // The largest size let through is 4,294,967,294, because a full field would be read as a ZIP64
    // marker.
    if (entry.compressed_size >= FULL_32 || entry.uncompressed_size >= FULL_32) {
        // The local header was written without room for a ZIP64 extra field.
        throw std::runtime_error("entries of 4 GiB and more are not written by this writer");
    }
    const auto fields =
        RawRecord{}.u32(entry.crc).u32(entry.compressed_size).u32(entry.uncompressed_size).bytes;
    // Overwrites the twelve zero bytes at offset 14, which follow the signature (4 bytes) and five
    // 16-bit fields. The second seek returns to the end, or the next entry would overwrite this
    // one's data.
    out_.seekp(static_cast<std::streamoff>(entry.local_header + LOCAL_CRC_OFFSET));
    out_.write(fields.data(), static_cast<std::streamsize>(fields.size()));
    out_.seekp(static_cast<std::streamoff>(position_));
    if (!out_) {
        throw std::runtime_error("writing the archive failed");
    }
    entries_.push_back(std::move(entry));
}

void ZipFileWriter::finish() {
    if (current_) {
        throw std::logic_error("an entry is still open");
    }
    const std::uint64_t directory_offset = position_;
    for (const Written& entry : entries_) {
        // 4.5.3: only the values whose 32-bit fields are full, in this order.
        RawRecord zip64;
        for (std::uint64_t value :
             {entry.uncompressed_size, entry.compressed_size, entry.local_header}) {
            if (value >= FULL_32) {
                zip64.u64(value);
            }
        }
        std::string extra;
        if (!zip64.bytes.empty()) {
            // `end` refuses sizes that would fill a field, so here the value can only be the local
            // header's offset. An offset of 5 GiB gives eight bytes of value and, with the id and
            // length, an extra field of twelve.
            extra = RawRecord{}.u16(ZIP64_EXTRA_ID).u16(zip64.bytes.size()).raw(zip64.bytes).bytes;
        }
        const std::uint16_t needed = extra.empty() ? VERSION_DEFAULT : VERSION_ZIP64;
        const auto header = RawRecord{}
                                .u32(CENTRAL_SIGNATURE)
                                .u16(MADE_BY_UNIX | needed)
                                .u16(needed)
                                .u16(entry.flags)
                                .u16(entry.method)
                                .u16(DOS_TIME)
                                .u16(DOS_DATE)
                                .u32(entry.crc)
                                .u32(low_32(entry.compressed_size))
                                .u32(low_32(entry.uncompressed_size))
                                .u16(entry.name.size())
                                .u16(extra.size())
                                .u16(0)
                                .u16(0)
                                .u16(0)
                                .u32(entry.external_attributes)
                                .u32(low_32(entry.local_header))
                                .raw(entry.name)
                                .raw(extra)
                                .bytes;
        put(header.data(), header.size());
    }
    // Measured before any end record is written, so it covers the central headers alone.
    const std::uint64_t directory_size = position_ - directory_offset;
    const std::uint64_t count = entries_.size();
    if (count > FULL_16 || directory_size >= FULL_32 || directory_offset >= FULL_32) {
        // The locator must give the start of the ZIP64 end record, which is the position before
        // `put` moves it.
        const std::uint64_t record_offset = position_;
        const auto records =
            zip64_end_records(count, directory_size, directory_offset, record_offset);
        put(records.data(), records.size());
    }
    // Capped because `u16` keeps the low two bytes: 65,536 entries would be written as 0 instead
    // of the full-field marker 65,535.
    const std::uint64_t count_16 = std::min<std::uint64_t>(count, FULL_16);
    const auto end = RawRecord{}
                         .u32(END_SIGNATURE)
                         .u16(0)
                         .u16(0)
                         .u16(count_16)
                         .u16(count_16)
                         .u32(low_32(directory_size))
                         .u32(low_32(directory_offset))
                         .u16(0)
                         .bytes;
    put(end.data(), end.size());
    // Closing flushes what the stream still buffers, so checking afterwards also catches a write
    // that fails this late.
    out_.close();
    if (!out_) {
        throw std::runtime_error("closing the archive failed");
    }
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
    ZipFileWriter writer(path);
    for (const auto& spec : entries) {
        writer.add(spec);
    }
    // Called explicitly because the destructor does not finish the archive; if an `add` throws, a
    // partial file stays behind.
    writer.finish();
}

// A file that cannot be opened comes back as an empty string, the same as an empty file.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int patch_bytes(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    auto bytes = read_bytes(path);
    int replaced = 0;
    // Searches on from one byte past the match, in bytes that are already patched. Replacing "aa"
    // with "xx" in "aaa" therefore counts one, since the overlapping second match is gone by then.
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
        bytes.replace(at, from.size(), to);
        ++replaced;
    }
    write_bytes(path, bytes);
    return replaced;
}

// Reads the name length at 26 and the extra length at 28, low byte first. The string must begin
// with a complete local header, as the indexes are not checked; a five-byte name and no extra
// field give 35.
std::size_t first_entry_data_offset(const std::string& archive_bytes) {
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(archive_bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(archive_bytes[at + 1])) << 8;
    };
    return 30 + u16(26) + u16(28);
}

std::uint32_t crc32_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string raw_deflate(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // `deflateBound` gives room for the worst case with these settings, so one Z_FINISH call can
    // complete the stream; the string is then cut to what was written.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Returns the header with the data already behind it. The compressed size is taken from `data`,
// while the CRC-32 and the uncompressed size are written as given and may disagree with it.
std::string local_header(const RawEntry& entry) {
    return RawRecord{}
        .u32(LOCAL_SIGNATURE)
        .u16(VERSION_DEFAULT)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(0)
        .u16(0)
        .u32(entry.crc)
        .u32(entry.data.size())
        .u32(entry.uncompressed_size)
        .u16(entry.name.size())
        .u16(entry.local_extra.size())
        .raw(entry.name)
        .raw(entry.local_extra)
        .raw(entry.data)
        .bytes;
}

// Each override replaces one central field and leaves the local header alone, so the two can be
// made to differ. Without overrides they agree. The host byte and the external attributes are
// zero, so no Unix mode is recorded.
std::string central_header(const RawEntry& entry, std::uint64_t local_offset) {
    return RawRecord{}
        .u32(CENTRAL_SIGNATURE)
        .u16(VERSION_DEFAULT)
        .u16(VERSION_DEFAULT)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(0)
        .u16(0)
        .u32(entry.crc)
        .u32(entry.central_compressed_size.value_or(static_cast<std::uint32_t>(entry.data.size())))
        .u32(entry.central_uncompressed_size.value_or(
            static_cast<std::uint32_t>(entry.uncompressed_size)))
        .u16(entry.name.size())
        .u16(entry.central_extra.size())
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(entry.central_offset.value_or(local_offset) & FULL_32)
        .raw(entry.name)
        .raw(entry.central_extra)
        .bytes;
}

// The 44 is the record's length without its signature and the length field itself: two 16-bit, two
// 32-bit and four 64-bit fields. With the 20-byte locator the result is 76 bytes.
std::string zip64_end_records(std::uint64_t entries, std::uint64_t directory_size,
                              std::uint64_t directory_offset, std::uint64_t record_offset) {
    return RawRecord{}
        .u32(ZIP64_END_SIGNATURE)
        .u64(44)
        .u16(MADE_BY_UNIX | VERSION_ZIP64)
        .u16(VERSION_ZIP64)
        .u32(0)
        .u32(0)
        .u64(entries)
        .u64(entries)
        .u64(directory_size)
        .u64(directory_offset)
        .u32(ZIP64_LOCATOR_SIGNATURE)
        .u32(0)
        .u64(record_offset)
        .u32(1)
        .bytes;
}

// Values are cut to the field width and not capped as in `finish`: 65,536 entries are written as
// 0.
std::string end_record(std::uint64_t entries, std::uint64_t directory_size,
                       std::uint64_t directory_offset) {
    return RawRecord{}
        .u32(END_SIGNATURE)
        .u16(0)
        .u16(0)
        .u16(entries)
        .u16(entries)
        .u32(directory_size)
        .u32(directory_offset)
        .u16(0)
        .bytes;
}

// Each central header gets the offset noted for its local header. One entry named "a" holding "hi"
// takes 33 bytes, its central header 47 and the end record 22, so the directory offset is 33 and
// the total 102.
std::string raw_zip(const std::vector<RawEntry>& entries) {
    std::string bytes;
    std::vector<std::uint64_t> offsets;
    for (const auto& entry : entries) {
        offsets.push_back(bytes.size());
        bytes += local_header(entry);
    }
    const std::uint64_t directory_offset = bytes.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bytes += central_header(entries[i], offsets[i]);
    }
    return bytes + end_record(entries.size(), bytes.size() - directory_offset, directory_offset);
}

// The length covers the version byte, the CRC-32 and the name: a six-byte UTF-8 name gives a
// length of 11 and a field of 15 bytes with its id and length. Passing a `stored_name` other than
// the entry's makes a field whose CRC-32 does not match.
std::string unicode_path_extra(std::string_view stored_name, std::string_view utf8_name) {
    const auto field = RawRecord{}.u8(1).u32(crc32_of(stored_name)).raw(utf8_name).bytes;
    return RawRecord{}.u16(UNICODE_PATH_EXTRA_ID).u16(field.size()).raw(field).bytes;
}

} // namespace tovrel::testing
