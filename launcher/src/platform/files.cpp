// What files.hpp does the same on every system, over each system's own calls.
#include "platform/files.hpp"

namespace tovrel::platform {

UniqueFile open_file(const std::filesystem::path& path, const char* mode) {
    std::error_code ignored;
    return open_file(path, mode, ignored);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)close();
        native_ = other.native_;
        other.native_ = NONE;
    }
    return *this;
}

File::~File() {
    (void)close();
}

} // namespace tovrel::platform
