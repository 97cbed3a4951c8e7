// The compact JSON writer shared by the command frame, request bodies and events.
#include "core/json.hpp"

namespace tovrel {

std::string write_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tovrel
