// The Encoding Standard's data the decoder reads (every label with its encoding's name, the
// single-byte indexes) and its multi-byte decoders. Not part of the net library's public surface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

// The multi-byte legacy decoders (GBK, gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR);
// none for any other encoding.
[[nodiscard]] std::optional<std::string> decode_multi_byte(std::string_view bytes,
                                                           std::string_view encoding);

} // namespace tovrel::net::encoding_detail
