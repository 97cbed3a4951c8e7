// Z85 against the reference vectors and the form of the per-run invoke key.
#include "shell/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tovrel::shell {
namespace {

// Checks z85_encode on fixed vectors and fresh_invoke_key by form, as its value is random. Four
// bytes become five characters: 0xFFFFFFFF gives "%nSc0", whose first digit is 82, "%".
TEST(Z85, EncodesTheReferenceVectors) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
        {{0x00, 0x00, 0x00, 0x00}, "00000"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(z85_encode(c.bytes), std::optional<std::string>(c.text)) << c.text;
    }
    // Five bytes are not a multiple of four; the encoder refuses them and does not pad.
    const std::array<unsigned char, 5> uneven{};
    EXPECT_FALSE(z85_encode(uneven).has_value());
}

TEST(Z85, AnInvokeKeyIsTwentyCharactersFreshEachTime) {
    const auto first = fresh_invoke_key();
    const auto second = fresh_invoke_key();
    ASSERT_TRUE(first && second);
    // Twenty characters stand for 16 bytes, at five characters per four bytes.
    EXPECT_EQ(first->size(), 20U);
    EXPECT_NE(*first, *second);
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    EXPECT_EQ(first->find_first_not_of(alphabet), std::string::npos);
}

} // namespace
} // namespace tovrel::shell
