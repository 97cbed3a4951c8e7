// Synchronous calls through a command table for tests.
#include "call.hpp"

#include "recording_app.hpp"

#include <condition_variable>
#include <mutex>

namespace tovrel::testing {

std::optional<Settlement> call_command(const CommandTable& table, const std::string& name,
                                       Json args, AppHandlePtr app) {
    if (!app) {
        app = std::make_shared<RecordingAppHandle>();
    }
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Settlement> settlement;
    };
    // Shared with the callback, so the mutex and condition outlive this function if the callback
    // is still held elsewhere.
    auto waiter = std::make_shared<Waiter>();
    CommandCall call{name, std::move(args), app, [waiter](Settlement settlement) {
                         std::lock_guard lock(waiter->mutex);
                         waiter->settlement = std::move(settlement);
                         waiter->done.notify_all();
                     }};
    // The mutex is not held here, so a command may settle inside dispatch on this same thread
    // without deadlock.
    if (!table.dispatch(std::move(call))) {
        return std::nullopt;
    }
    std::unique_lock lock(waiter->mutex);
    // The predicate covers a settlement that arrived before the wait. There is no time limit: a
    // command that never settles blocks the test.
    waiter->done.wait(lock, [&] { return waiter->settlement.has_value(); });
    return waiter->settlement;
}

} // namespace tovrel::testing
