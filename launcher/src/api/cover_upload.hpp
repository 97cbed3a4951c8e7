// The cover upload's own steps: reading the image file whole and choosing its content type
// from the file name's extension alone.
#pragma once

#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::api {

inline constexpr std::string_view COVER_TYPE_REFUSED = "cover must be a png, jpg or webp image";

// The whole file, or "could not read {path}: {system text} (os error N)" with `path` as given.
[[nodiscard]] Result<std::string> read_cover_file(std::string_view path);

// The extension of the last component of `path` ("\" and "/" both separate components), from its
// last "." on: none for a name without a dot, one whose only dot is its first character, or "..".
[[nodiscard]] std::optional<std::string> file_extension(std::string_view path);

// "image/png", "image/jpeg" or "image/webp" for the Unicode-lower-cased extension; none otherwise.
[[nodiscard]] std::optional<std::string_view> cover_content_type(std::string_view path);

} // namespace tovrel::api
