// The start-up thread that builds the application context: its own 8 MiB stack and name, the
// context handed back to the waiting caller, and a thread that cannot be made.
#include "assets/page_assets.hpp"
#include "platform/stack_thread.hpp"
#include "shell/app_context.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace tovrel {
namespace {

// Runs a callable through platform::run_on_own_stack and checks, from inside the new thread, the
// stack and name it really received. The callable writes its findings into the test's locals by
// reference, and the test reads them once the call has returned. this_thread_facts has a Windows
// and a pthread form, both leaving a zero size or empty name where the system gives no answer.
constexpr std::size_t EIGHT_MIB = 8 * 1024 * 1024;

// The calling thread's stack size and name, as the system reports them.
struct ThreadFacts {
    std::size_t stack_size = 0;
    std::string name;
};

#if defined(_WIN32)
ThreadFacts this_thread_facts() {
    ThreadFacts facts;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    facts.stack_size = high - low;
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because older Windows versions lack GetThreadDescription, and a direct
    // import would stop the program from loading there.
    auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (get_description != nullptr &&
        SUCCEEDED(get_description(GetCurrentThread(), &description)) && description != nullptr) {
        for (const wchar_t* c = description; *c != L'\0'; ++c) {
            facts.name.push_back(static_cast<char>(*c)); // the names here are ASCII
        }
        // The system allocates the description and the caller must release it with LocalFree.
        LocalFree(description);
    }
    return facts;
}
#else
ThreadFacts this_thread_facts() {
    ThreadFacts facts;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &facts.stack_size);
        pthread_attr_destroy(&attributes);
    }
    // Linux limits a thread name to 16 bytes with its terminator; "build-context" takes 14.
    std::array<char, 16> buffer{};
    pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
    facts.name = buffer.data();
    return facts;
}
#endif

TEST(StartupThread, BuildsTheContextOnAnEightMebibyteStackOfItsOwn) {
    std::size_t stack_size = 0;
    std::string name;
    bool other_thread = false;
    // The outer optional tells a callable that never ran from a context that failed to build,
    // which the inner Result reports.
    std::optional<Result<shell::ApplicationContext>> context;
    const auto caller = std::this_thread::get_id();
    auto started = platform::run_on_own_stack(EIGHT_MIB, "build-context", [&] {
        other_thread = std::this_thread::get_id() != caller;
        const ThreadFacts facts = this_thread_facts();
        stack_size = facts.stack_size;
        name = facts.name;
        context.emplace(shell::context_thread(assets::PAGE_ASSETS));
    });
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(other_thread);
    // At least, not exactly, since a system may round the stack size up.
    EXPECT_GE(stack_size, EIGHT_MIB);
    EXPECT_EQ(name, "build-context");
    ASSERT_TRUE(context.has_value());
    ASSERT_TRUE(context->has_value()) << context->error();
    EXPECT_EQ((*context)->window.label, "main");
    EXPECT_TRUE((*context)->assets.read_asset("/index.html").has_value());
}

TEST(StartupThread, AThreadThatCannotBeMadeFailsWithTheSystemsTextAndRunsNothing) {
    bool ran = false;
    // Half the largest size_t is about 2^63 bytes on a 64-bit system, more than can be mapped, so
    // creation fails without using up memory.
    auto started = platform::run_on_own_stack(std::numeric_limits<std::size_t>::max() / 2, "huge",
                                              [&ran] { ran = true; });
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().empty());
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tovrel
