# bench_device: the software Direct3D 9 device's costs (Google Benchmark from
# Debian's libbenchmark-dev), run by the `run_bench` target (`make bench`
# builds it in Release). Pinned to one core with taskset where there is one.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_device ${CMAKE_SOURCE_DIR}/bench/bench_device.cpp)
  target_link_libraries(bench_device PRIVATE anemometer_system benchmark::benchmark)
  add_dependencies(bench bench_device)
  find_program(TASKSET_PROGRAM taskset)
  set(bench_device_pin "")
  if(TASKSET_PROGRAM)
    set(bench_device_pin ${TASKSET_PROGRAM} -c 0)
  endif()
  add_custom_command(TARGET run_bench POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy
      ${bench_device_pin} $<TARGET_FILE:bench_device> --benchmark_repetitions=15
      --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true
    COMMENT "bench_device: the software device, medians of 15 runs"
    VERBATIM)
else()
  message(STATUS "bench_device: SKIP (no libbenchmark-dev)")
endif()
