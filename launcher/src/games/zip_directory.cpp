// The bounds-checked reader of a ZIP archive's central directory (APPNOTE 6.3, sections 4.3 and
// 4.5). Every range is checked as `size > total || offset > total - size`, so no sum of values
// read from the archive can wrap.
#include "games/zip_directory.hpp"

#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace tovrel::games {

namespace {

constexpr std::uint16_t UTF8_FLAG = 0x0800;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 65535;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
constexpr std::size_t CENTRAL_HEADER_SIZE = 46;
constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint32_t FULL_32 = 0xFFFFFFFF;
constexpr std::uint16_t FULL_16 = 0xFFFF;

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
    std::uint16_t u16(std::size_t offset) { return static_cast<std::uint16_t>(at(offset, 2)); }
    std::uint32_t u32(std::size_t offset) { return static_cast<std::uint32_t>(at(offset, 4)); }
    std::uint64_t u64(std::size_t offset) { return at(offset, 8); }

    bool signature(std::size_t offset, std::uint32_t expected) { return u32(offset) == expected; }
    [[nodiscard]] bool damaged() const { return damaged_; }

  private:
    const unsigned char* bytes_;
    std::size_t size_;
    bool damaged_ = false;
};

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;

struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t end = 0; // where the end records start: the directory must lie before it
};

// Where the last end record signature stands in the tail: an earlier one may lie in the data
// of the last entry.
std::optional<std::size_t> last_end_record(Fields& tail, std::size_t tail_size) {
    for (std::size_t at = tail_size - END_RECORD_SIZE + 1; at > 0; --at) {
        if (tail.signature(at - 1, END_SIGNATURE)) {
            return at - 1;
        }
    }
    return std::nullopt;
}

// 4.3.16 and 4.3.14-15: the end of central directory record, searched backwards over the
// longest comment it may have, and its ZIP64 form when a field is full.
[[nodiscard]] Result<DirectoryPlace> find_directory(std::FILE* file, std::uint64_t total) {
    const auto tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(total, END_RECORD_SIZE + MAX_COMMENT));
    if (tail_size < END_RECORD_SIZE) {
        return fail("no end of central directory record");
    }
    std::vector<unsigned char> tail(tail_size);
    const std::uint64_t tail_start = total - tail_size;
    if (!platform::read_at(file, tail_start, tail.data(), tail.size())) {
        return fail("the end of central directory record cannot be read");
    }
    Fields fields(tail.data(), tail.size());
    auto found = last_end_record(fields, tail_size);
    if (!found) {
        return fail("no end of central directory record");
    }
    const std::size_t end = *found;
    DirectoryPlace place{fields.u32(end + 16), fields.u32(end + 12), fields.u16(end + 10),
                         tail_start + end};
    if (place.offset != FULL_32 && place.size != FULL_32 && place.entries != FULL_16) {
        return place;
    }
    // The ZIP64 locator sits right before the end record and points at the larger record.
    const std::uint64_t end_offset = tail_start + end;
    std::array<unsigned char, ZIP64_LOCATOR_SIZE> locator{};
    if (end_offset < ZIP64_LOCATOR_SIZE ||
        !platform::read_at(file, end_offset - ZIP64_LOCATOR_SIZE, locator.data(), locator.size())) {
        return fail("no ZIP64 end of central directory locator");
    }
    Fields locator_fields(locator.data(), locator.size());
    if (!locator_fields.signature(0, ZIP64_LOCATOR_SIGNATURE)) {
        return fail("no ZIP64 end of central directory locator");
    }
    const std::uint64_t record_offset = locator_fields.u64(8);
    std::array<unsigned char, ZIP64_END_RECORD_SIZE> record{};
    if (!within(record_offset, record.size(), end_offset - ZIP64_LOCATOR_SIZE) ||
        !platform::read_at(file, record_offset, record.data(), record.size())) {
        return fail("the ZIP64 end of central directory record lies outside the file");
    }
    Fields record_fields(record.data(), record.size());
    if (!record_fields.signature(0, ZIP64_END_SIGNATURE)) {
        return fail("no ZIP64 end of central directory record");
    }
    return DirectoryPlace{record_fields.u64(48), record_fields.u64(40), record_fields.u64(32),
                          record_offset};
}

struct CentralSizes {
    std::uint64_t uncompressed = 0;
    std::uint64_t compressed = 0;
    std::uint64_t local_header = 0;
};

