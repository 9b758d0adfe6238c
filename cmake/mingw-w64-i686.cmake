# Cross-building for 32-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread). Programs link statically: no DLL beside the .exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(triple i686-w64-mingw32)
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
# at -O3 (GCC bug 105329): kept as a warning, not an error. 32-bit Windows
# keeps the stack 4-byte aligned, and code called back by the system may
# start so; -mstackrealign keeps the SIMD paths' 16-byte spills aligned.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=restrict -mstackrealign")
set(CMAKE_C_FLAGS_INIT "-mstackrealign")
