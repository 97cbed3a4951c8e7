// The percent-encode sets (the launcher's path-segment set among them), percent-decoding and
// domain to ASCII as callers outside the parser use them.
#include "net/url.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using tovrel::net::domain_to_ascii;
using tovrel::net::EncodeSet;
using tovrel::net::percent_decode;
using tovrel::net::percent_encode;

// Tables of input and expected text hold percent_encode to each EncodeSet, followed by direct
// checks of percent_decode and domain_to_ascii. The three report bad input differently: encoding
// has no failure, decoding leaves broken escapes in place, and domain_to_ascii returns nullopt.
struct EncodeCase {
    EncodeSet set;
    std::string input;
    std::string expected;
};

TEST(PercentEncode, EachSetEncodesItsOwnCodePoints) {
    // path_segment also encodes "%" and "/", so a name that looks like an escape stays literal:
    // "%2e" becomes "%252e", while the path set leaves "%" alone. Characters outside ASCII are
    // encoded per UTF-8 byte, hence two escapes for U+00E9. The control-character row passes its
    // length because a NUL would otherwise end the string.
    const EncodeCase cases[] = {
        // One path segment of a user's name, taken literally.
        {EncodeSet::path_segment, "ann marie/2", "ann%20marie%2F2"},
        {EncodeSet::path_segment, "100%", "100%25"},
        {EncodeSet::path_segment, "\u00E9", "%C3%A9"},
        {EncodeSet::path_segment, "%2e", "%252e"},
        {EncodeSet::path_segment, "a\\b", "a%5Cb"},
        {EncodeSet::path_segment, "x?y#z\"<>", "x%3Fy%23z%22%3C%3E"},
        {EncodeSet::path_segment, "^`{}", "%5E%60%7B%7D"},
        {EncodeSet::path_segment, std::string("\x00\x1F\x7F", 3), "%00%1F%7F"},
        {EncodeSet::path_segment, "a.b-c_d~!$&'()*+,;=:@|[]", "a.b-c_d~!$&'()*+,;=:@|[]"},
        // The standard's sets.
        {EncodeSet::path, "a/b%c d", "a/b%c%20d"},
        {EncodeSet::userinfo, "a:b@c/d;e=f|g", "a%3Ab%40c%2Fd%3Be%3Df%7Cg"},
        {EncodeSet::component, "a+b&c$d,e", "a%2Bb%26c%24d%2Ce"},
        {EncodeSet::application_x_www_form_urlencoded, "~!'()*", "%7E%21%27%28%29*"},
        {EncodeSet::query, "a'b c#d", "a'b%20c%23d"},
        {EncodeSet::special_query, "a'b", "a%27b"},
        {EncodeSet::fragment, "a`b#c", "a%60b#c"},
        {EncodeSet::c0_control, "a b~\x7F", "a b~%7F"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(percent_encode(test.input, test.set), test.expected) << test.input;
    }
}

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    // "%41" and "%4a" decode to "AJ"; "%zz" and the cut-off "%4" are copied unchanged.
    EXPECT_EQ(percent_decode("%41%4a%zz%4"), "AJ%zz%4");
    EXPECT_EQ(percent_decode("100%25"), "100%");
    EXPECT_EQ(percent_decode("%C3%A9%"), "\u00E9%");
    // The round trip holds because path_segment encodes the "%" itself.
    EXPECT_EQ(percent_decode(percent_encode("ann marie/2%", EncodeSet::path_segment)),
              "ann marie/2%");
}

TEST(DomainToAscii, LowercasesMapsAndRefuses) {
    EXPECT_EQ(domain_to_ascii("EXAMPLE.com"), "example.com");
    EXPECT_EQ(domain_to_ascii("B\u00FCcher.de"), "xn--bcher-kva.de");
    EXPECT_EQ(domain_to_ascii("\uFF21.com"), "a.com"); // fullwidth A
    // An empty domain is a failure, not an empty result.
    EXPECT_EQ(domain_to_ascii(""), std::nullopt);
    EXPECT_EQ(domain_to_ascii("exa%mple.com"), std::nullopt);
    EXPECT_EQ(domain_to_ascii("\u200D.example"), std::nullopt); // a joiner alone
    EXPECT_EQ(domain_to_ascii("\xFF.com"), std::nullopt);       // not UTF-8: U+FFFD
}

} // namespace
