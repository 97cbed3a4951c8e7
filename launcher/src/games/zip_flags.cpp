// The archive's directory read for its UTF-8 flags, and a libzip source that reads the file
// with those flags cleared.
#include "games/zip_flags.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace tovrel::games {

namespace {

namespace fs = std::filesystem;

// Bit 11 of the general-purpose flags, which marks an entry's name and comment as UTF-8.
constexpr std::uint16_t UTF8_FLAG = 0x0800;
// The flag's bit within the high byte of the little-endian flags field.
constexpr unsigned char UTF8_FLAG_HIGH_BYTE_BIT = 0x08;
constexpr std::size_t END_RECORD_SIZE = 22;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 bytes before
// the end of the file.
constexpr std::size_t MAX_COMMENT = 65535;
constexpr std::size_t CENTRAL_HEADER_SIZE = 46;
// A 32-bit or 16-bit field with all bits set means that the real value is in a ZIP64 record.
// local_offset() also returns NO_32 when it finds no offset.
constexpr std::uint32_t NO_32 = 0xFFFFFFFF;
constexpr std::uint16_t NO_16 = 0xFFFF;

// Reads exactly `size` bytes or returns false. An earlier read that hit the end of the file leaves
// the stream in a failed state in which seeks and reads do nothing, so the state is cleared first.
bool read_at(std::ifstream& file, std::uint64_t offset, std::string& bytes, std::size_t size) {
    bytes.resize(size);
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    return file.gcount() == static_cast<std::streamsize>(size);
}

// The file's size, or none when it cannot be told.
std::optional<std::uint64_t> size_of(std::ifstream& file) {
    file.seekg(0, std::ios::end);
    auto end = file.tellg();
    // A file that could not be opened is caught here too, since seeking on it leaves the stream
    // failed.
    if (!file || end < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end);
}

// Reads a little-endian number by starting at its highest byte: 34 12 gives 0x12, then 0x1234. It
// does not check bounds, so the caller must know that `width` bytes exist at `at`. The cast keeps
// bytes of 0x80 and above from being sign-extended.
std::uint64_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

bool has_signature(const std::string& bytes, std::size_t at, const char* signature) {
    return at + 4 <= bytes.size() && bytes.compare(at, 4, signature, 4) == 0;
}

// Where the central directory lies and how many headers it declares, in 64 bits so that the plain
// and the ZIP64 end records give the same result.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

Result<Directory> find_directory(std::ifstream& file, std::uint64_t file_size) {
    std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, END_RECORD_SIZE + MAX_COMMENT));
    std::string tail;
    std::uint64_t tail_start = file_size - tail_size;
    if (tail_size < END_RECORD_SIZE || !read_at(file, tail_start, tail, tail_size)) {
        return fail("no end record");
    }
    std::size_t end = std::string::npos;
    // Searches backwards from the last place where a whole end record fits, so the match nearest
    // the end of the file wins. For a tail of 100 bytes the first position tried is 78 and the
    // last is 0; the decrement inside the condition lets the unsigned counter stop there.
    for (std::size_t at = tail_size - END_RECORD_SIZE + 1; at-- > 0;) {
        if (has_signature(tail, at, "PK\x05\x06")) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        return fail("no end record");
    }
    Directory directory{little(tail, end + 16, 4), little(tail, end + 12, 4),
                        little(tail, end + 10, 2)};
    // One full field is enough to send the search to the ZIP64 record, and all three values are
    // then taken from there.
    if (directory.offset != NO_32 && directory.size != NO_32 && directory.entries != NO_16) {
        return directory;
    }
    // ZIP64: the locator sits right before the end record and points at the larger record.
    std::uint64_t end_offset = tail_start + end;
    std::string locator;
    // The locator is 20 bytes long; the first test keeps the subtraction from wrapping when the
    // end record lies nearer than that to the start of the file.
    if (end_offset < 20 || !read_at(file, end_offset - 20, locator, 20) ||
        !has_signature(locator, 0, "PK\x06\x07")) {
        return fail("no ZIP64 locator");
    }
    std::string record;
    if (!read_at(file, little(locator, 8, 8), record, 56) ||
        !has_signature(record, 0, "PK\x06\x06")) {
        return fail("no ZIP64 end record");
    }
    return Directory{little(record, 48, 8), little(record, 40, 8), little(record, 32, 8)};
}

