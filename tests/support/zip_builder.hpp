// Writes real ZIP archives for tests, as the common writers lay them out, and damages them byte by
// byte where a test needs a broken one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace tovrel::testing {

struct ZipEntrySpec {
    std::string name;                       // stored bytes, exactly
    std::string data;                       // ignored for folder entries
    bool folder = false;                    // a folder entry (the writer appends the "/")
    bool deflate = false;                   // deflate instead of stored
    std::optional<std::uint32_t> unix_mode; // full st_mode, type bits included
    // Marked encrypted (general-purpose bit 0); the data stays as it is, since a reader refuses
    // such an entry before it reads any.
    std::optional<std::string> password;

    ZipEntrySpec deflated() const {
        auto copy = *this;
        copy.deflate = true;
        return copy;
    }
    ZipEntrySpec mode(std::uint32_t st_mode) const {
        auto copy = *this;
        copy.unix_mode = st_mode;
        return copy;
    }
    ZipEntrySpec encrypted(std::string with) const {
        auto copy = *this;
        copy.password = std::move(with);
        return copy;
    }
};

inline ZipEntrySpec file_entry(std::string name, std::string data) {
    ZipEntrySpec spec;
    spec.name = std::move(name);
    spec.data = std::move(data);
    return spec;
}
inline ZipEntrySpec folder_entry(std::string name) {
    ZipEntrySpec spec;
    spec.name = std::move(name);
    spec.folder = true;
    return spec;
}

// Writes an archive straight to its file, entry by entry. An entry's data may come in pieces
// (begin, write, end), deflated as it comes, so an entry of any size is never held whole. Names
// that are UTF-8 with a byte past ASCII get the UTF-8 flag; every entry is marked as made on
// Unix, with its mode in the external attributes. ZIP64 end records are written when the count,
// the directory's size or its offset does not fit the classic end record (exactly 65,535 entries
// still fit), and ZIP64 extra fields where an entry's offset or sizes do not fit 32 bits.
class ZipFileWriter {
  public:
    explicit ZipFileWriter(const std::filesystem::path& path);
    ~ZipFileWriter();
    ZipFileWriter(const ZipFileWriter&) = delete;
    ZipFileWriter& operator=(const ZipFileWriter&) = delete;

    void add(const ZipEntrySpec& spec);
    void begin(const ZipEntrySpec& spec); // `spec.data` is not used
    void write(std::string_view piece);
    void end();
    // The central directory and the end records; nothing may be added after it.
    void finish();

  private:
    struct Written {
        std::string name;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t uncompressed_size = 0;
        std::uint64_t local_header = 0;
        std::uint32_t external_attributes = 0;
    };
    void put(const void* bytes, std::size_t size);
    void deflate_pending(int flush);

    std::ofstream out_;
    std::vector<Written> entries_;
    std::optional<Written> current_;
    std::optional<z_stream> deflating_;
    std::vector<unsigned char> deflate_buffer_;
    std::uint64_t position_ = 0;
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries);

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// Replaces every occurrence of `from` in the file with `to` (same length); how many there were.
int patch_bytes(const std::filesystem::path& path, const std::string& from, const std::string& to);

// The first entry's data starts after its local header, its name and its extra field.
std::size_t first_entry_data_offset(const std::string& archive_bytes);

std::uint32_t crc32_of(std::string_view data);
// Raw deflate (no zlib header), as ZIP method 8 stores it.
std::string raw_deflate(std::string_view data);

// Archives laid out byte by byte, for damage that no writer would make: each record is written
// from the fields given, and nothing is checked.
struct RawRecord {
    std::string bytes;

    RawRecord& u8(std::uint64_t value) { return put(value, 1); }
    RawRecord& u16(std::uint64_t value) { return put(value, 2); }
    RawRecord& u32(std::uint64_t value) { return put(value, 4); }
    RawRecord& u64(std::uint64_t value) { return put(value, 8); }
    RawRecord& raw(std::string_view more) {
        bytes += more;
        return *this;
    }

  private:
    RawRecord& put(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
        }
        return *this;
    }
};

struct RawEntry {
    std::string name;
    std::string data; // as stored (already deflated for method 8)
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t uncompressed_size = 0;
    std::string central_extra;
    std::optional<std::uint64_t> central_offset; // where the central header says the entry is
    std::optional<std::uint32_t> central_compressed_size;
    std::optional<std::uint32_t> central_uncompressed_size;
    std::uint16_t flags = 0; // general-purpose flags, in both headers
    std::string local_extra;
};

std::string local_header(const RawEntry& entry);
std::string central_header(const RawEntry& entry, std::uint64_t local_offset);
std::string end_record(std::uint64_t entries, std::uint64_t directory_size,
                       std::uint64_t directory_offset);
// A ZIP64 end record (on disk 0, both counts `entries`) at `record_offset`, and the locator
// that names it.
std::string zip64_end_records(std::uint64_t entries, std::uint64_t directory_size,
                              std::uint64_t directory_offset, std::uint64_t record_offset);

// Local headers with their data, then the central directory and a classic end record.
std::string raw_zip(const std::vector<RawEntry>& entries);

// An Info-ZIP Unicode Path extra field (0x7075, version 1): the UTF-8 name, and the CRC-32 of
// the stored name bytes it stands for.
std::string unicode_path_extra(std::string_view stored_name, std::string_view utf8_name);

} // namespace tovrel::testing