// 4.5.3: the ZIP64 extended information field holds, in this order, only those values whose
// 32-bit fields are full. Every extra field is read inside the extra block of its own header.
bool apply_zip64_extra(Fields& header, std::size_t extra_start, std::size_t extra_size,
                       CentralSizes& sizes) {
    const bool need_uncompressed = sizes.uncompressed == FULL_32;
    const bool need_compressed = sizes.compressed == FULL_32;
    const bool need_offset = sizes.local_header == FULL_32;
    if (!need_uncompressed && !need_compressed && !need_offset) {
        return true;
    }
    std::size_t at = 0;
    while (extra_size - at >= 4) {
        const std::uint16_t id = header.u16(extra_start + at);
        const std::size_t size = header.u16(extra_start + at + 2);
        at += 4;
        if (size > extra_size - at) {
            return false; // a field longer than the block it sits in
        }
        if (id == ZIP64_EXTRA_ID) {
            std::size_t field = 0;
            auto take = [&](std::uint64_t& value) {
                if (size - field < 8) {
                    return false;
                }
                value = header.u64(extra_start + at + field);
                field += 8;
                return true;
            };
            return (!need_uncompressed || take(sizes.uncompressed)) &&
                   (!need_compressed || take(sizes.compressed)) &&
                   (!need_offset || take(sizes.local_header));
        }
        at += size;
    }
    // No ZIP64 field: the full values stand as they are, as other readers take them.
    return true;
}

} // namespace

[[nodiscard]] Result<ZipDirectory> read_zip_directory(std::FILE* file) {
    auto total = platform::file_size(file);
    if (!total) {
        return fail("the archive's size cannot be told");
    }
    auto place = find_directory(file, *total);
    if (!place) {
        return fail(place.error());
    }
    if (!within(place->offset, place->size, place->end)) {
        return fail("the central directory lies outside the archive");
    }
    // Each entry takes at least a bare header, so a count the directory cannot hold is refused
    // before anything is allocated for it.
    if (place->entries > place->size / CENTRAL_HEADER_SIZE) {
        return fail("the central directory is too small for its entry count");
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(place->size));
    if (!platform::read_at(file, place->offset, bytes.data(), bytes.size())) {
        return fail("the central directory cannot be read");
    }
    ZipDirectory directory;
    directory.offset = place->offset;
    directory.entries.reserve(static_cast<std::size_t>(place->entries));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < place->entries; ++i) {
        if (!within(at, CENTRAL_HEADER_SIZE, bytes.size())) {
            return fail("a central directory header is cut short");
        }
        Fields header(bytes.data(), bytes.size());
        if (!header.signature(at, CENTRAL_SIGNATURE)) {
            return fail("a central directory header has no signature");
        }
        const std::uint16_t flags = header.u16(at + 8);
        CentralSizes sizes{header.u32(at + 24), header.u32(at + 20), header.u32(at + 42)};
        const std::size_t name_size = header.u16(at + 28);
        const std::size_t extra_size = header.u16(at + 30);
        const std::size_t comment_size = header.u16(at + 32);
        const std::size_t record_size = CENTRAL_HEADER_SIZE + name_size + extra_size + comment_size;
        if (!within(at, record_size, bytes.size())) {
            return fail("a central directory header runs past the directory");
        }
        if (!apply_zip64_extra(header, at + CENTRAL_HEADER_SIZE + name_size, extra_size, sizes) ||
            header.damaged()) {
            return fail("a ZIP64 extra field is damaged");
        }
        directory.entries.push_back(ZipDirectoryEntry{.utf8 = (flags & UTF8_FLAG) != 0,
                                                      .uncompressed_size = sizes.uncompressed,
                                                      .compressed_size = sizes.compressed,
                                                      .local_header = sizes.local_header,
                                                      .data_end = 0,
                                                      .central_flags = place->offset + at + 9});
        at += record_size;
    }

    // 4.3.7: each local header, for where its entry's data starts. Headers and data come before
    // the central directory.
    for (ZipDirectoryEntry& entry : directory.entries) {
        std::array<unsigned char, LOCAL_HEADER_SIZE> local{};
        if (!within(entry.local_header, local.size(), directory.offset) ||
            !platform::read_at(file, entry.local_header, local.data(), local.size())) {
            return fail("a local header lies outside the archive's data");
        }
        Fields fields(local.data(), local.size());
        if (!fields.signature(0, LOCAL_SIGNATURE)) {
            return fail("a local header has no signature");
        }
        const std::uint64_t header_size =
            LOCAL_HEADER_SIZE + std::uint64_t{fields.u16(26)} + fields.u16(28);
        if (!within(entry.local_header, header_size, directory.offset)) {
            return fail("a local header runs into the central directory");
        }
        const std::uint64_t data_start = entry.local_header + header_size;
        if (!within(data_start, entry.compressed_size, directory.offset)) {
            return fail("an entry's data runs into the central directory");
        }
        entry.data_end = data_start + entry.compressed_size;
    }
    return directory;
}

[[nodiscard]] Result<void> check_entries_apart(const ZipDirectory& directory) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    spans.reserve(directory.entries.size());
    for (const ZipDirectoryEntry& entry : directory.entries) {
        spans.emplace_back(entry.local_header, entry.data_end);
    }
    std::ranges::sort(spans);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            return fail("entries overlap");
        }
    }
    return {};
}

} // namespace tovrel::games
