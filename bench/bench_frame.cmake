# bench_frame: one frame of the program on the stand-in (time and its parts,
# the floor, heap, resident memory, callgrind, start-up), then the same
# frames under Wine's Direct3D 9 (bench/bench_wine.sh), run by the
# `run_bench` target (`make bench` builds it in Release).
add_executable(bench_frame ${CMAKE_SOURCE_DIR}/bench/bench_frame.cpp)
target_link_libraries(bench_frame PRIVATE anemometer_harness)
add_dependencies(bench bench_frame)
find_program(BENCH_FRAME_TASKSET taskset)
set(bench_frame_pin "")
if(BENCH_FRAME_TASKSET)
  set(bench_frame_pin ${BENCH_FRAME_TASKSET} -c 0)
endif()
add_custom_command(TARGET run_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy ${bench_frame_pin}
    $<TARGET_FILE:bench_frame>
  COMMENT "bench_frame: one frame of the program on the stand-in"
  VERBATIM)

# The Windows twin: the same source cross-built with mingw-w64 in a tree of
# its own (cmake/windows.cmake adds bench_frame.exe), run under Wine on Xvfb.
find_program(BENCH_FRAME_MINGW x86_64-w64-mingw32-g++-posix)
set(bench_frame_windows_dir ${CMAKE_BINARY_DIR}/bench-windows)
if(BENCH_FRAME_MINGW)
  add_custom_command(TARGET run_bench POST_BUILD
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${bench_frame_windows_dir}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=Release > ${bench_frame_windows_dir}.configure.log
    COMMAND ${CMAKE_COMMAND} --build ${bench_frame_windows_dir} --target bench_frame
      > ${bench_frame_windows_dir}.build.log
    COMMAND ${CMAKE_SOURCE_DIR}/bench/bench_wine.sh $<TARGET_FILE:bench_frame>
      ${bench_frame_windows_dir}/bench_frame.exe ${CMAKE_BINARY_DIR}/bench-wine-prefix
    COMMENT "bench_frame: the same frames under Wine's Direct3D 9"
    VERBATIM)
else()
  add_custom_command(TARGET run_bench POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E echo
      "2. Wine's Direct3D 9: SKIPPED (no x86_64-w64-mingw32-g++-posix to cross-build bench_frame.exe; Debian package g++-mingw-w64-x86-64-posix)"
    VERBATIM)
endif()

# The presentation figures, as users meet them: the capture tool run as it
# runs (no SDL_VIDEODRIVER) against drawScene, and the program's window on
# Xvfb (bench/bench_window.sh). The capture tool's target comes from
# tools/capture/capture.cmake.
add_dependencies(bench anemometer-capture anemometer)
add_custom_command(TARGET run_bench POST_BUILD
  COMMAND ${bench_frame_pin} $<TARGET_FILE:bench_frame> --capture-cost
    $<TARGET_FILE:anemometer-capture>
  COMMAND ${CMAKE_SOURCE_DIR}/bench/bench_window.sh $<TARGET_FILE:bench_frame>
    $<TARGET_FILE:anemometer>
  COMMENT "bench_frame: the capture tool and the window, as users run them"
  VERBATIM)

# The frames of this tree's capture tool against the committed reference
# digests (tests/frames/identical_frames.sh; frame_digests comes from
# tests/tools/frame_digests.cmake): "N of N frames identical".
find_package(OpenSSL COMPONENTS Crypto QUIET)
if(OpenSSL_FOUND)
  add_dependencies(bench frame_digests)
  add_custom_command(TARGET run_bench POST_BUILD
    COMMAND ${CMAKE_SOURCE_DIR}/tests/frames/identical_frames.sh check
      $<TARGET_FILE:anemometer-capture> $<TARGET_FILE:frame_digests>
      ${CMAKE_SOURCE_DIR}/tests/frames/reference.txt
    COMMENT "the frames against the reference digests"
    VERBATIM)
else()
  add_custom_command(TARGET run_bench POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E echo
      "the frames against the reference digests: SKIPPED (no OpenSSL libcrypto; Debian package libssl-dev)"
    VERBATIM)
endif()
