// The bounded JSON text reader: what it reads, the nesting bound (strings do not nest), and the
// memory a hugely nested text costs before it is refused.
#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include "peak_memory.hpp"
#endif

namespace tovrel {
namespace {

// `levels` arrays or objects inside each other, the kind of each level taken in turn from
// `kinds`, from the outside in: 'a' an array, 'o' an object whose one member is "k". The innermost
// holds `core`, or nothing.
std::string nested(std::size_t levels, std::string_view kinds, std::string_view core = "") {
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < levels; ++i) {
        const bool array = kinds[i % kinds.size()] == 'a';
        open += array ? "[" : "{";
        if (!array && (i + 1 < levels || !core.empty())) {
            open += R"("k":)";
        }
        close.insert(0, array ? "]" : "}");
    }
    return open + std::string(core) + close;
}

TEST(JsonText, ReadsOneValueWithWhiteSpaceAroundIt) {
    struct Case {
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {" \t\r\n[1,\"a\"] \n", true},
        {"0", true},
        {"", false},
        {" ", false},
        {"[1] [2]", false},
        {"[1] x", false},
        {"\f[1]", false},
        {"\xEF\xBB\xBF[1]", false},
        {std::string("[1]\0", 4), false},
        {std::string("\"a\0\"", 4), false},
        {"[1,]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_json_text(c.text).has_value(), c.read) << c.text;
    }
}

TEST(JsonText, ReadsNestingUpToTheBoundAndRefusesOneLevelMore) {
    // Arrays, objects and mixes of the two; an empty innermost container counts as a level as
    // much as a full one.
    for (const std::string_view kinds : {"a", "o", "ao", "oa", "aao"}) {
        for (const std::string_view core : {"", "1", R"("x")"}) {
            const std::string deepest = nested(MAX_JSON_DEPTH, kinds, core);
            const auto read = parse_json_text(deepest);
            ASSERT_TRUE(read) << kinds << " " << core;
            EXPECT_EQ(write_json(*read), deepest);
            EXPECT_FALSE(parse_json_text(nested(MAX_JSON_DEPTH + 1, kinds, core)))
                << kinds << " " << core;
        }
    }
    // The depth is the deepest branch's, not the count of containers: many shallow siblings read.
    std::string siblings = "[";
    for (int i = 0; i < 1000; ++i) {
        siblings += nested(MAX_JSON_DEPTH - 1, "ao") + ",";
    }
    siblings += "0]";
    EXPECT_TRUE(parse_json_text(siblings));
    EXPECT_FALSE(parse_json_text("[" + siblings + "]"));
    // A member that a later one of the same key replaces still counts.
    EXPECT_FALSE(parse_json_text(R"({"k":)" + nested(MAX_JSON_DEPTH, "a") + R"(,"k":1})"));
}

TEST(JsonText, BracketsInsideStringsDoNotNest) {
    const std::string brackets = R"([[[[{{{{]]}})";
    struct Case {
        std::string string; // a JSON string, quotes and escapes included
        std::string value;  // what it reads as
    };
    const Case cases[] = {
        {"\"" + brackets + "\"", brackets},
        // An escaped quote does not end the string; the brackets after it are still inside.
        {R"("\")" + brackets + "\"", "\"" + brackets},
        // An escaped backslash does not escape the quote after it.
        {R"("\\")", "\\"},
        {R"("\\\")" + brackets + "\"", "\\\"" + brackets},
        {R"("\u005b\/")", "[/"},
    };
    for (const auto& c : cases) {
        const auto read = parse_json_text(nested(MAX_JSON_DEPTH, "ao", c.string));
        ASSERT_TRUE(read) << c.string;
        const Json* innermost = &*read;
        while (innermost->is_structured()) {
            innermost = innermost->is_array() ? &innermost->back() : &innermost->at("k");
        }
        EXPECT_EQ(*innermost, Json(c.value)) << c.string;
    }
    // After a string that ends in an escaped backslash, a bracket is nesting again.
    EXPECT_FALSE(parse_json_text(nested(MAX_JSON_DEPTH, "a", R"("\\",[])")));
    EXPECT_FALSE(parse_json_text(nested(MAX_JSON_DEPTH, "ao", R"("\\\"]",[])")));
}

// The size of the huge texts: an answer a hostile server can send in one go.
constexpr std::size_t HUGE_TEXT = 64 * 1024 * 1024;

std::string repeated(std::string_view piece) {
    std::string text;
    text.reserve(HUGE_TEXT + piece.size());
    while (text.size() < HUGE_TEXT) {
        text += piece;
    }
    return text;
}

TEST(JsonText, RefusesHugeNesting) {
    for (const std::string_view piece : {"[", R"({"a":)", R"([{"a":[1,)"}) {
        EXPECT_FALSE(parse_json_text(repeated(piece))) << piece;
    }
}

#if !defined(_WIN32)
// What refusing a huge nesting may add to the process's peak resident memory, the text itself
// already being in memory. A reader that builds its stack for every level before refusing takes
// about 750 MB for the 64 MiB of brackets.
constexpr long MAX_GROWTH_KIB = 4 * 1024;

TEST(JsonText, RefusingHugeNestingTakesNoMemoryBeyondTheText) {
    for (const std::string_view piece : {"[", R"({"a":)"}) {
        const std::string text = repeated(piece);
        const auto refusal =
            testing::peak_growth_in_child([&] { return !parse_json_text(text).has_value(); });
        EXPECT_TRUE(refusal.result) << piece;
        ASSERT_GE(refusal.growth_kib, 0) << piece;
        EXPECT_LT(refusal.growth_kib, MAX_GROWTH_KIB) << piece;
    }
}
#endif

} // namespace
} // namespace tovrel
