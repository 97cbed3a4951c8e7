// Domain to ASCII: UTS #46 processing through ICU with the options the URL Standard sets, and the
// standard's own checks on the result.
#include "net/url.hpp"
#include "net/url_internal.hpp"

#include <memory>
#include <unicode/uidna.h>

namespace tovrel::net {
namespace url_detail {
namespace {

struct UidnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Opened once; ICU allows one UIDNA to serve any number of threads at once.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, UidnaCloser> IDNA = [] {
        UErrorCode status = U_ZERO_ERROR;
        // CheckBidi and CheckJoiners on, nontransitional processing, no STD3 rules (the option
        // left out); ICU always checks hyphens and DNS lengths, so those errors are dropped
        // below instead.
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return IDNA.get();
}

// CheckHyphens and VerifyDnsLength are false in the URL Standard.
constexpr std::uint32_t IGNORED_ERRORS =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> run_uts46_to_ascii(std::u32string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr)
        return std::nullopt;
    std::u16string source;
    source.reserve(domain.size());
    for (const char32_t c : domain) {
        if (c < 0x10000) {
            source.push_back(static_cast<char16_t>(c));
        } else {
            source.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            source.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    }
    std::u16string target(source.size() * 4 + 64, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII(
            idna, reinterpret_cast<const UChar*>(source.data()),
            static_cast<int32_t>(source.size()), reinterpret_cast<UChar*>(target.data()),
            static_cast<int32_t>(target.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            target.assign(static_cast<std::size_t>(length) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~IGNORED_ERRORS) != 0)
            return std::nullopt;
        std::string result;
        result.reserve(static_cast<std::size_t>(length));
        for (int32_t i = 0; i < length; ++i) {
            // ToASCII without errors gives ASCII only; anything else is a failure value.
            if (target[static_cast<std::size_t>(i)] >= 0x80)
                return std::nullopt;
            result.push_back(static_cast<char>(target[static_cast<std::size_t>(i)]));
        }
        return result;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> domain_to_ascii(std::u32string_view domain, bool be_strict) {
    std::optional<std::string> result;
    // 1. If beStrict is false and domain is an ASCII string, this step is equivalent to ASCII
    //    lowercasing domain (punycode labels written in ASCII are taken as they are).
    bool ascii = true;
    for (const char32_t c : domain)
        ascii = ascii && c < 0x80;
    if (!be_strict && ascii) {
        result.emplace();
        for (const char32_t c : domain)
            result->push_back(static_cast<char>(ascii_lower(c)));
    } else {
        // 1. Let result be the result of running UTS #46's ToASCII with domain_name set to
        //    domain, CheckHyphens set to false, CheckBidi set to true, CheckJoiners set to true,
        //    UseSTD3ASCIIRules set to beStrict, Transitional_Processing set to false,
        //    VerifyDnsLength set to beStrict, and IgnoreInvalidPunycode set to false.
        // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
        result = run_uts46_to_ascii(domain);
        if (!result)
            return std::nullopt;
    }
    // 3. If beStrict is false:
    if (!be_strict) {
        // 1. If result is the empty string, domain-to-ASCII validation error, return failure.
        if (result->empty())
            return std::nullopt;
        // 2. If result contains a forbidden domain code point, domain-invalid-code-point
        //    validation error, return failure.
        for (const char c : *result) {
            if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
                return std::nullopt;
        }
    }
    // 5. Return result.
    return result;
}

} // namespace url_detail

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    return url_detail::domain_to_ascii(url_detail::decode_utf8(domain), false);
}

} // namespace tovrel::net
