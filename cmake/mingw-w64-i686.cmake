# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# CMakeLists.txt adds -msse2 -mfpmath=sse for i?86, so floating point rounds
# as it does in the 64-bit build.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
