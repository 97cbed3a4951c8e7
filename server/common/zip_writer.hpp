// Writing a ZIP archive with libzip: entries from files or from memory, with Unix permissions.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <zip.h>

namespace tovrel::server {

// An archive being written; nothing reaches the file until `finish` succeeds.
class ZipWriter {
  public:
    // Returns an empty text on success, else libzip's reason.
    std::string open(const std::filesystem::path& path);
    // `name` uses "/" between components; `mode` holds the permission bits (such as 0755).
    std::string add_file(const std::string& name, const std::filesystem::path& source,
                         unsigned mode);
    std::string add_bytes(const std::string& name, std::string bytes, unsigned mode);
    std::string finish();

  private:
    std::string set_mode(zip_int64_t index, unsigned mode);
    struct Discard {
        void operator()(zip_t* archive) const { zip_discard(archive); }
    };
    std::unique_ptr<zip_t, Discard> archive_;
    // libzip reads buffers at `finish`, so they live until then.
    std::deque<std::string> buffers_;
};

} // namespace tovrel::server
