// The Encoding Standard's data the decoder reads: every label with its encoding's name, and the
// single-byte indexes. Not part of the net library's public surface.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tovrel::net::encoding_detail {

struct LabelEntry {
    std::string_view label;
    std::string_view encoding;
};

// Code points of the bytes 0x80 to 0xFF; 0 where the index has no entry for the pointer.
struct SingleByteIndex {
    std::string_view encoding;
    std::array<std::uint16_t, 128> code_points;
};

[[nodiscard]] const std::vector<LabelEntry>& label_table();
[[nodiscard]] const std::vector<SingleByteIndex>& single_byte_indexes();

} // namespace tovrel::net::encoding_detail
