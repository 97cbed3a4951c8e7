// The application handle: what a command may ask of the running application (events to the
// page, the per-application data directory, opening an address with the system's handler).
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace tovrel {

class AppHandle {
  public:
    virtual ~AppHandle() = default;

    // Deliver a named event with its payload to every listener of the page. Safe from any thread.
    virtual void emit(std::string_view event, const Json& payload) = 0;

    // The per-application data directory, or none when the system gives no folder for it.
    [[nodiscard]] virtual std::optional<std::filesystem::path> app_data_dir() const = 0;

    // Open an address with the system's default handler; does not wait for the program it starts.
    [[nodiscard]] virtual Result<void> open_url(std::string_view url) = 0;
};

// Handles are shared: a watcher or the refresh thread keeps its own copy for as long as it runs.
using AppHandlePtr = std::shared_ptr<AppHandle>;

} // namespace tovrel
