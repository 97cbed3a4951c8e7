# Cross-builds the Windows x86-64 programs on Linux with mingw-w64 (its posix-threads compilers,
# which give the C++ standard library its threads). The libraries the launcher links come from
# the prefix scripts/build-windows-deps fills; its path is TOVREL_WINDOWS_DEPS (a cache variable
# or, for CMake's own trial builds, the environment variable of that name).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVREL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TOVREL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${TOVREL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "archive indexer")

if(NOT TOVREL_WINDOWS_DEPS AND DEFINED ENV{TOVREL_WINDOWS_DEPS})
  set(TOVREL_WINDOWS_DEPS "$ENV{TOVREL_WINDOWS_DEPS}")
endif()
set(TOVREL_WINDOWS_DEPS "${TOVREL_WINDOWS_DEPS}" CACHE PATH
    "prefix of the cross-built libraries (scripts/build-windows-deps prints it)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVREL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVREL_MINGW_TRIPLE} ${TOVREL_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${TOVREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the cross-built prefix, never the build machine's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${TOVREL_WINDOWS_DEPS}/lib/pkgconfig:${TOVREL_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The programs carry their C and C++ run times (libgcc, libstdc++, winpthread) inside, so they
# start on a machine with none of mingw-w64's DLLs. The static libstdc++ of this toolchain
# defines a few C++23 symbols twice, which the linker is told to accept.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition")

# CTest runs the test programs under Wine (scripts/run-windows-tests gives it a prefix of its own).
find_program(TOVREL_WINE wine)
if(TOVREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVREL_WINE})
endif()
