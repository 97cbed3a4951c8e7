// Entry names as text: the stored bytes decoded by the entry's own flag, or the UTF-8 name of an
// Info-ZIP Unicode Path field written beside a legacy one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel::games {

// Stored name bytes as text: UTF-8 (malformed bytes become U+FFFD) or code page 437.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);
[[nodiscard]] std::string decode_cp437(std::string_view bytes);

// The name of an entry from its central header: UTF-8 when general-purpose bit 11 is set;
// otherwise the UTF-8 name of an Info-ZIP Unicode Path extra field (0x7075, version 1) whose
// CRC-32 matches the stored bytes, which is what writers of legacy names mean by it; otherwise
// the stored bytes as code page 437.
[[nodiscard]] std::string decode_entry_name(std::uint16_t flags, std::string_view stored,
                                            std::string_view unicode_path_field);

} // namespace tovrel::games
