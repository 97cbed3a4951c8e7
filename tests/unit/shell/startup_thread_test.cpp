// The start-up thread that builds the application context: its own 8 MiB stack and name, the
// context handed back to the waiting caller, and a thread that cannot be made.
#include "assets/page_assets.hpp"
#include "platform/stack_thread.hpp"
#include "shell/app_context.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <limits>
#include <optional>
#include <string>

namespace tovrel {
namespace {

constexpr std::size_t EIGHT_MIB = 8 * 1024 * 1024;

TEST(StartupThread, BuildsTheContextOnAnEightMebibyteStackOfItsOwn) {
    std::size_t stack_size = 0;
    std::string name;
    bool other_thread = false;
    std::optional<Result<shell::ApplicationContext>> context;
    const pthread_t caller = pthread_self();
    auto started = platform::run_on_own_stack(EIGHT_MIB, "build-context", [&] {
        other_thread = pthread_equal(pthread_self(), caller) == 0;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack_size);
            pthread_attr_destroy(&attributes);
        }
        std::array<char, 16> buffer{};
        pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
        name = buffer.data();
        context.emplace(shell::context_thread(assets::PAGE_ASSETS));
    });
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack_size, EIGHT_MIB);
    EXPECT_EQ(name, "build-context");
    ASSERT_TRUE(context.has_value());
    ASSERT_TRUE(context->has_value()) << context->error();
    EXPECT_EQ((*context)->window.label, "main");
    EXPECT_TRUE((*context)->assets.read_asset("/index.html").has_value());
}

TEST(StartupThread, AThreadThatCannotBeMadeFailsWithTheSystemsTextAndRunsNothing) {
    bool ran = false;
    auto started = platform::run_on_own_stack(std::numeric_limits<std::size_t>::max() / 2, "huge",
                                              [&ran] { ran = true; });
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().empty());
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tovrel
