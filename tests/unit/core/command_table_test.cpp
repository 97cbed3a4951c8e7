// The command frame: exact name matching, the two kinds, settling with the handler's JSON text.
#include "call.hpp"
#include "core/command.hpp"
#include "core/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

namespace tovrel {
namespace {

using testing::call_command;

// Four handlers, each with its own form of reply: a JSON object, a string taken from the
// arguments, JSON text written beforehand and an empty reply. The entry "about" is synchronous and
// the other three are asynchronous, so both ways of running a handler are met through one table.
CommandTable test_table() {
    std::vector<CommandEntry> entries;
    entries.push_back({"about", CommandKind::synchronous, [](const CommandInput&) -> Result<Reply> {
                           return Reply(Json{{"version", "0.2.0"}, {"server", "s"}});
                       }});
    entries.push_back(
        {"echo", CommandKind::asynchronous, [](const CommandInput& in) -> Result<Reply> {
             auto text = in.args.text("text");
             if (!text) {
                 return fail(text.error());
             }
             return Reply(Json(*text));
         }});
    // The keys stand as z before a on purpose. A Json object would write them sorted, so finding
    // this order again in the settlement shows that written text is passed on without being parsed
    // and written anew.
    entries.push_back(
        {"record", CommandKind::asynchronous,
         [](const CommandInput&) -> Result<Reply> { return Reply::written(R"({"z":1,"a":2})"); }});
    entries.push_back({"nothing", CommandKind::asynchronous,
                       [](const CommandInput&) -> Result<Reply> { return Reply(); }});
    return CommandTable(std::move(entries), runtime());
}

// The near misses differ from "about" by a capital, by a trailing space, by being empty and by
// lacking the last letter. A look-up that folded case, trimmed or accepted a prefix would find a
// handler for one of them.
TEST(CommandTable, NamesMatchExactly) {
    auto table = test_table();
    for (const char* name : {"About", "about ", "", "abou"}) {
        EXPECT_FALSE(call_command(table, name, Json::object())) << name;
    }
    // The message repeats the name as the caller spelled it, capital included.
    EXPECT_EQ(command_not_found("About"), "Command About not found");
}

TEST(CommandTable, SettlesWithTheWrittenJson) {
    auto table = test_table();
    auto about = call_command(table, "about", Json::object());
    ASSERT_TRUE(about && about->ok);
    // The handler lists version first, but Json keeps object keys sorted, so server comes first in
    // the text.
    EXPECT_EQ(about->json, R"({"server":"s","version":"0.2.0"})");

    auto record = call_command(table, "record", Json::object());
    EXPECT_EQ(record->json, R"({"z":1,"a":2})");
    EXPECT_EQ(call_command(table, "nothing", Json::object())->json, "null");

    // The text holds a bare quote. The settlement is JSON text and not the raw string, so the
    // quote comes back escaped and the whole is in quotes.
    auto echo = call_command(table, "echo", Json{{"text", "a\"b"}});
    EXPECT_EQ(echo->json, R"("a\"b")");
    // Without the key the handler returns the error of args.text through fail. The failure settles
    // as a JSON string too, and ok tells it from a success.
    auto failed = call_command(table, "echo", Json::object());
    ASSERT_FALSE(failed->ok);
    EXPECT_EQ(
        failed->json,
        R"("invalid args `text` for command `echo`: command echo missing required key text")");
}

TEST(CommandTable, SynchronousCommandsSettleBeforeDispatchReturns) {
    auto table = test_table();
    bool settled = false;
    // The callback writes to a local by reference, and the flag is read right after dispatch with
    // no waiting. That holds because a synchronous handler runs and settles inside dispatch.
    ASSERT_TRUE(
        table.dispatch({"about", Json::object(), nullptr, [&](Settlement) { settled = true; }}));
    EXPECT_TRUE(settled);
}

TEST(CommandTable, AsynchronousCallsRunAtTheSameTime) {
    // Two calls that each wait for the other: both settle only if they really run at once.
    std::promise<void> first_started;
    std::promise<void> second_started;
    auto first_future = first_started.get_future().share();
    auto second_future = second_started.get_future().share();
    std::atomic<int> calls{0};
    std::vector<CommandEntry> entries;
    entries.push_back(
        {"wait", CommandKind::asynchronous, [&](const CommandInput&) -> Result<Reply> {
             // fetch_add returns the value before the addition, so exactly one of the two calls
             // sees 0. Each promise is thus set once; a second set_value on the same promise would
             // throw.
             if (calls.fetch_add(1) == 0) {
                 // Each side signals before it waits. With the order turned round, both calls
                 // would wait for a signal that neither had given.
                 first_started.set_value();
                 second_future.wait();
             } else {
                 second_started.set_value();
                 first_future.wait();
             }
             return Reply(Json(true));
         }});
    CommandTable table(std::move(entries), runtime());
    // Each call gets a thread of its own, because the first cannot settle until the second has
    // started.
    auto one =
        std::async(std::launch::async, [&] { return call_command(table, "wait", Json::object()); });
    auto two =
        std::async(std::launch::async, [&] { return call_command(table, "wait", Json::object()); });
    ASSERT_EQ(one.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(two.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(one.get()->ok);
    EXPECT_TRUE(two.get()->ok);
}

TEST(CommandTable, AHandlerThatThrowsSettlesItsCallAndNothingElse) {
    std::vector<CommandEntry> entries;
    for (auto kind : {CommandKind::synchronous, CommandKind::asynchronous}) {
        // The suffix keeps the names apart for the two kinds: "boom_now" runs synchronously and
        // "boom_task" asynchronously, with the same handler body.
        const std::string suffix = kind == CommandKind::synchronous ? "_now" : "_task";
        entries.push_back({"boom" + suffix, kind, [](const CommandInput&) -> Result<Reply> {
                               throw std::runtime_error("the handler broke");
                           }});
        entries.push_back({"starved" + suffix, kind,
                           [](const CommandInput&) -> Result<Reply> { throw std::bad_alloc(); }});
        // An int is not a std::exception and has no what(), so this call settles with the fixed
        // words "unknown exception".
        entries.push_back(
            {"odd" + suffix, kind, [](const CommandInput&) -> Result<Reply> { throw 42; }});
    }
    entries.push_back({"fine", CommandKind::asynchronous,
                       [](const CommandInput&) -> Result<Reply> { return Reply(Json(1)); }});
    CommandTable table(std::move(entries), runtime());
    for (const char* suffix : {"_now", "_task"}) {
        SCOPED_TRACE(suffix);
        auto boom = call_command(table, std::string("boom") + suffix, Json::object());
        ASSERT_TRUE(boom);
        EXPECT_FALSE(boom->ok);
        EXPECT_EQ(boom->json, R"("internal error: the handler broke")");
        auto starved = call_command(table, std::string("starved") + suffix, Json::object());
        EXPECT_EQ(starved->json, R"("internal error: std::bad_alloc")");
        auto odd = call_command(table, std::string("odd") + suffix, Json::object());
        EXPECT_EQ(odd->json, R"("internal error: unknown exception")");
    }
    // The workers that ran the throwing tasks still take calls.
    for (int i = 0; i < 4; ++i) {
        auto fine = call_command(table, "fine", Json::object());
        ASSERT_TRUE(fine && fine->ok);
    }
}

TEST(Runtime, ATaskThatThrowsLosesOnlyItself) {
    Runtime pool(std::chrono::milliseconds(50));
    pool.spawn([] { throw std::runtime_error("lost"); });
    std::promise<void> ran;
    // The second task proves that the pool still runs work after the first one threw.
    pool.spawn([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The pool must outlive its workers.
    for (int i = 0; i < 200 && pool.worker_count() > 0; ++i) {
        // At most 200 sleeps of 10 ms, about two seconds, against the 50 ms given to the pool.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pool.worker_count(), 0u);
}

TEST(Runtime, GrowsWhenEveryWorkerIsBusyAndShrinksWhenIdle) {
    Runtime pool(std::chrono::milliseconds(50));
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    std::atomic<int> done{0};
    // All eight tasks block on the gate, so no worker comes free for a later one and each spawn
    // needs another worker. The count is read with the gate still shut, which makes 8 exact.
    for (int i = 0; i < 8; ++i) {
        pool.spawn([&] {
            opened.wait();
            ++done;
        });
    }
    EXPECT_EQ(pool.worker_count(), 8u);
    gate.set_value();
    // Both conditions are waited for: the tasks count themselves done before their workers leave,
    // so done can be 8 while worker_count is still above 0.
    for (int i = 0; i < 200 && (done < 8 || pool.worker_count() > 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(done, 8);
    EXPECT_EQ(pool.worker_count(), 0u);
}

} // namespace
} // namespace tovrel