// The local header's offset, from the ZIP64 extra field when the 32-bit field is full.
std::uint64_t local_offset(const std::string& directory, std::size_t header) {
    std::uint64_t offset = little(directory, header + 42, 4);
    if (offset != NO_32) {
        return offset;
    }
    std::size_t name = little(directory, header + 28, 2);
    std::size_t extra_size = little(directory, header + 30, 2);
    std::size_t at = header + CENTRAL_HEADER_SIZE + name;
    std::size_t extra_end = at + extra_size;
    // Extra fields follow one another, each with a 2-byte id, a 2-byte size and then its data.
    // Unknown ids are stepped over by their size.
    while (at + 4 <= extra_end) {
        std::uint64_t id = little(directory, at, 2);
        std::size_t size = little(directory, at + 2, 2);
        if (id == 0x0001) {
            std::size_t field = at + 4;
            // The ZIP64 field holds only the values whose 32-bit fields are full, in order.
            if (little(directory, header + 24, 4) == NO_32) {
                field += 8;
            }
            if (little(directory, header + 20, 4) == NO_32) {
                field += 8;
            }
            // If both sizes are full too, the offset comes after 16 bytes of other values, so the
            // field must hold at least 24 bytes; with only the offset full, 8 are enough.
            return field + 8 <= at + 4 + size ? little(directory, field, 8) : NO_32;
        }
        at += 4 + size;
    }
    return NO_32;
}

// A seekable read-only libzip source over the file that clears the UTF-8 flag at given offsets.
struct ClearingSource {
    std::ifstream file;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    // File offsets of the high bytes of flags fields. They must be in ascending order, because the
    // read callback finds its first one by binary search.
    std::vector<std::uint64_t> flag_bytes;
    zip_error_t error{};
};

