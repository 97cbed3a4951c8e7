// A libzip source over the launcher's own archive file that reads the UTF-8 flags as clear.
#include "games/zip_source.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tovrel::games {

namespace {

// The flag's bit within the high byte of the little-endian flags field.
constexpr unsigned char UTF8_FLAG_HIGH_BYTE_BIT = 0x08;

// A seekable read-only libzip source over the file that clears the UTF-8 flag at given offsets.
struct ClearingSource {
    platform::UniqueFile file;
    std::uint64_t size = 0;
    // Where the next read starts; OPEN, READ and SEEK move it.
    std::uint64_t position = 0;
    // Absolute file offsets, which must be ascending for the binary search in READ.
    std::vector<std::uint64_t> flag_bytes;
    zip_error_t error{};
};

// libzip calls this for each operation on the source, with the ClearingSource as `user`. A return
// of -1 means failure, with the reason left in source->error for ZIP_SOURCE_ERROR to fetch.
zip_int64_t clearing_callback(void* user, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    auto* source = static_cast<ClearingSource*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // A position at or past the end leaves 0, so the unsigned subtraction can't wrap; the read
        // then returns 0, which libzip takes as the end.
        const std::uint64_t left =
            source->position < source->size ? source->size - source->position : 0;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
        if (wanted > 0 && !platform::read_at(source->file.get(), source->position, data, wanted)) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        const std::size_t count = wanted;
        auto* bytes = static_cast<unsigned char*>(data);
        // Only the buffer is changed, not the file. With position 100, count 50 and offsets 40,
        // 107 and 150, the search skips 40, the loop clears the bit in bytes[7], and 150 is left
        // for the next read.
        auto from = std::ranges::lower_bound(source->flag_bytes, source->position);
        for (auto at = from; at != source->flag_bytes.end() && *at < source->position + count;
             ++at) {
            bytes[*at - source->position] &= static_cast<unsigned char>(~UTF8_FLAG_HIGH_BYTE_BIT);
        }
        source->position += count;
        return static_cast<zip_int64_t>(count);
    }
    // The file is kept, because libzip may open the source again; it goes with the state on
    // ZIP_SOURCE_FREE.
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
        delete source;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Turns libzip's offset and whence into an absolute position, and sets the error itself
        // when that falls outside the file.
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
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

zip_t* open_with_flags_cleared(platform::UniqueFile file, std::uint64_t file_size,
                               std::vector<std::uint64_t> flag_bytes, int& error) {
    auto source = std::make_unique<ClearingSource>();
    source->file = std::move(file);
    source->size = file_size;
    std::ranges::sort(flag_bytes);
    source->flag_bytes = std::move(flag_bytes);
    zip_error_init(&source->error);

    zip_error_t creating;
    zip_error_init(&creating);
    zip_source_t* zip_source =
        zip_source_function_create(clearing_callback, source.get(), &creating);
    // The unique_ptr still owns the state here, so this return frees it.
    if (zip_source == nullptr) {
        error = zip_error_code_zip(&creating);
        zip_error_fini(&creating);
        return nullptr;
    }
    (void)source.release(); // the libzip source frees it on ZIP_SOURCE_FREE
    zip_t* opened = zip_open_from_source(zip_source, ZIP_RDONLY, &creating);
    if (opened == nullptr) {
        error = zip_error_code_zip(&creating);
        // A failed open leaves the source with the caller. Freeing it sends ZIP_SOURCE_FREE, which
        // deletes the ClearingSource; after a successful open the archive owns the source instead.
        zip_source_free(zip_source);
    }
    zip_error_fini(&creating);
    return opened;
}

} // namespace tovrel::games
