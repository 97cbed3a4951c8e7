// ZIP writing over libzip, marking each entry as made on Unix so its permission bits survive.
#include "common/zip_writer.hpp"

#include "platform/files.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

namespace tovrel::server {

// Builds a ZIP archive through libzip and reports each failure as text, an empty text meaning
// success. A successful `open` hands the archive to `archive_`, which the other methods work on,
// so it comes first. Both ways of adding make a data source, attach it to a named entry and then
// set that entry's mode. libzip reads the sources when `finish` closes the archive, so a file
// given to `add_file` must stay in place until then.
std::string ZipWriter::open(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive =
        zip_open(platform::library_path(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        std::string text =
            fmt::format("cannot create {}: {}", path.string(), zip_error_strerror(&reason));
        zip_error_fini(&reason);
        return text;
    }
    archive_.reset(archive);
    return {};
}

std::string ZipWriter::set_mode(zip_int64_t index, unsigned mode) {
    // The Unix mode fills the upper 16 bits: 0755 with the regular-file type is 0x81ED, stored as
    // 0x81ED0000.
    const zip_uint32_t attributes = (S_IFREG | (mode & 0777)) << 16;
    if (zip_file_set_external_attributes(archive_.get(), static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, attributes) != 0) {
        return zip_strerror(archive_.get());
    }
    return {};
}

std::string ZipWriter::add_file(const std::string& name, const std::filesystem::path& source,
                                unsigned mode) {
    zip_source_t* data =
        zip_source_file(archive_.get(), platform::library_path(source).c_str(), 0, -1);
    if (data == nullptr) {
        return fmt::format("cannot read {}: {}", source.string(), zip_strerror(archive_.get()));
    }
    zip_int64_t index = zip_file_add(archive_.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds.
        zip_source_free(data);
        return fmt::format("cannot add {}: {}", name, zip_strerror(archive_.get()));
    }
    return set_mode(index, mode);
}

std::string ZipWriter::add_bytes(const std::string& name, std::string bytes, unsigned mode) {
    // A deque does not move its elements when it grows at the end, so pointers libzip already
    // holds stay valid.
    const std::string& kept = buffers_.emplace_back(std::move(bytes));
    zip_source_t* data = zip_source_buffer(archive_.get(), kept.data(), kept.size(), 0);
    if (data == nullptr) {
        return zip_strerror(archive_.get());
    }
    zip_int64_t index = zip_file_add(archive_.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        return fmt::format("cannot add {}: {}", name, zip_strerror(archive_.get()));
    }
    return set_mode(index, mode);
}

std::string ZipWriter::finish() {
    // A failed zip_close leaves the archive open, so its error can be read and `archive_` still
    // owns it.
    if (zip_close(archive_.get()) != 0) {
        return fmt::format("cannot write the archive: {}", zip_strerror(archive_.get()));
    }
    archive_.release(); // zip_close freed it
    buffers_.clear();
    return {};
}

} // namespace tovrel::server
