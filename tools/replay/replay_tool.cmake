# The frame inspector: the trace reader and the replay (a library without
# files or processes, for the tool and the tests), and anemometer-inspect.
find_package(nlohmann_json 3 REQUIRED)
add_library(anemometer_inspect STATIC ${CMAKE_SOURCE_DIR}/tools/replay/trace.cpp
  ${CMAKE_SOURCE_DIR}/tools/replay/replay.cpp ${CMAKE_SOURCE_DIR}/tools/replay/report.cpp)
target_include_directories(anemometer_inspect PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(anemometer_inspect PUBLIC standin nlohmann_json::nlohmann_json)

# Its host in a process: the hidden window and the read-back (harness).
add_library(anemometer_inspect_host STATIC ${CMAKE_SOURCE_DIR}/tools/replay/host.cpp)
target_link_libraries(anemometer_inspect_host PUBLIC anemometer_inspect anemometer_harness)

add_executable(anemometer-inspect ${CMAKE_SOURCE_DIR}/tools/replay/main.cpp)
target_link_libraries(anemometer-inspect PRIVATE anemometer_inspect_host anemometer_image)
