# The capture tool and the PNG helpers it shares with the tests.
include(${CMAKE_SOURCE_DIR}/tools/cli/cli.cmake)
add_library(anemometer_image STATIC ${CMAKE_SOURCE_DIR}/tools/capture/image.cpp
  ${CMAKE_SOURCE_DIR}/tools/capture/name_pattern.cpp)
target_include_directories(anemometer_image PUBLIC ${CMAKE_SOURCE_DIR} ${STB_INCLUDE_DIR})
target_link_libraries(anemometer_image PUBLIC anemometer_cli)

add_executable(anemometer-capture ${CMAKE_SOURCE_DIR}/tools/capture/capture.cpp)
target_link_libraries(anemometer-capture PRIVATE anemometer_harness anemometer_image)
