# soak: the frame loop for a million frames, headless, watching memory and
# the rotor (bench/soak.cpp). Not a test: `make soak` builds it in the
# release tree and runs it.
add_executable(soak ${CMAKE_SOURCE_DIR}/bench/soak.cpp)
target_link_libraries(soak PRIVATE anemometer_harness)
