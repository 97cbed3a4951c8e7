// The step every server command ends with: the server's value as the reply, or its message.
#pragma once

#include "core/command.hpp"

namespace tovrel::api {

[[nodiscard]] inline Result<Reply> reply_with(Result<Json> value) {
    if (!value) {
        return fail(std::move(value.error()));
    }
    return Reply(*value);
}

} // namespace tovrel::api
