// Exceptions turned into the launcher's message text.
#include "core/boundary.hpp"

#include <new>

namespace tovrel {

std::string internal_error_text() noexcept {
    // The text itself may not be had when memory ran out; a fixed one stands in then.
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            return std::string("internal error: ") + error.what();
        } catch (...) {
            return "internal error: unknown exception";
        }
    } catch (...) {
        return {};
    }
}

} // namespace tovrel
