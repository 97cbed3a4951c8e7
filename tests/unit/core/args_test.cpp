// The argument reader: the four types, their refusals and the frame's failure texts.
#include "core/args.hpp"

#include <gtest/gtest.h>

namespace tovrel {
namespace {

// Checks how command arguments are read from JSON: which values each reader method accepts and the
// exact text of its refusals. Each test parses a small literal, wraps it in a reader together with
// a command name, and compares the value or the error. The command and key names appear in the
// messages, so the expected texts depend on the names passed in. The last tests cover arguments
// that are not an object, and several typed reads made in one call.
Json parse(const char* text) {
    return Json::parse(text);
}

// An empty `value` means the read must be refused with exactly `failure`; when `value` is set,
// `failure` is not looked at.
struct IntegerCase {
    const char* args;
    std::optional<std::int64_t> value;
    const char* failure;
};

TEST(ArgReader, IntegersAreWholeNumbersInTheSignedRange) {
    // The first two rows are the ends of the signed 64-bit range, and 9223372036854775808 is one
    // past the top: still an integer, so the message says invalid value and not invalid type. 12.0
    // and 1e3 are whole in value but are refused as floating point, the latter shown as `1000.0`.
    const IntegerCase cases[] = {
        {R"({"gameId": 9223372036854775807})", INT64_MAX, ""},
        {R"({"gameId": -9223372036854775808})", INT64_MIN, ""},
        {R"({"gameId": -1})", -1, ""},
        {R"({"gameId": 12.0})", std::nullopt,
         "invalid args `gameId` for command `set_price`: invalid type: floating point `12.0`, "
         "expected i64"},
        {R"({"gameId": 1e3})", std::nullopt,
         "invalid args `gameId` for command `set_price`: invalid type: floating point `1000.0`, "
         "expected i64"},
        {R"({"gameId": "12"})", std::nullopt,
         "invalid args `gameId` for command `set_price`: invalid type: string \"12\", expected "
         "i64"},
        {R"({"gameId": 9223372036854775808})", std::nullopt,
         "invalid args `gameId` for command `set_price`: invalid value: integer "
         "`9223372036854775808`, expected i64"},
        {R"({"gameId": null})", std::nullopt,
         "invalid args `gameId` for command `set_price`: invalid type: null, expected i64"},
        {R"({})", std::nullopt,
         "invalid args `gameId` for command `set_price`: command set_price missing required key "
         "gameId"},
    };
    for (const auto& c : cases) {
        CallArgs args = parse(c.args);
        auto value = ArgReader("set_price", args).integer("gameId");
        if (c.value) {
            // ASSERT leaves the whole test, so the error is not dereferenced as a value, but the
            // rows after a failing one do not run.
            ASSERT_TRUE(value) << c.args << ": " << value.error();
            EXPECT_EQ(*value, *c.value) << c.args;
        } else {
            ASSERT_FALSE(value) << c.args;
            EXPECT_EQ(value.error(), c.failure) << c.args;
        }
    }
}

TEST(ArgReader, TextsAreTakenUnchanged) {
    CallArgs args = parse(R"({"server": "", "token": " a b ", "n": 5, "list": ["x", 1]})");
    ArgReader reader("login", args);
    // An empty string is a present value and must not be confused with a missing key, which is
    // refused further down.
    EXPECT_EQ(reader.text("server").value(), "");
    EXPECT_EQ(reader.text("token").value(), " a b ");
    EXPECT_EQ(reader.text("n").error(),
              "invalid args `n` for command `login`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(reader.text("password").error(),
              "invalid args `password` for command `login`: command login missing required key "
              "password");
    // The message describes the offending element, the integer 1, and not the list; one bad
    // element refuses the whole list.
    EXPECT_EQ(reader.text_list("list").error(),
              "invalid args `list` for command `login`: invalid type: integer `1`, expected a "
              "string");
    // A lone string is not taken as a list of one.
    EXPECT_EQ(reader.text_list("server").error(),
              "invalid args `server` for command `login`: invalid type: string \"\", expected a "
              "sequence");
}

TEST(ArgReader, OptionalTextIsNullMissingOrAString) {
    for (const char* text : {R"({"launch": null})", R"({})"}) {
        CallArgs args = parse(text);
        auto launch = ArgReader("play_game", args).optional_text("launch");
        ASSERT_TRUE(launch) << text;
        // There are two layers here: the outer result says that the read succeeded, the inner
        // optional that there was no text.
        EXPECT_FALSE(launch->has_value()) << text;
    }
    CallArgs given = parse(R"({"launch": "bin/run"})");
    EXPECT_EQ(ArgReader("play_game", given).optional_text("launch").value(), "bin/run");
    CallArgs number = parse(R"({"launch": 5})");
    // Being optional covers null and a missing key; a value of another type is still refused.
    EXPECT_EQ(ArgReader("play_game", number).optional_text("launch").error(),
              "invalid args `launch` for command `play_game`: invalid type: integer `5`, expected "
              "a string");
}

TEST(ArgReader, ArgumentsThatAreNotAnObject) {
    // An array has no keys, so a required text is reported as missing even though the array holds
    // a string, and an optional one reads as absent.
    CallArgs array = parse(R"(["x"])");
    ArgReader reader("login", array);
    EXPECT_EQ(reader.text("server").error(),
              "invalid args `server` for command `login`: command login missing required key "
              "server");
    EXPECT_FALSE(reader.optional_text("launch").value().has_value());

    // A bytes payload gets a message of its own, so the caller can tell the wrong kind of call
    // from a forgotten key.
    CallArgs bytes = BytesPayload{"raw"};
    EXPECT_EQ(ArgReader("login", bytes).text("server").error(),
              "invalid args `server` for command `login`: command login expected a value for key "
              "server but the IPC call used a bytes payload");
}

TEST(ArgReader, ReadStopsAtTheFirstFailureInOrder) {
    CallArgs args = parse(R"({"server": "s", "token": "t", "gameId": "12", "kr": "x"})");
    // Types and keys pair up by position. Both `gameId` and `kr` hold texts where integers are
    // asked for, so an error naming `gameId` shows that the earlier key is the one reported.
    auto read = ArgReader("set_price", args)
                    .read<Text, Text, Integer, Integer>("server", "token", "gameId", "kr");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("`gameId`"), std::string::npos);

    // The `extra` key is not asked for and must not make the read fail.
    CallArgs good = parse(R"({"server": "s", "token": "t", "gameId": 7, "extra": true})");
    auto ok =
        ArgReader("add_to_library", good).read<Text, Text, Integer>("server", "token", "gameId");
    ASSERT_TRUE(ok);
    // Values come back in the order of the keys, so index 2 is `gameId`, already converted to an
    // integer.
    EXPECT_EQ(std::get<2>(*ok), 7);
}

} // namespace
} // namespace tovrel
