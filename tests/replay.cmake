# The frame inspector: its core linked into unit tests (test_replay), and
# the tool run beside the capture tool end to end (test_replay_tool).
foreach(name test_replay test_replay_tool)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE anemometer_inspect_host anemometer_image
    GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output/${name}"
    CAPTURE_PATH="$<TARGET_FILE:anemometer-capture>"
    INSPECT_PATH="$<TARGET_FILE:anemometer-inspect>")
endforeach()
add_dependencies(test_replay_tool anemometer-capture anemometer-inspect)
gtest_discover_tests(test_replay DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" LABELS unit)
gtest_discover_tests(test_replay_tool DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" LABELS e2e)
