// The bounds-checked reader of a ZIP archive's structure (APPNOTE 6.3, sections 4.3 and 4.5).
// Every range is checked as `size > total || offset > total - size`, so no sum of values read
// from the archive can wrap. There is one reading of the end of the file: the end record
// closest to the end whose fields agree with each other and with the file, with the ZIP64
// locator in front of it always followed, so that no other reader can find a directory this one
// did not check.
#include "games/zip_directory.hpp"

#include "games/zip_names.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace tovrel::games {

namespace {

constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 65535;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
constexpr std::size_t CENTRAL_HEADER_SIZE = 46;
constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t UNICODE_PATH_EXTRA_ID = 0x7075;
constexpr std::uint32_t FULL_32 = 0xFFFFFFFF;
constexpr std::uint16_t FULL_16 = 0xFFFF;
constexpr std::uint16_t ENCRYPTION_FLAGS = 0x0001 | 0x0040 | 0x2000;

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;

std::unexpected<std::string> invalid(std::string_view reason) {
    return fail("invalid Zip archive: " + std::string(reason));
}
std::unexpected<std::string> io_error() {
    return fail("i/o error");
}

// Whether [offset, offset + size) lies within [0, total).
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return size <= total && offset <= total - size;
}

// Little-endian fields of a record held in memory; a read outside it yields 0 and marks the
// reader damaged, so a caller checks once after reading a record's fields.
class Fields {
  public:
    Fields(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint64_t at(std::size_t offset, std::size_t width) {
        if (!within(offset, width, size_)) {
            damaged_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) {
            value = value << 8 | bytes_[offset + i];
        }
        return value;
    }
    std::uint8_t u8(std::size_t offset) { return static_cast<std::uint8_t>(at(offset, 1)); }
    std::uint16_t u16(std::size_t offset) { return static_cast<std::uint16_t>(at(offset, 2)); }
    std::uint32_t u32(std::size_t offset) { return static_cast<std::uint32_t>(at(offset, 4)); }
    std::uint64_t u64(std::size_t offset) { return at(offset, 8); }
    std::string_view text(std::size_t offset, std::size_t size) {
        if (!within(offset, size, size_)) {
            damaged_ = true;
            return {};
        }
        return {reinterpret_cast<const char*>(bytes_ + offset), size};
    }

    bool signature(std::size_t offset, std::uint32_t expected) { return u32(offset) == expected; }
    [[nodiscard]] bool damaged() const { return damaged_; }

  private:
    const unsigned char* bytes_;
    std::size_t size_;
    bool damaged_ = false;
};

struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    bool other_disk = false; // a disk field names a disk other than this one
};

// 4.3.16: one end of central directory record, judged where it stands. A record whose fields
// do not hold together is no end record (the search goes on before it), and the reason is kept
// for when no record does.
class EndRecordJudge {
  public:
    EndRecordJudge(std::FILE* file, std::uint64_t total) : file_(file), total_(total) {}

    // `record` holds the record's 22 bytes, found at `position` in the file.
    [[nodiscard]] Result<DirectoryPlace> judge(std::uint64_t position, Fields record) const {
        const std::uint32_t disk = record.u16(4);
        const std::uint32_t directory_disk = record.u16(6);
        const std::uint64_t entries_here = record.u16(8);
        const std::uint64_t entries = record.u16(10);
        const std::uint64_t size = record.u32(12);
        const std::uint64_t offset = record.u32(16);
        const std::uint64_t comment = record.u16(20);
        if (!within(position + END_RECORD_SIZE, comment, total_)) {
            return fail("the archive comment runs past the end of the file");
        }
        if (entries_here != entries) {
            return fail("the end of central directory record's entry counts differ");
        }
        auto zip64 = read_zip64(position);
        if (!zip64) {
            return fail(zip64.error());
        }
        if (const std::optional<DirectoryPlace>& located = *zip64; located.has_value()) {
            // The 32-bit disk fields hold their own values or the ZIP64 marker.
            DirectoryPlace place = *located;
            place.other_disk = place.other_disk || (disk != 0 && disk != FULL_16) ||
                               (directory_disk != 0 && directory_disk != FULL_16);
            return place;
        }
        // Without a ZIP64 locator a full field is the value itself: 65,535 entries is an
        // ordinary archive.
        if (!within(offset, size, position)) {
            return fail("the central directory lies outside the archive");
        }
        return DirectoryPlace{offset, size, entries, disk != 0 || directory_disk != 0};
    }

