# The browser: the program compiled to WebAssembly with emscripten, on the
# stand-in with the browser window host (platform/win32/host_browser.*).
# Gathers the page, index.html, anemometer.js and anemometer.wasm, into
# bundle/ in the build folder:
#
#   emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-web
include(${CMAKE_SOURCE_DIR}/cmake/standin.cmake)

# The stand-in twice from the same sources: `standin` for the inspector's
# replay module (tools/replay/), and `standin_page` for the page's program,
# without the rasterizer's fragment paths, which only the replay takes and
# which would weigh on the page's first load (STANDIN_FRAGMENT_SINK=0; a sink
# is then refused). The program's code links whichever its executable does.
foreach(library standin standin_page)
  add_library(${library} STATIC ${STANDIN_CORE_SOURCES}
    ${CMAKE_SOURCE_DIR}/platform/win32/host_browser.cpp)
  target_include_directories(${library} PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  # The rasterizer's SSE2 paths through emscripten's 128-bit SIMD.
  target_compile_options(${library} PRIVATE -msimd128 -msse2)
endforeach()
target_compile_definitions(standin_page PRIVATE STANDIN_FRAGMENT_SINK=0)
target_include_directories(anemometer_system PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(anemometer_harness PUBLIC standin)

set(BROWSER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/win32/host_browser.js)
add_executable(anemometer ${CMAKE_SOURCE_DIR}/platform/win32/main.cpp)
target_link_libraries(anemometer PRIVATE anemometer_system standin_page)
set_target_properties(anemometer PROPERTIES SUFFIX ".js" LINK_DEPENDS ${BROWSER_SCRIPT})
# The program's own loop runs unchanged: Present suspends it until the next
# animation frame (asyncify), or while the page inspects the frame it ends,
# and the page's script resumes it. The module is
# made by createAnemometer(config) (index.html), declaring no page globals.
target_link_options(anemometer PRIVATE
  "SHELL:--js-library ${BROWSER_SCRIPT}"
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=standin_browser_wait_frame,standin_browser_inspect_hold
  -sMODULARIZE=1
  -sEXPORT_NAME=createAnemometer
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  # Win32 reads a name pointer below 0x10000 as an atom (MAKEINTATOM), since
  # Windows maps nothing there; so must WebAssembly's memory keep it empty.
  -sGLOBAL_BASE=65536)

# The inspector's replay, a module of its own loaded by the page when the
# inspector opens (tools/replay/).
include(${CMAKE_SOURCE_DIR}/tools/replay/replay_tool.cmake)

# index.html with the release's version in its footer (@PROJECT_VERSION@).
configure_file(${CMAKE_SOURCE_DIR}/platform/win32/index.html ${CMAKE_BINARY_DIR}/index.html
  @ONLY)

# The page's files, each listed once: whatever adds a file to the page
# appends it here. They are gathered into bundle/ with nothing else of the
# build tree: the folder `make serve-web` serves and a release ships, with
# relative paths only.
set(WEB_BUNDLE_FILES
  ${CMAKE_BINARY_DIR}/index.html
  $<TARGET_FILE:anemometer>
  $<TARGET_FILE_DIR:anemometer>/anemometer.wasm
  # The page's icon, linked from index.html.
  ${CMAKE_SOURCE_DIR}/platform/win32/icon.png
  # The frame inspector's panel, loaded by index.html on the first Inspect.
  ${CMAKE_SOURCE_DIR}/platform/win32/frame_panel.js
  # The inspector's replay, loaded when its panel opens.
  $<TARGET_FILE:anemometer-replay>
  $<TARGET_FILE_DIR:anemometer-replay>/anemometer-replay.wasm)

# Gathered afresh at every build, so that no file dropped from the list
# stays behind in the bundle.
set(WEB_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
add_custom_target(web_bundle ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${WEB_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${WEB_BUNDLE_FILES} ${WEB_BUNDLE_DIR}
  DEPENDS anemometer anemometer-replay
  COMMAND_EXPAND_LISTS
  COMMENT "The page's files in bundle/")

# The release's web zip: bundle/ as anemometer-web-VERSION/, dated with the
# release so that the same files give the same zip.
set(WEB_ZIP_NAME anemometer-web-${PROJECT_VERSION})
set(WEB_ZIP ${CMAKE_BINARY_DIR}/${WEB_ZIP_NAME}.zip)
add_custom_target(web-zip ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${WEB_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${WEB_BUNDLE_DIR} ${CMAKE_BINARY_DIR}/zip/${WEB_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
    ${CMAKE_COMMAND} -E tar cf ${WEB_ZIP} --format=zip --mtime=${ANEMOMETER_RELEASE_DATE} -- ${WEB_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
  BYPRODUCTS ${WEB_ZIP}
  COMMENT "${WEB_ZIP_NAME}.zip")
add_dependencies(web-zip web_bundle)