// libzip drives the source through this one function, passing the command and the ClearingSource
// as `user`. Failures are stored in source->error, which libzip fetches with ZIP_SOURCE_ERROR
// after a -1.
zip_int64_t clearing_callback(void* user, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    auto* source = static_cast<ClearingSource*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Reading up to the end of the file sets the stream's end and fail bits, which would make
        // the next seek fail. That is also why only bad() counts as an error below: a short read
        // is normal, and a count of 0 tells libzip the data has ended.
        source->file.clear();
        source->file.seekg(static_cast<std::streamoff>(source->position));
        source->file.read(static_cast<char*>(data), static_cast<std::streamsize>(length));
        if (source->file.bad()) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        auto count = static_cast<std::size_t>(source->file.gcount());
        auto* bytes = static_cast<unsigned char*>(data);
        auto from = std::lower_bound(source->flag_bytes.begin(), source->flag_bytes.end(),
                                     source->position);
        // Clears the bit only in bytes that this read returned. With position 100 and 50 bytes
        // read, a flag byte at 109 is changed in bytes[9], and one at 150 waits for the next read.
        // The file on disk is not modified.
        for (auto at = from; at != source->flag_bytes.end() && *at < source->position + count;
             ++at) {
            bytes[*at - source->position] &= static_cast<unsigned char>(~UTF8_FLAG_HIGH_BYTE_BIT);
        }
        source->position += count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (stat == nullptr) {
            return -1;
        }
        zip_stat_init(stat);
        stat->size = source->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        // Ends the ownership that open_with_flags_cleared() handed over with release(); `source`
        // must not be used after this.
        delete source;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // libzip works out the new position from the start, the current position or the end, and
        // refuses one outside the source. The file itself is moved only by the next read.
        zip_int64_t target = zip_source_seek_compute_offset(source->position, source->size, data,
                                                            length, &source->error);
        if (target < 0) {
            return -1;
        }
        source->position = static_cast<std::uint64_t>(target);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(source->position);
    case ZIP_SOURCE_SUPPORTS:
        // Declares the open, read, close, stat, error, free, seek and tell commands; libzip needs
        // seeking because it reads the directory at the end of an archive first.
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// Gives one utf8 value per central header, in directory order, but two flag_bytes offsets for each
// flagged entry, one in its central and one in its local header. Local headers of unflagged
// entries are not looked at.
Result<ZipFlags> read_zip_flags(const fs::path& archive) {
    std::ifstream file(archive, std::ios::binary);
    auto known_size = size_of(file);
    if (!known_size) {
        return fail("archive unreadable");
    }
    std::uint64_t file_size = *known_size;
    auto directory = find_directory(file, file_size);
    if (!directory) {
        return fail(directory.error());
    }
    if (directory->offset + directory->size > file_size) {
        return fail("directory outside the file");
    }
    std::string bytes;
    if (!read_at(file, directory->offset, bytes, static_cast<std::size_t>(directory->size))) {
        return fail("directory unreadable");
    }
    ZipFlags flags;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < directory->entries; ++i) {
        // Each header moves `at` on by at least 46 bytes, so a declared count higher than the
        // headers present fails here instead of running past the buffer.
        if (at + CENTRAL_HEADER_SIZE > bytes.size() || !has_signature(bytes, at, "PK\x01\x02")) {
            return fail("bad central header");
        }
        bool utf8 = (little(bytes, at + 8, 2) & UTF8_FLAG) != 0;
        // Name, extra field and comment follow the fixed 46 bytes, and their three lengths give
        // the start of the next header.
        std::size_t length = CENTRAL_HEADER_SIZE + little(bytes, at + 28, 2) +
                             little(bytes, at + 30, 2) + little(bytes, at + 32, 2);
        if (at + length > bytes.size()) {
            return fail("bad central header");
        }
        flags.utf8.push_back(utf8);
        if (utf8) {
            std::uint64_t local = local_offset(bytes, at);
            std::string local_signature;
            // The signature is checked because a wrong offset would make the clearing source
            // change a byte of something else, such as file data.
            if (local == NO_32 || !read_at(file, local, local_signature, 4) ||
                !has_signature(local_signature, 0, "PK\x03\x04")) {
                return fail("bad local header");
            }
            // The flags field is at byte 8 of a central header and byte 6 of a local one, and its
            // high byte comes second. With the directory at 1000, a first header whose local
            // header is at 0 gives 1009 and 7.
            flags.flag_bytes.push_back(directory->offset + at + 9);
            flags.flag_bytes.push_back(local + 7);
        }
        at += length;
    }
    // Offsets were added in pairs, central before local, so they are out of order until now. A
    // repeated offset does no harm, as clearing a bit twice changes nothing.
    std::sort(flags.flag_bytes.begin(), flags.flag_bytes.end());
    return flags;
}

// flag_bytes must be sorted, as read_zip_flags() leaves it. On failure the result is null and
// `error` holds a libzip code; on success `error` is not touched.
zip_t* open_with_flags_cleared(const fs::path& archive, std::vector<std::uint64_t> flag_bytes,
                               int& error) {
    auto source = std::make_unique<ClearingSource>();
    source->file.open(archive, std::ios::binary);
    auto known_size = size_of(source->file);
    if (!known_size) {
        error = ZIP_ER_OPEN;
        return nullptr;
    }
    source->size = *known_size;
    source->flag_bytes = std::move(flag_bytes);
    zip_error_init(&source->error);

    zip_error_t creating;
    zip_error_init(&creating);
    zip_source_t* zip_source =
        zip_source_function_create(clearing_callback, source.get(), &creating);
    // No libzip source exists to free the ClearingSource yet, so the unique_ptr still owns it and
    // deletes it on this return.
    if (zip_source == nullptr) {
        error = zip_error_code_zip(&creating);
        zip_error_fini(&creating);
        return nullptr;
    }
    source.release(); // the libzip source frees it on ZIP_SOURCE_FREE
    zip_t* opened = zip_open_from_source(zip_source, ZIP_RDONLY, &creating);
    if (opened == nullptr) {
        error = zip_error_code_zip(&creating);
        // A failed open leaves the source with the caller; freeing it sends ZIP_SOURCE_FREE, which
        // deletes the ClearingSource. After a successful open the archive owns the source, and
        // freeing it here would be a double free.
        zip_source_free(zip_source);
    }
    zip_error_fini(&creating);
    return opened;
}

} // namespace tovrel::games
