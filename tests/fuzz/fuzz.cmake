# libFuzzer targets (tests/fuzz/fuzz_*.cpp), built in the sanitizer tree when it
# is compiled by Clang:
#
#   cmake -S . -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#     -DANEMOMETER_SANITIZE=ON
#
#   fuzz_messages  message sequences and frames through the program's window
#                  procedure and drawFrame on the headless stand-in
#   fuzz_device    triangles, matrices, render states and draws on the
#                  software Direct3D 9 device
#   fuzz_trace     any text as a frame's trace for the inspector's reader, and
#                  the traces it accepts replayed (tools/replay/)
#
# The program's code and the stand-in are compiled a second time for them,
# with libFuzzer's coverage instrumentation on top of ASan and UBSan; the
# program, its tests and tools keep the uninstrumented libraries. Their runs
# are tests in tests/reliability.cmake (`make test`, bounded) and the
# Makefile's `fuzz` target (longer). Seed inputs: tests/fuzz/corpus/<target>/.
if(NOT ANEMOMETER_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(STATUS "Fuzz targets: not built (they need -DANEMOMETER_SANITIZE=ON and Clang)")
  return()
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
]] ANEMOMETER_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT ANEMOMETER_HAVE_LIBFUZZER)
  message(FATAL_ERROR "Clang cannot link -fsanitize=fuzzer here: install libclang-rt-dev "
    "(Debian: libclang-rt-14-dev for clang 14)")
endif()

set(FUZZ_INSTRUMENTATION -fsanitize=fuzzer-no-link)

add_raster_library(fuzz_raster)
target_compile_options(fuzz_raster PRIVATE ${FUZZ_INSTRUMENTATION})
add_library(fuzz_standin STATIC ${STANDIN_CORE_SOURCES} ${STANDIN_SDL_HOST_SOURCES})
target_compile_options(fuzz_standin PRIVATE ${FUZZ_INSTRUMENTATION})
target_include_directories(fuzz_standin PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(fuzz_standin PUBLIC fuzz_raster PkgConfig::SDL2)

add_library(fuzz_system STATIC ${SYSTEM_SOURCES})
target_compile_options(fuzz_system PRIVATE ${FUZZ_INSTRUMENTATION})
target_include_directories(fuzz_system PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(fuzz_system PUBLIC fuzz_standin)

foreach(target fuzz_messages fuzz_device)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp ${HARNESS_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE fuzz_system)
endforeach()

# The inspector's reader and replay, instrumented alike, over the same
# stand-in.
find_package(nlohmann_json 3 REQUIRED)
add_executable(fuzz_trace ${CMAKE_CURRENT_LIST_DIR}/fuzz_trace.cpp ${HARNESS_SOURCES}
  ${CMAKE_SOURCE_DIR}/tools/replay/trace.cpp ${CMAKE_SOURCE_DIR}/tools/replay/replay.cpp
  ${CMAKE_SOURCE_DIR}/tools/replay/report.cpp ${CMAKE_SOURCE_DIR}/tools/replay/host.cpp)
target_compile_options(fuzz_trace PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_trace PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_trace PRIVATE fuzz_system nlohmann_json::nlohmann_json)
