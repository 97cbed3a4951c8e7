// The checks of one command call (origin and key before anything else), the built-in commands
// this shell serves, and the bridge script's contents.
#include "shell/app_context.hpp"
#include "shell/bridge.hpp"
#include "shell/builtin_commands.hpp"
#include "shell/shell.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovrel::shell {
namespace {

constexpr const char* KEY = "rLs5+hR{eF:0nAPtWw/I";

IpcRequest page_call(std::string path, std::string body = "{}") {
    return {"POST", std::move(path),    "tovrel://localhost",
            KEY,    "application/json", std::move(body)};
}

TEST(Bridge, RefusesAWrongOriginOrKeyBeforeReadingTheCall) {
    struct Case {
        IpcRequest request;
        const char* failure;
    };
    const std::string origin_refusal = "calls are accepted only from tovrel://localhost";
    const std::string key_refusal = "the call does not carry this run's invoke key";
    auto with = [](auto change) {
        IpcRequest request = page_call("/about");
        change(request);
        return request;
    };
    const Case cases[] = {
        {with([](IpcRequest& r) { r.origin = "null"; }), origin_refusal.c_str()},
        {with([](IpcRequest& r) { r.origin.reset(); }), origin_refusal.c_str()},
        {with([](IpcRequest& r) { r.origin = "http://ipc.localhost"; }), origin_refusal.c_str()},
        {with([](IpcRequest& r) { r.origin = "tovrel://localhost/"; }), origin_refusal.c_str()},
        // Both wrong: the origin is named, the key never looked at.
        {with([](IpcRequest& r) {
             r.origin = "https://example.com";
             r.invoke_key = "x";
         }),
         origin_refusal.c_str()},
        {with([](IpcRequest& r) { r.invoke_key = "rLs5+hR{eF:0nAPtWw/i"; }), key_refusal.c_str()},
        {with([](IpcRequest& r) { r.invoke_key.reset(); }), key_refusal.c_str()},
        {with([](IpcRequest& r) { r.invoke_key = ""; }), key_refusal.c_str()},
        {with([](IpcRequest& r) { r.method = "GET"; }), "commands are called with POST, not GET"},
        {with([](IpcRequest& r) { r.path = "/"; }), "the call names no command"},
        {with([](IpcRequest& r) { r.body = "{not json"; }),
         "the arguments of command about are not JSON"},
    };
    for (const Case& c : cases) {
        auto call = check_call(c.request, KEY);
        ASSERT_FALSE(call.has_value()) << c.failure;
        EXPECT_EQ(call.error(), c.failure);
    }
    // A run with no key accepts nothing.
    EXPECT_FALSE(check_call(page_call("/about"), "").has_value());
}

TEST(Bridge, ReadsTheCommandNameAndArguments) {
    auto call = check_call(page_call("/plugin%3Aevent%7Clisten", R"({"event":"friends"})"), KEY);
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(call->command, "plugin:event|listen");
    EXPECT_EQ(std::get<Json>(call->args), Json::parse(R"({"event":"friends"})"));

    IpcRequest bytes = page_call("/upload", "\x01\x02raw");
    bytes.content_type = "application/octet-stream";
    call = check_call(bytes, KEY);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(std::get<BytesPayload>(call->args).bytes, "\x01\x02raw");

    // Names are passed on exactly; the command table decides what they mean.
    call = check_call(page_call("/about%20"), KEY);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->command, "about ");
}

