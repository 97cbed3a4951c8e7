// The text decoder of the WHATWG Encoding Standard for the charsets of server answers: labels,
// the byte order mark, U+FFFD for malformed bytes. Output is always UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::net {

// The encoding a label names (its canonical name, "UTF-8", "windows-1252", ...), after trimming
// ASCII white space and ASCII lower-casing; none when the label names no encoding.
[[nodiscard]] std::optional<std::string_view> encoding_for_label(std::string_view label);

// The standard's decode: a byte order mark picks UTF-8, UTF-16BE or UTF-16LE and is removed;
// otherwise `encoding` (a canonical name as `encoding_for_label` gives it) decodes the bytes.
// An unknown name decodes as UTF-8.
[[nodiscard]] std::string decode(std::string_view bytes, std::string_view encoding);

// Decoding without the byte order mark step, for tests of one decoder on its own.
[[nodiscard]] std::string decode_without_bom(std::string_view bytes, std::string_view encoding);

// The charset parameter of a Content-Type value, as the MIME type parser reads it (the first
// charset parameter wins; a quoted value is unquoted); none when there is none.
[[nodiscard]] std::optional<std::string> charset_of_content_type(std::string_view content_type);

// Decodes an answer body by the charset its Content-Type names, UTF-8 when it names none or a
// label that is no encoding.
[[nodiscard]] std::string decode_body(std::string_view bytes, std::string_view content_type);

} // namespace tovrel::net
