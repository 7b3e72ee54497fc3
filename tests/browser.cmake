# The browser build in headless Chromium (tests/browser/browser_test.py): the
# page's title, frames read from the canvas against the Linux capture tool
# pixel for pixel, sent as keys (F5 does not reload) and through the page's
# controls (touch, mouse, pen, Enter), a held control's repeats, the layout at
# phone, tablet and desktop sizes (screenshots left in browser-output/),
# pressed states, focus (inside a frame too), fullscreen, accessibility, a
# hidden page, Back after leaving, leaving for good (the program's closing
# path), a clean console and the canvas's size in device pixels. The
# inspector's replay module beside anemometer-inspect on the same trace
# (tests/browser/replay_module_test.py).
#
# Registered only when emscripten, Chromium and Debian's python3 with
# python3-websocket are there; otherwise one test reports what is missing and
# is skipped. Turn the group off with -DANEMOMETER_BROWSER_TESTS=OFF.
option(ANEMOMETER_BROWSER_TESTS "Build for the browser and test it in headless Chromium" ON)

set(browser_missing "")
if(ANEMOMETER_BROWSER_TESTS)
  find_program(EMCMAKE_PROGRAM emcmake)
  find_program(CHROMIUM_PROGRAM NAMES chromium chromium-browser)
  find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  # The DevTools client's module, named as its Debian package when missing.
  set(python3-websocket OFF)
  if(SYSTEM_PYTHON)
    execute_process(COMMAND ${SYSTEM_PYTHON} -c "import websocket"
      RESULT_VARIABLE no_websocket OUTPUT_QUIET ERROR_QUIET)
    if(NOT no_websocket)
      set(python3-websocket ON)
    endif()
  endif()
  list_missing(browser_missing EMCMAKE_PROGRAM CHROMIUM_PROGRAM SYSTEM_PYTHON python3-websocket)
else()
  set(browser_missing "turned off by ANEMOMETER_BROWSER_TESTS=OFF")
endif()

if(browser_missing)
  skip_test_group(browser browser "Browser build in headless Chromium" "${browser_missing}"
    emscripten chromium python3-websocket)
  return()
endif()
message(STATUS "Browser tests: emscripten ${EMCMAKE_PROGRAM}, Chromium ${CHROMIUM_PROGRAM}")

# The browser build from the same sources, a sub-build with emscripten's
# toolchain. Debian's emscripten runs on the system's node, which finds its
# modules in /usr/share/nodejs.
include(ExternalProject)
set(BROWSER_BUILD_DIR ${CMAKE_BINARY_DIR}/web)
set(browser_environment ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
ExternalProject_Add(anemometer_browser
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${BROWSER_BUILD_DIR}
  CONFIGURE_COMMAND ${browser_environment} ${EMCMAKE_PROGRAM} ${CMAKE_COMMAND}
    -S ${CMAKE_SOURCE_DIR} -B ${BROWSER_BUILD_DIR} -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${browser_environment} ${CMAKE_COMMAND} --build ${BROWSER_BUILD_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${BROWSER_BUILD_DIR}/bundle/index.html ${BROWSER_BUILD_DIR}/bundle/anemometer.js
    ${BROWSER_BUILD_DIR}/bundle/anemometer.wasm
    ${BROWSER_BUILD_DIR}/anemometer-web-${PROJECT_VERSION}.zip)
add_dependencies(anemometer_browser anemometer-capture anemometer-inspect compare_png)

# The page is loaded from the release's zip as a user unpacks it (the
# fixture, which also checks what the zip holds).
set(BROWSER_BUNDLE_DIR ${CMAKE_CURRENT_BINARY_DIR}/browser-bundle)
add_test(NAME browser.bundle
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/bundle.py
    ${BROWSER_BUILD_DIR}/anemometer-web-${PROJECT_VERSION}.zip ${BROWSER_BUILD_DIR}/bundle
    ${BROWSER_BUNDLE_DIR})
set_tests_properties(browser.bundle PROPERTIES FIXTURES_SETUP browser_bundle LABELS browser)

add_test(NAME browser.page
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/browser_test.py
    ${BROWSER_BUNDLE_DIR}/anemometer-web-${PROJECT_VERSION} $<TARGET_FILE:anemometer-capture>
    $<TARGET_FILE:compare_png> ${CMAKE_CURRENT_BINARY_DIR}/browser-output)
set_tests_properties(browser.page PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED browser_bundle
  LABELS browser ENVIRONMENT "SDL_VIDEODRIVER=dummy;CHROMIUM=${CHROMIUM_PROGRAM}")
# The page's frame inspector (tests/browser/panel_test.py): Inspect holds the
# program at the next frame, whose trace (shown and downloaded) is the capture
# tool's; each draw's picture and a pixel's history are anemometer-inspect's;
# Resume goes on from the next frame; the panel at phone and desktop sizes
# (screenshots left in browser-output/); the page's first load under 150 KiB.
add_test(NAME browser.panel
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/panel_test.py
    ${BROWSER_BUNDLE_DIR}/anemometer-web-${PROJECT_VERSION} $<TARGET_FILE:anemometer-capture>
    $<TARGET_FILE:anemometer-inspect> $<TARGET_FILE:compare_png>
    ${CMAKE_CURRENT_BINARY_DIR}/browser-output)
set_tests_properties(browser.panel PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED browser_bundle
  LABELS browser ENVIRONMENT "SDL_VIDEODRIVER=dummy;CHROMIUM=${CHROMIUM_PROGRAM}")
# The replay module loaded beside the page as the page loads it, its draws,
# pictures, pixel histories and refusals against anemometer-inspect's.
add_test(NAME browser.replay_module
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/replay_module_test.py
    ${BROWSER_BUNDLE_DIR}/anemometer-web-${PROJECT_VERSION} $<TARGET_FILE:anemometer-capture>
    $<TARGET_FILE:anemometer-inspect> $<TARGET_FILE:compare_png>
    ${CMAKE_CURRENT_BINARY_DIR}/browser-output)
set_tests_properties(browser.replay_module PROPERTIES TIMEOUT 300
  FIXTURES_REQUIRED browser_bundle LABELS browser
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;CHROMIUM=${CHROMIUM_PROGRAM}")
# The page's sin and cos give the C library's bits (tests/browser/trig_bits_test.py).
find_program(NODE_PROGRAM node)
if(NODE_PROGRAM)
  add_test(NAME browser.trig_bits
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/trig_bits_test.py ${NODE_PROGRAM}
      ${BROWSER_BUILD_DIR}/trig_bits_page.js ${BROWSER_BUILD_DIR}/trig_bits_library.js)
  set_tests_properties(browser.trig_bits PROPERTIES LABELS browser TIMEOUT 120)
  # The page's kernels draw what the scalar paths draw: the program's frames
  # and edge cases, bit for bit (tests/browser/kernels.cpp; its exit code).
  add_test(NAME browser.kernels COMMAND ${NODE_PROGRAM} ${BROWSER_BUILD_DIR}/page_kernels.js)
  set_tests_properties(browser.kernels PROPERTIES LABELS browser TIMEOUT 300)
endif()
# make serve-web: the bundle's files and nothing else of the build tree, and
# a busy port refused in one line.
add_test(NAME browser.serve_web
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/browser/serve_web_test.py
    ${CMAKE_SOURCE_DIR} ${BROWSER_BUILD_DIR})
set_tests_properties(browser.serve_web PROPERTIES LABELS browser TIMEOUT 300)
