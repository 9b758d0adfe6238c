# What both Windows toolchains share: Debian's mingw-w64 with posix threads
# (for std::thread), found under /usr/<triple>. The including file sets
# `triple` and CMAKE_SYSTEM_PROCESSOR first. Programs link statically: no DLL
# beside the .exe.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 SP1 and later: the API level the backends are written for.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
# GCC 12 warns falsely of overlapping copies inside libstdc++'s std::string
# at -O3 (GCC bug 105329): kept as a warning, not an error.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=restrict ${FAXCLIENT_ARCH_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${FAXCLIENT_ARCH_FLAGS}")