  private:
    // 4.3.14-15: the ZIP64 end record that a locator right before the end record names, or
    // none when there is no locator there.
    [[nodiscard]] Result<std::optional<DirectoryPlace>> read_zip64(std::uint64_t position) const {
        std::array<unsigned char, ZIP64_LOCATOR_SIZE> locator{};
        if (position < ZIP64_LOCATOR_SIZE) {
            return std::nullopt;
        }
        const std::uint64_t locator_position = position - ZIP64_LOCATOR_SIZE;
        if (!platform::read_at(file_, locator_position, locator.data(), locator.size())) {
            return fail("i/o error");
        }
        Fields locator_fields(locator.data(), locator.size());
        if (!locator_fields.signature(0, ZIP64_LOCATOR_SIGNATURE)) {
            return std::nullopt;
        }
        const std::uint32_t record_disk = locator_fields.u32(4);
        const std::uint64_t record_offset = locator_fields.u64(8);
        const std::uint32_t disks = locator_fields.u32(16);
        std::array<unsigned char, ZIP64_END_RECORD_SIZE> record{};
        if (!within(record_offset, record.size(), locator_position)) {
            return fail("the ZIP64 end of central directory record lies outside the file");
        }
        if (!platform::read_at(file_, record_offset, record.data(), record.size())) {
            return fail("i/o error");
        }
        Fields fields(record.data(), record.size());
        if (!fields.signature(0, ZIP64_END_SIGNATURE)) {
            return fail("no ZIP64 end of central directory record");
        }
        const std::uint32_t disk = fields.u32(16);
        const std::uint32_t directory_disk = fields.u32(20);
        const std::uint64_t entries_here = fields.u64(24);
        const std::uint64_t entries = fields.u64(32);
        const std::uint64_t size = fields.u64(40);
        const std::uint64_t offset = fields.u64(48);
        if (entries_here != entries) {
            return fail("the ZIP64 end of central directory record's entry counts differ");
        }
        if (!within(offset, size, record_offset)) {
            return fail("the central directory lies outside the archive");
        }
        // Writers put 1 or 0 for the number of disks of a single-file archive.
        const bool other_disk = record_disk != 0 || disks > 1 || disk != 0 || directory_disk != 0;
        return DirectoryPlace{offset, size, entries, other_disk};
    }

    std::FILE* file_;
    std::uint64_t total_;
};

// Where the directory is: the end record closest to the end of the file that holds together,
// searched backwards over the longest comment it may have (an earlier signature may lie in
// the comment or in an entry's data).
[[nodiscard]] Result<DirectoryPlace> find_directory(std::FILE* file, std::uint64_t total) {
    const auto tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(total, END_RECORD_SIZE + MAX_COMMENT));
    if (tail_size < END_RECORD_SIZE) {
        return invalid("no end of central directory record");
    }
    std::vector<unsigned char> tail(tail_size);
    const std::uint64_t tail_start = total - tail_size;
    if (!platform::read_at(file, tail_start, tail.data(), tail.size())) {
        return io_error();
    }
    Fields tail_fields(tail.data(), tail.size());
    const EndRecordJudge judge(file, total);
    std::optional<std::string> first_refusal;
    for (std::size_t at = tail_size - END_RECORD_SIZE + 1; at-- > 0;) {
        if (!tail_fields.signature(at, END_SIGNATURE)) {
            continue;
        }
        auto place = judge.judge(tail_start + at, Fields(tail.data() + at, END_RECORD_SIZE));
        if (place) {
            if (place->other_disk) {
                return fail(
                    "unsupported Zip archive: Support for multi-disk files is not implemented");
            }
            return place;
        }
        if (place.error() == "i/o error") {
            return io_error();
        }
        if (!first_refusal) {
            first_refusal = place.error();
        }
    }
    return invalid(first_refusal.value_or("no end of central directory record"));
}

