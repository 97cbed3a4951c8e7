// The application context: everything the shell needs to know about the program, fixed at build
// time and assembled once at start-up (identity, the one window, policy, scripts, access table,
// icon, and the asset provider).
#pragma once

#include "assets/asset_provider.hpp"
#include "platform/window_icon.hpp"
#include "shell/access_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrel::shell {

struct WindowSettings {
    std::string label = "main";
    bool create_at_start = true;
    std::string page = "index.html";
    std::string title = "Tovrel";
    int width = 1240;
    int height = 820;
    int min_width = 760;
    int min_height = 520;
    bool resizable = true;
    bool maximizable = true;
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build_metadata;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nothing for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string version_text;
    std::vector<std::string> authors;
    std::string description;
    std::string package_name;
};

struct ApplicationContext {
    std::string product_name;
    std::string executable_name;
    std::string identifier;
    WindowSettings window;
    std::vector<std::string> packaging_icons;
    PackageInfo package;
    assets::AssetProvider assets;
    const AccessTable* access = nullptr;
    // The window's icon as the platform has it; none when it could not be had.
    std::optional<platform::WindowIcon> default_window_icon;
};

// Builds the whole context around the descriptor; fails only if the fixed version text does
// not parse.
[[nodiscard]] Result<ApplicationContext>
generated_context(assets::AssetProviderDescriptor descriptor);

// The start-up thread's body: `generated_context`, nothing else.
[[nodiscard]] Result<ApplicationContext> context_thread(assets::AssetProviderDescriptor descriptor);

} // namespace tovrel::shell
