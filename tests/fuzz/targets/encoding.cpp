// The text decoder on any label and any bytes. Decoding yields scalar values, so the output is
// always UTF-8, and valid UTF-8 decoded as UTF-8 comes out unchanged.
#include "net/encoding.hpp"
#include "fuzz_support.hpp"

#include <string>

// Input: a label (also read as a Content-Type value) on the first line, the bytes after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrel::fuzz::FuzzInput input(data, size);
    const std::string_view label = input.line();
    const std::string_view bytes = input.rest();

    const auto encoding = tovrel::net::encoding_for_label(label);
    // An unknown name decodes as UTF-8, so the label itself is a name to try as well.
    const std::string_view name = encoding ? *encoding : label;
    tovrel::fuzz::require_utf8("decode gave malformed UTF-8", tovrel::net::decode(bytes, name));
    const std::string without_bom = tovrel::net::decode_without_bom(bytes, name);
    tovrel::fuzz::require_utf8("decode without BOM gave malformed UTF-8", without_bom);
    if (encoding && *encoding == "UTF-8" && tovrel::utf8_lossy(bytes) == bytes &&
        without_bom != bytes) {
        tovrel::fuzz::fail_check("valid UTF-8 changed when decoded as UTF-8", bytes, without_bom);
    }

    if (const auto charset = tovrel::net::charset_of_content_type(label)) {
        (void)tovrel::net::encoding_for_label(*charset);
    }
    tovrel::fuzz::require_utf8("decode_body gave malformed UTF-8",
                               tovrel::net::decode_body(bytes, label));
    return 0;
}
