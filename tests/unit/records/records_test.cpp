// The records' reader and writer: an answer in, the written records or the reader's reason out.
#include "api/records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tovrel::api {
namespace {

enum class Kind { games, library, profile, accounts, build };

// The whole answer read as `kind`, then written again; a failure gives its reason.
std::string read_and_write(Kind kind, const Json& answer, bool& ok) {
    auto done = [&](auto result) -> std::string {
        ok = result.has_value();
        if (!ok) {
            return result.error();
        }
        if constexpr (requires { write_records(*result); }) {
            return write_records(*result);
        } else {
            return write_record(*result);
        }
    };
    switch (kind) {
    case Kind::games:
        return done(read_games(answer));
    case Kind::library:
        return done(read_library_games(answer));
    case Kind::profile:
        return done(read_profile(answer));
    case Kind::accounts:
        return done(read_user_accounts(answer));
    case Kind::build:
        return done(read_build(answer));
    }
    return {};
}

struct Case {
    const char* what;
    Kind kind;
    const char* answer;
    bool ok;
    const char* expected; // the written text, or the reason
};

#define BUILD_JSON                                                                                 \
    R"({"id":5,"version":"1.0","platform":"linux","channel":"main","status":"live","size":1024,)"  \
    R"("sha256":"ab","notes":"n","uploaded_at":"t","launch":"g"})"

const Case CASES[] = {
    // Shapes that fit.
    {"empty catalog", Kind::games, "[]", true, "[]"},
    {"game with required fields only gets every default, in declaration order", Kind::games,
     R"([{"builds":[],"name":"Moss","id":1}])", true,
     R"([{"id":1,"name":"Moss","description":"","price_ore":0,"cover_url":"","builds":[]}])"},
    {"unknown members are dropped whatever they hold", Kind::games,
     R"([{"id":1,"name":"M","builds":[],"extra":{"deep":[1,2]},"zz":null}])", true,
     R"([{"id":1,"name":"M","description":"","price_ore":0,"cover_url":"","builds":[]}])"},
    {"a full build round-trips in declaration order", Kind::build,
     R"({"launch":"g","uploaded_at":"t","notes":"n","sha256":"ab","size":1024,"status":"live",)"
     R"("channel":"main","platform":"linux","version":"1.0","id":5})",
     true, BUILD_JSON},
    {"negative size and empty texts pass unchanged", Kind::build,
     R"({"id":-1,"version":"","platform":"","channel":"","status":"","size":-7,"sha256":""})", true,
     R"({"id":-1,"version":"","platform":"","channel":"","status":"","size":-7,"sha256":"",)"
     R"("notes":"","uploaded_at":"","launch":""})"},
    {"texts keep escapes and non-ASCII", Kind::profile,
     R"({"username":"a\"b\\c\n","role":"r","display_name":"Åsa 🎮","avatar":"\u0001"})", true,
     R"({"username":"a\"b\\c\n","role":"r","display_name":"Åsa 🎮","avatar":"\u0001",)"
     R"("created_at":"","play_seconds":0})"},
    {"library build null and build absent both write null", Kind::library,
     R"([{"id":1,"name":"A","how":"free","added_at":"t","build":null},)"
     R"({"id":2,"name":"B","how":"bought","added_at":"u"}])",
     true,
     R"([{"id":1,"name":"A","description":"","price_ore":0,"cover_url":"","how":"free",)"
     R"("added_at":"t","build":null},{"id":2,"name":"B","description":"","price_ore":0,)"
     R"("cover_url":"","how":"bought","added_at":"u","build":null}])"},
    {"library game with a build", Kind::library,
     R"([{"id":1,"name":"A","how":"free","added_at":"t","price_ore":500,"build":)" BUILD_JSON "}]",
     true,
     R"([{"id":1,"name":"A","description":"","price_ore":500,"cover_url":"","how":"free",)"
     R"("added_at":"t","build":)" BUILD_JSON "}]"},
    {"profile without created_at and play_seconds", Kind::profile,
     R"({"username":"u","role":"player","display_name":"","avatar":""})", true,
     R"({"username":"u","role":"player","display_name":"","avatar":"","created_at":"",)"
     R"("play_seconds":0})"},
    {"extreme integers", Kind::accounts,
     R"([{"id":-9223372036854775808,"username":"u","role":"r","display_name":"d","avatar":"a",)"
     R"("created_at":"c"},{"id":9223372036854775807,"username":"u","role":"r",)"
     R"("display_name":"d","avatar":"a","created_at":"c"}])",
     true,
     R"([{"id":-9223372036854775808,"username":"u","role":"r","display_name":"d","avatar":"a",)"
     R"("created_at":"c"},{"id":9223372036854775807,"username":"u","role":"r",)"
     R"("display_name":"d","avatar":"a","created_at":"c"}])"},

    // Kinds of value.
    {"catalog that is an object", Kind::games, R"({"games":[]})", false,
     "invalid type: map, expected a sequence"},
    {"account list that is null", Kind::accounts, "null", false,
     "invalid type: null, expected a sequence"},
    {"null price although it has a default", Kind::games,
     R"([{"id":1,"name":"M","builds":[],"price_ore":null}])", false,
     "invalid type: null, expected i64"},
    {"null notes although they have a default", Kind::build,
     R"({"id":1,"version":"v","platform":"p","channel":"c","status":"s","size":1,"sha256":"x",)"
     R"("notes":null})",
     false, "invalid type: null, expected a string"},
    {"size written with a fraction", Kind::build,
     R"({"id":1,"version":"v","platform":"p","channel":"c","status":"s","size":1024.0,)"
     R"("sha256":"x"})",
     false, "invalid type: floating point `1024.0`, expected i64"},
    {"size written with an exponent", Kind::build,
     R"({"id":1,"version":"v","platform":"p","channel":"c","status":"s","size":1e3,"sha256":"x"})",
     false, "invalid type: floating point `1000.0`, expected i64"},
    {"size above the signed range", Kind::build,
     R"({"id":1,"version":"v","platform":"p","channel":"c","status":"s",)"
     R"("size":9223372036854775808,"sha256":"x"})",
     false, "invalid value: integer `9223372036854775808`, expected i64"},
    {"id written as a string", Kind::build, R"({"id":"5"})", false,
     "invalid type: string \"5\", expected i64"},
    {"quotes, backslashes and every control character in a string are escaped", Kind::build,
     R"({"id":"\"\\\n\u0001\u007f\u0085é"})", false,
     R"(invalid type: string "\"\\\n\u0001\u007f\u0085é", expected i64)"},
    {"builds that are an object", Kind::games, R"([{"id":1,"name":"M","builds":{}}])", false,
     "invalid type: map, expected a sequence"},
    {"library build false", Kind::library,
     R"([{"id":1,"name":"A","how":"h","added_at":"t","build":false}])", false,
     "invalid type: boolean `false`, expected struct Build"},
    {"catalog element that is a number", Kind::games, "[7]", false,
     "invalid type: integer `7`, expected struct Game"},
    {"profile that is a string", Kind::profile, R"("me")", false,
     "invalid type: string \"me\", expected struct Profile"},

    // Which failure is reported.
    {"key that differs only in case is skipped", Kind::games,
     R"([{"ID":1,"name":"M","builds":[]}])", false, "missing field `id`"},
    {"the first required field in table order", Kind::games, R"([{"id":1}])", false,
     "missing field `name`"},
    {"a wrong member is reported before a missing one", Kind::games, R"([{"id":1,"name":2}])",
     false, "invalid type: integer `2`, expected a string"},
    {"of two wrong members the one whose key sorts first", Kind::games,
     R"([{"name":3,"id":"x","builds":[]}])", false, "invalid type: string \"x\", expected i64"},
    {"second catalog element fails the whole list", Kind::games,
     R"([{"id":1,"name":"A","builds":[]},{"id":2,"builds":[]}])", false, "missing field `name`"},
    {"third game's build without sha256", Kind::games,
     R"([{"id":1,"name":"A","builds":[]},{"id":2,"name":"B","builds":[]},)"
     R"({"id":3,"name":"C","builds":[{"id":9,"version":"v","platform":"p","channel":"c",)"
     R"("status":"s","size":1}]}])",
     false, "missing field `sha256`"},
    {"account without created_at fails the list", Kind::accounts,
     R"([{"id":1,"username":"u","role":"r","display_name":"d","avatar":"a"}])", false,
     "missing field `created_at`"},

    // The positional form.
    {"profile of four texts", Kind::profile, R"(["u","r","d","a"])", true,
     R"({"username":"u","role":"r","display_name":"d","avatar":"a","created_at":"",)"
     R"("play_seconds":0})"},
    {"profile of six elements", Kind::profile, R"(["u","r","d","a","c",42])", true,
     R"({"username":"u","role":"r","display_name":"d","avatar":"a","created_at":"c",)"
     R"("play_seconds":42})"},
    {"profile that is an array holding a profile object", Kind::profile,
     R"([{"username":"u","role":"r","display_name":"d","avatar":"a"}])", false,
     "invalid type: map, expected a string"},
    {"profile of three elements", Kind::profile, R"(["u","r","d"])", false,
     "invalid length 3, expected struct Profile with 6 elements"},
    {"build of seven elements takes its defaults", Kind::build, R"([1,"v","p","c","s",2,"x"])",
     true,
     R"({"id":1,"version":"v","platform":"p","channel":"c","status":"s","size":2,"sha256":"x",)"
     R"("notes":"","uploaded_at":"","launch":""})"},
    {"build of eleven elements", Kind::build, R"([1,"v","p","c","s",2,"x","n","u","l","more"])",
     false, "invalid length 11, expected fewer elements in array"},
    {"build of six elements", Kind::build, R"([1,"v","p","c","s",2])", false,
     "invalid length 6, expected struct Build with 10 elements"},
    {"empty account", Kind::accounts, "[[]]", false,
     "invalid length 0, expected struct UserAccount with 6 elements"},
    {"library game of seven elements: its build element must be there", Kind::library,
     R"([[1,"A","d",0,"c","h","t"]])", false,
     "invalid length 7, expected struct LibraryGame with 8 elements"},
    {"library game of eight elements with a null build", Kind::library,
     R"([[1,"A","d",0,"c","h","t",null]])", true,
     R"([{"id":1,"name":"A","description":"d","price_ore":0,"cover_url":"c","how":"h",)"
     R"("added_at":"t","build":null}])"},
    {"game of five elements: the required builds are missing", Kind::games,
     R"([[1,"A","d",0,"c"]])", false, "invalid length 5, expected struct Game with 6 elements"},
    {"game of two elements: the defaults before builds do not count", Kind::games, R"([[1,"A"]])",
     false, "invalid length 5, expected struct Game with 6 elements"},
    {"a wrong element ends the positional read", Kind::profile, R"(["u",1])", false,
     "invalid type: integer `1`, expected a string"},
};

TEST(Records, ReadAndWriteTable) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        Json answer = Json::parse(c.answer);
        bool ok = false;
        std::string outcome = read_and_write(c.kind, answer, ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(Records, DecodeMessageCarriesTheReason) {
    EXPECT_EQ(decode_message("missing field `id`"),
              "the server gave an answer this version does not understand: missing field `id`");
}

} // namespace
} // namespace tovrel::api