// The page's arguments are read like a server's answer: one value, white space around it, and
// nesting only as deep as the reader's bound.
TEST(Bridge, ReadsTheArgumentsAsOneBoundedValue) {
    const auto nested = [](std::size_t levels) {
        return "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    const std::string refusal = "the arguments of command about are not JSON";
    struct Case {
        std::string body;
        bool read;
    };
    const Case cases[] = {
        {" \t\r\n{\"a\":1} \t\r\n", true},
        {nested(127), true},
        {nested(128), false},
        {std::string("{\"a\":1}\0", 8), false},
        {std::string("{\"a\":1}\0{\"a\":2}", 15), false},
        {std::string("{\"a\":1} \0", 9), false},
        {"{\"a\":1} junk", false},
        {"{\"a\":1}{}", false},
        {"{\"a\":1}\f", false},
        {"\xEF\xBB\xBF{\"a\":1}", false},
    };
    for (const auto& c : cases) {
        auto call = check_call(page_call("/about", c.body), KEY);
        EXPECT_EQ(call.has_value(), c.read) << c.body;
        if (!c.read && !call) {
            EXPECT_EQ(call.error(), refusal);
        }
    }
}

TEST(Bridge, AnswersCarryTheJsonTextOrTheMessage) {
    EXPECT_EQ(answer_from(Settlement{true, R"({"a":1})"}).status, ANSWER_OK);
    const IpcAnswer failed = answer_from(Settlement{false, R"("Command About not found")"});
    EXPECT_EQ(failed.status, ANSWER_FAILED);
    EXPECT_EQ(failed.body, R"("Command About not found")");
    EXPECT_EQ(refused("no \"way\"").body, R"("no \"way\"")");
}

TEST(Bridge, EventNamesAndDelivery) {
    for (const char* name : {"friends", "download-progress", "a/b:c_d", "X9"}) {
        EXPECT_TRUE(valid_event_name(name)) << name;
    }
    for (const char* name : {"", "a b", "x');alert(1);('", "é", "a.b"}) {
        EXPECT_FALSE(valid_event_name(name)) << name;
    }
    EXPECT_EQ(event_delivery_script("game-closed", Json::parse(R"({"b":1,"a":"</script>"})")),
              R"(window.__SHELL_DELIVER__("game-closed", {"a":"</script>","b":1});)");
}

TEST(Bridge, ScriptsCarryTheKeyAndDefineTheGlobalObject) {
    auto builder = ShellBuilder::with_defaults();
    ASSERT_TRUE(builder.has_value());
    builder->register_opener();
    const auto& scripts = builder->initialization_scripts();
    ASSERT_EQ(scripts.size(), 2U);
    EXPECT_NE(scripts[0].find(write_json(Json(builder->invoke_key()))), std::string::npos);
    EXPECT_NE(scripts[0].find("'__SHELL__'"), std::string::npos);
    for (const char* member : {"openPath", "openUrl", "revealItemInDir"}) {
        EXPECT_NE(scripts[1].find(member), std::string::npos) << member;
    }
    // The key is only in the shell's own script.
    EXPECT_EQ(scripts[1].find(builder->invoke_key()), std::string::npos);
}

struct Emitted {
    std::string event;
    Json payload;
};

TEST(BuiltinCommands, TheEventGroup) {
    const ShellFacts facts{"Tovrel", "0.2.0", "com.pendrix.tovrel-launcher", "WebKitGTK", "main"};
    std::vector<Emitted> emitted;
    const PageEmitter emit = [&](std::string_view event, const Json& payload) {
        emitted.push_back({std::string(event), payload});
    };
    auto run = [&](const char* command, const char* args) {
        return run_builtin(command, Json::parse(args), facts, emit);
    };
    EXPECT_EQ(run("plugin:event|listen", R"({"event":"friends","handler":7})")->text(), "7");
    EXPECT_EQ(run("plugin:event|unlisten", R"({"event":"friends","eventId":7})")->text(), "null");
    EXPECT_EQ(run("plugin:event|emit", R"({"event":"ping","payload":{"n":1}})")->text(), "null");
    EXPECT_TRUE(run("plugin:event|emit", R"({"event":"bare"})").has_value());
    EXPECT_TRUE(run("plugin:event|emit_to", R"({"target":"main","event":"to-main"})"));
    EXPECT_TRUE(
        run("plugin:event|emit_to", R"({"target":{"kind":"Any"},"event":"to-any","payload":2})"));
    EXPECT_TRUE(run("plugin:event|emit_to", R"({"target":"other","event":"to-other"})"));
    ASSERT_EQ(emitted.size(), 4U);
    EXPECT_EQ(emitted[0].event, "ping");
    EXPECT_EQ(emitted[0].payload, Json::parse(R"({"n":1})"));
    EXPECT_EQ(emitted[1].event, "bare");
    EXPECT_TRUE(emitted[1].payload.is_null());
    EXPECT_EQ(emitted[2].event, "to-main");
    EXPECT_EQ(emitted[3].event, "to-any");

    auto bad_name = run("plugin:event|emit", R"({"event":"a b"})");
    ASSERT_FALSE(bad_name.has_value());
    EXPECT_TRUE(
        bad_name.error().starts_with("invalid args `event` for command `plugin:event|emit`"));
    auto missing = run("plugin:event|listen", R"({"event":"friends"})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "invalid args `handler` for command `plugin:event|listen`: command "
                               "plugin:event|listen missing required key handler");
    EXPECT_EQ(emitted.size(), 4U);
}

TEST(BuiltinCommands, AppQueriesAndWhatIsNotServed) {
    const ShellFacts facts{"Tovrel", "0.2.0", "com.pendrix.tovrel-launcher", "WebKitGTK 2", "main"};
    const PageEmitter emit = [](std::string_view, const Json&) {};
    auto text = [&](const char* command) {
        auto result = run_builtin(command, Json::object(), facts, emit);
        return result ? result->text() : "failed: " + result.error();
    };
    EXPECT_EQ(text("plugin:app|name"), R"("Tovrel")");
    EXPECT_EQ(text("plugin:app|version"), R"("0.2.0")");
    EXPECT_EQ(text("plugin:app|identifier"), R"("com.pendrix.tovrel-launcher")");
    EXPECT_EQ(text("plugin:app|shell_version"), R"("WebKitGTK 2")");
    EXPECT_EQ(text("plugin:menu|new"),
              "failed: Command plugin:menu|new is listed in the access table but this launcher's "
              "shell does not provide it");
}

TEST(ApplicationContext, HoldsTheLaunchersIdentityAndWindow) {
    auto context = generated_context(assets::AssetProviderDescriptor{});
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->product_name, "Tovrel");
    EXPECT_EQ(context->identifier, "com.pendrix.tovrel-launcher");
    EXPECT_EQ(context->package.version_text, "0.2.0");
    EXPECT_EQ(context->package.version.minor, 2U);
    const WindowSettings& window = context->window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Tovrel");
    EXPECT_EQ(window.page, "index.html");
    EXPECT_EQ(std::tuple(window.width, window.height, window.min_width, window.min_height),
              std::tuple(1240, 820, 760, 520));
    EXPECT_TRUE(window.resizable && window.maximizable && window.create_at_start);
    EXPECT_EQ(context->access->size(), 97U);
    EXPECT_TRUE(context->default_window_icon.has_value());
}

TEST(ApplicationContext, SemanticVersions) {
    struct Case {
        const char* text;
        bool parses;
    };
    const Case cases[] = {{"0.2.0", true},    {"1.20.300-rc.1+build.5", true},
                          {"1.2", false},     {"01.2.3", false},
                          {"1.2.3-", false},  {"a.b.c", false},
                          {"1.2.3.4", false}, {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(parse_semantic_version(c.text).has_value(), c.parses) << c.text;
    }
    auto full = parse_semantic_version("1.20.300-rc.1+build.5");
    EXPECT_EQ(
        std::tuple(full->major, full->minor, full->patch, full->pre_release, full->build_metadata),
        std::tuple(1U, 20U, 300U, std::string("rc.1"), std::string("build.5")));
}

} // namespace
} // namespace tovrel::shell
