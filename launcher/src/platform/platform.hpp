// The platform layer's constants; each facility has a header of its own beside this one, with
// its Linux implementation under linux/ and its Windows one under windows/.
#pragma once

#include <string_view>

namespace tovrel::platform {

#if defined(_WIN32)
// The word the launcher names its platform by, to the page and to the server.
inline constexpr std::string_view PLATFORM_WORD = "windows";
// What an executable's file name ends with.
inline constexpr std::string_view EXECUTABLE_SUFFIX = ".exe";
#else
inline constexpr std::string_view PLATFORM_WORD = "linux";
inline constexpr std::string_view EXECUTABLE_SUFFIX = "";
#endif

} // namespace tovrel::platform
