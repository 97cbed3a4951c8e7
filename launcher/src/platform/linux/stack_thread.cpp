// POSIX threads with an explicit stack size.
#include "platform/stack_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>

namespace tovrel::platform {
namespace {

struct NamedBody {
    std::string name;
    std::function<void()> body;
};

void* run_body(void* raw) {
    std::unique_ptr<NamedBody> job(static_cast<NamedBody*>(raw));
    // Named from inside, so the name is in place before any of the body runs.
    pthread_setname_np(pthread_self(), job->name.c_str());
    job->body();
    return nullptr;
}

} // namespace

[[nodiscard]] Result<void> run_on_own_stack(std::size_t stack_bytes, std::string_view name,
                                            std::function<void()> body) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        return fail(std::string(std::strerror(error)));
    }
    struct AttributesOwner {
        pthread_attr_t* attributes;
        ~AttributesOwner() { pthread_attr_destroy(attributes); }
    } owner{&attributes};
    if (int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
        return fail(std::string(std::strerror(error)));
    }
    auto boxed =
        std::make_unique<NamedBody>(NamedBody{std::string(name.substr(0, 15)), std::move(body)});
    pthread_t thread{};
    if (int error = pthread_create(&thread, &attributes, run_body, boxed.get()); error != 0) {
        return fail(std::string(std::strerror(error)));
    }
    (void)boxed.release(); // the thread owns it now
    pthread_join(thread, nullptr);
    return {};
}

} // namespace tovrel::platform