// An extra field's data inside its header's extra block.
struct ExtraField {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// Finds the field with this id in the extra block; `damaged` is set when a field before it
// claims more bytes than the block holds.
std::optional<ExtraField> find_extra(Fields& header, std::size_t block, std::size_t block_size,
                                     std::uint16_t wanted, bool& damaged) {
    std::size_t at = 0;
    while (block_size - at >= 4) {
        const std::uint16_t id = header.u16(block + at);
        const std::size_t size = header.u16(block + at + 2);
        at += 4;
        if (size > block_size - at) {
            damaged = true;
            return std::nullopt;
        }
        if (id == wanted) {
            return ExtraField{block + at, size};
        }
        at += size;
    }
    return std::nullopt;
}

struct CentralSizes {
    std::uint64_t uncompressed = 0;
    std::uint64_t compressed = 0;
    std::uint64_t local_header = 0;
};

// 4.5.3: the ZIP64 extended information field holds, in this order, only those values whose
// 32-bit fields are full. Without the field the full values stand as they are.
bool apply_zip64_extra(Fields& header, std::size_t block, std::size_t block_size,
                       CentralSizes& sizes) {
    const bool need_uncompressed = sizes.uncompressed == FULL_32;
    const bool need_compressed = sizes.compressed == FULL_32;
    const bool need_offset = sizes.local_header == FULL_32;
    if (!need_uncompressed && !need_compressed && !need_offset) {
        return true;
    }
    bool damaged = false;
    auto field = find_extra(header, block, block_size, ZIP64_EXTRA_ID, damaged);
    if (!field) {
        return !damaged;
    }
    std::size_t used = 0;
    auto take = [&](std::uint64_t& value) {
        if (field->size - used < 8) {
            return false;
        }
        value = header.u64(field->offset + used);
        used += 8;
        return true;
    };
    return (!need_uncompressed || take(sizes.uncompressed)) &&
           (!need_compressed || take(sizes.compressed)) &&
           (!need_offset || take(sizes.local_header));
}

// 4.3.12: one central directory header at `at`, read into `entry`; the size it takes.
[[nodiscard]] Result<std::size_t> read_central_header(Fields& header, std::size_t at,
                                                      std::size_t directory_size, ZipEntry& entry) {
    if (!within(at, CENTRAL_HEADER_SIZE, directory_size)) {
        return invalid("a central directory header is cut short");
    }
    if (!header.signature(at, CENTRAL_SIGNATURE)) {
        return invalid("a central directory header has no signature");
    }
    entry.made_by_system = header.u8(at + 5);
    entry.flags = header.u16(at + 8);
    entry.method = header.u16(at + 10);
    entry.crc32 = header.u32(at + 16);
    CentralSizes sizes{header.u32(at + 24), header.u32(at + 20), header.u32(at + 42)};
    const std::size_t name_size = header.u16(at + 28);
    const std::size_t extra_size = header.u16(at + 30);
    const std::size_t comment_size = header.u16(at + 32);
    entry.external_attributes = header.u32(at + 38);
    const std::size_t record_size = CENTRAL_HEADER_SIZE + name_size + extra_size + comment_size;
    if (!within(at, record_size, directory_size)) {
        return invalid("a central directory header runs past the directory");
    }
    const std::size_t extra = at + CENTRAL_HEADER_SIZE + name_size;
    if (!apply_zip64_extra(header, extra, extra_size, sizes) || header.damaged()) {
        return invalid("a ZIP64 extra field is damaged");
    }
    entry.uncompressed_size = sizes.uncompressed;
    entry.compressed_size = sizes.compressed;
    entry.local_header = sizes.local_header;

    // A damaged extra block only costs the Unicode Path field: the stored name still stands.
    bool ignored = false;
    const auto unicode_path = find_extra(header, extra, extra_size, UNICODE_PATH_EXTRA_ID, ignored);
    entry.name = decode_entry_name(
        entry.flags, header.text(at + CENTRAL_HEADER_SIZE, name_size),
        unicode_path ? header.text(unicode_path->offset, unicode_path->size) : std::string_view{});
    return record_size;
}

// 4.3.7: the entry's local header, for where its data starts. Headers and data lie before the
// central directory.
[[nodiscard]] Result<void> read_local_header(std::FILE* file, std::uint64_t directory_offset,
                                             ZipEntry& entry) {
    std::array<unsigned char, LOCAL_HEADER_SIZE> local{};
    if (!within(entry.local_header, local.size(), directory_offset)) {
        return invalid("a local header lies outside the archive's data");
    }
    if (!platform::read_at(file, entry.local_header, local.data(), local.size())) {
        return io_error();
    }
    Fields fields(local.data(), local.size());
    if (!fields.signature(0, LOCAL_SIGNATURE)) {
        return invalid("a local header has no signature");
    }
    const std::uint64_t header_size =
        LOCAL_HEADER_SIZE + std::uint64_t{fields.u16(26)} + fields.u16(28);
    if (!within(entry.local_header, header_size, directory_offset)) {
        return invalid("a local header runs into the central directory");
    }
    entry.data_start = entry.local_header + header_size;
    if (!within(entry.data_start, entry.compressed_size, directory_offset)) {
        return invalid("an entry's data runs into the central directory");
    }
    entry.data_end = entry.data_start + entry.compressed_size;
    return {};
}

} // namespace

