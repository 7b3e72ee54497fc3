# The frame inspector: the trace reader and the replay (a library without
# files or processes, for the tool and the tests), and anemometer-inspect.
if(NOT EMSCRIPTEN AND NOT WIN32)
  find_package(nlohmann_json 3 REQUIRED)
else()
  # The header-only library is the system's (nlohmann-json3-dev), but the
  # system's include folder must not reach emscripten's or mingw-w64's
  # compiler: the headers are copied into the build tree and included from
  # there.
  find_path(NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
  set(NLOHMANN_JSON_COPY ${CMAKE_BINARY_DIR}/nlohmann-json/include)
  file(COPY ${NLOHMANN_JSON_DIR}/nlohmann DESTINATION ${NLOHMANN_JSON_COPY})
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${NLOHMANN_JSON_COPY})
endif()
add_library(anemometer_inspect STATIC ${CMAKE_SOURCE_DIR}/tools/replay/trace.cpp
  ${CMAKE_SOURCE_DIR}/tools/replay/replay.cpp ${CMAKE_SOURCE_DIR}/tools/replay/report.cpp
  ${CMAKE_SOURCE_DIR}/tools/replay/draw_facts.cpp ${CMAKE_SOURCE_DIR}/tools/replay/facts_report.cpp)
target_include_directories(anemometer_inspect PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(anemometer_inspect PUBLIC nlohmann_json::nlohmann_json)
if(NOT WIN32)
  target_link_libraries(anemometer_inspect PUBLIC standin)
else()
  # Windows: the replay runs on the real Direct3D 9 or on the stand-in's
  # device (tools/replay/device_choice.h), both behind the platform's
  # interfaces (cmake/windows.cmake's standin_device).
  target_link_libraries(anemometer_inspect PUBLIC standin_device anemometer_cli)
endif()

# Its host in a process: the hidden window and the read-back (harness).
add_library(anemometer_inspect_host STATIC ${CMAKE_SOURCE_DIR}/tools/replay/host.cpp)
target_link_libraries(anemometer_inspect_host PUBLIC anemometer_inspect anemometer_harness)

if(NOT EMSCRIPTEN)
  add_executable(anemometer-inspect ${CMAKE_SOURCE_DIR}/tools/replay/main.cpp
    ${CMAKE_SOURCE_DIR}/tools/replay/facts_commands.cpp ${CMAKE_SOURCE_DIR}/tools/replay/compare.cpp
    ${CMAKE_SOURCE_DIR}/tools/replay/device_choice.cpp ${WINDOWS_RESOURCES})
  target_link_libraries(anemometer-inspect PRIVATE anemometer_inspect_host anemometer_image)
else()
  # The page's replay module (cmake/web.cmake adds it to the page's files),
  # loaded by the page only when the inspector opens: made by createReplay(),
  # it exports replay_open, replay_picture, replay_pixel, replay_counts,
  # replay_draw and replay_wire.
  add_executable(anemometer-replay ${CMAKE_SOURCE_DIR}/tools/replay/web_module.cpp)
  target_link_libraries(anemometer-replay PRIVATE anemometer_inspect_host)
  set_target_properties(anemometer-replay PROPERTIES SUFFIX ".js" LINK_DEPENDS ${BROWSER_SCRIPT})
  target_link_options(anemometer-replay PRIVATE
    "SHELL:--js-library ${BROWSER_SCRIPT}"
    -sMODULARIZE=1
    -sEXPORT_NAME=createReplay
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,HEAPU8,UTF8ToString
    -sGLOBAL_BASE=65536)
endif()
