// The URL parser on any input, against an optional base: what parses must serialise to a URL
// that parses again to the same serialisation (the URL Standard makes parse-then-serialise
// idempotent), and percent-decoding undoes percent-encoding with every set that holds "%".
#include "net/url.hpp"
#include "fuzz_support.hpp"

#include <optional>
#include <string>

namespace {

using tovrel::fuzz::fail_check;
using tovrel::net::EncodeSet;
using tovrel::net::Url;

void check_round_trip(const Url& url) {
    const std::string href = url.serialize();
    const auto again = tovrel::net::parse_url(href);
    if (!again) {
        fail_check("the serialisation does not parse", href, again.error());
    }
    if (again->serialize() != href) {
        fail_check("parsing the serialisation changes it", href, again->serialize());
    }
    (void)url.serialize(true);
    (void)url.serialize_path();
    (void)url.origin();
}

void check_percent_round_trip(std::string_view bytes) {
    for (const EncodeSet set : {EncodeSet::component, EncodeSet::application_x_www_form_urlencoded,
                                EncodeSet::path_segment}) {
        const std::string encoded = tovrel::net::percent_encode(bytes, set);
        if (tovrel::net::percent_decode(encoded) != bytes) {
            fail_check("percent-decoding does not undo percent-encoding", bytes, encoded);
        }
    }
}

} // namespace

// Input: the base URL on the first line (an empty line for none), the URL after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrel::fuzz::FuzzInput input(data, size);
    const std::string_view base_text = input.line();
    const std::string_view text = input.rest();

    std::optional<Url> base;
    if (!base_text.empty()) {
        if (auto parsed = tovrel::net::parse_url(base_text)) {
            check_round_trip(*parsed);
            base = std::move(*parsed);
        }
    }
    if (auto url = tovrel::net::parse_url(text, base ? &*base : nullptr)) {
        check_round_trip(*url);
    }
    (void)tovrel::net::domain_to_ascii(text);
    check_percent_round_trip(text);
    return 0;
}
