// The launcher's fixed application context.
#include "shell/app_context.hpp"

#include "assets/page_assets.hpp"
#include "build_config.hpp"

#include <charconv>

namespace tovrel::shell {
namespace {

// Turns the build's version text into a checked SemanticVersion and puts it, with the launcher's
// fixed identity and default window settings, into one ApplicationContext. generated_context
// parses the version first and gives up with a message if that fails, so no context is built
// around a half-read version. parse_semantic_version cuts the text apart, and number converts each
// numeric part, refusing an empty part, stray characters and overflow alike.
std::optional<std::uint64_t> number(std::string_view text) {
    // Leading zeros are not a semantic version's.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The build part is cut off before the dash is looked for, because it may hold dashes itself:
    // "1.4.0+a-b" has build metadata "a-b" and no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build_metadata = std::string(text.substr(plus + 1));
        if (version.build_metadata.empty()) {
            return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (version.pre_release.empty()) {
            return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    auto major = number(text.substr(0, first));
    auto minor = number(text.substr(first + 1, second - first - 1));
    auto patch = number(text.substr(second + 1));
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

[[nodiscard]] Result<ApplicationContext>
generated_context(assets::AssetProviderDescriptor descriptor) {
    auto version = parse_semantic_version(build::VERSION);
    if (!version) {
        return fail("the launcher's version " + std::string(build::VERSION) + " does not parse");
    }
    // The designated initialisers must keep the declaration order of ApplicationContext. The
    // access table is held by pointer and not owned.
    ApplicationContext context{
        .product_name = "Tovrel",
        .executable_name = "tovrel",
        .identifier = std::string(build::APP_ID),
        .window = WindowSettings{},
        .packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"},
        .package = PackageInfo{.name = "Tovrel",
                               .version = *version,
                               .version_text = std::string(build::VERSION),
                               .authors = {"you"},
                               .description = "A launcher and store client for Tovrel games",
                               .package_name = "launcher"},
        .assets = assets::AssetProvider(descriptor),
        .access = &launcher_access_table(),
        .default_window_icon = platform::default_window_icon(assets::WINDOW_ICON_PNG),
    };
    return context;
}

[[nodiscard]] Result<ApplicationContext>
context_thread(assets::AssetProviderDescriptor descriptor) {
    return generated_context(descriptor);
}

} // namespace tovrel::shell
