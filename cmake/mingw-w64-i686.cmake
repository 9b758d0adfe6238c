# Cross-building for 32-bit Windows (cmake/mingw-w64-common.cmake). 32-bit
# Windows keeps the stack 4-byte aligned, and code called back by the system
# may start so; -mstackrealign keeps the SIMD paths' 16-byte spills aligned.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
set(FAXCLIENT_ARCH_FLAGS "-mstackrealign")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