bool ZipEntry::encrypted() const {
    return (flags & ENCRYPTION_FLAGS) != 0;
}

[[nodiscard]] Result<ZipDirectory> read_zip_directory(std::FILE* file) {
    auto total = platform::file_size(file);
    if (!total) {
        return io_error();
    }
    auto place = find_directory(file, *total);
    if (!place) {
        return fail(place.error());
    }
    // Each entry takes at least a bare header, so a count the directory cannot hold is refused
    // before anything is allocated for it.
    if (place->entries > place->size / CENTRAL_HEADER_SIZE) {
        return invalid("the central directory is too small for its entry count");
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(place->size));
    if (!platform::read_at(file, place->offset, bytes.data(), bytes.size())) {
        return io_error();
    }
    ZipDirectory directory;
    directory.offset = place->offset;
    directory.entries.resize(static_cast<std::size_t>(place->entries));
    Fields header(bytes.data(), bytes.size());
    std::size_t at = 0;
    for (ZipEntry& entry : directory.entries) {
        auto taken = read_central_header(header, at, bytes.size(), entry);
        if (!taken) {
            return fail(taken.error());
        }
        at += *taken;
    }
    // Bytes the headers do not account for would be a directory some other reader could see.
    if (at != bytes.size()) {
        return invalid("the central directory's size differs from its headers");
    }
    for (ZipEntry& entry : directory.entries) {
        if (auto read = read_local_header(file, directory.offset, entry); !read) {
            return fail(read.error());
        }
    }
    return directory;
}

[[nodiscard]] Result<void> check_entries_apart(const ZipDirectory& directory) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    spans.reserve(directory.entries.size());
    for (const ZipEntry& entry : directory.entries) {
        spans.emplace_back(entry.local_header, entry.data_end);
    }
    std::ranges::sort(spans);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            return invalid("entries overlap");
        }
    }
    return {};
}

} // namespace tovrel::games
