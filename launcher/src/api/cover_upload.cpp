// Reading a cover image and telling its content type by the file name.
#include "api/cover_upload.hpp"

#include "platform/files.hpp"
#include "platform/system_text.hpp"

#include <array>
#include <fmt/format.h>
#include <new>
#include <system_error>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tovrel::api {
namespace {

// An image file is read whole and its content type picked from its name, with the contents never
// examined. The reading and naming steps are independent, so the caller decides their order.
// Failures while reading, from the system or from memory running out, end in one message form
// built here, with the path as the caller gave it.
std::string read_failure(std::string_view path, std::string_view reason) {
    return fmt::format("could not read {}: {}", path, reason);
}

std::string os_failure(std::string_view path, const std::error_code& error) {
    return read_failure(path, platform::os_error_text(error));
}

std::string lower_case(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language settings.
    unicode.toLower(icu::Locale::getRoot());
    std::string lowered;
    unicode.toUTF8String(lowered);
    return lowered;
}

} // namespace

[[nodiscard]] Result<std::string> read_cover_file(std::string_view path) {
    // A name with a NUL is refused by the platform, which would otherwise open some other file
    // than the one the page named.
    auto file = platform::File::open_for_reading(platform::utf8_path(path));
    if (!file) {
        return fail(os_failure(path, file.error()));
    }
    // A file too large for memory becomes an ordinary failure of this one command instead of an
    // exception leaving it.
    try {
        std::string bytes;
        std::array<char, std::size_t{64} * 1024> buffer{};
        while (true) {
            auto got = file->read(buffer.data(), buffer.size());
            if (!got) {
                return fail(os_failure(path, got.error()));
            }
            // Zero bytes marks the end; a short read does not. With full reads, 150000 bytes
            // arrive as 65536, 65536 and 18928, then 0.
            if (*got == 0) {
                break;
            }
            bytes.append(buffer.data(), *got);
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        return fail(read_failure(path, "out of memory"));
    } catch (const std::length_error&) {
        return fail(read_failure(path, "out of memory"));
    }
}

// "a/b.tar.gz" gives "gz" and "covers.v2/art" gives none, since dots in directories do not count.
// "art." gives an empty extension, which is not the same as none.
std::optional<std::string> file_extension(std::string_view path) {
    auto separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // Without this check the second dot would count as a separator and yield an empty extension.
    if (name == "..") {
        return std::nullopt;
    }
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return std::string(name.substr(dot + 1));
}

// "Art.JPEG" gives "image/jpeg". The returned views point at string literals, so they stay valid
// after the lowered text is gone.
std::optional<std::string_view> cover_content_type(std::string_view path) {
    auto extension = file_extension(path);
    if (!extension) {
        return std::nullopt;
    }
    std::string lowered = lower_case(*extension);
    if (lowered == "png") {
        return "image/png";
    }
    if (lowered == "jpg" || lowered == "jpeg") {
        return "image/jpeg";
    }
    if (lowered == "webp") {
        return "image/webp";
    }
    return std::nullopt;
}

} // namespace tovrel::api
