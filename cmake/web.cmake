# The browser: the program compiled to WebAssembly with emscripten, on the
# stand-in with the browser window host (platform/win32/host_browser.*).
# Gathers the page, index.html, anemometer.js and anemometer.wasm, into
# bundle/ in the build folder:
#
#   emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-web
include(${CMAKE_SOURCE_DIR}/cmake/standin.cmake)

# The options of every target of this build: those made below, and the
# program's own and the harness's libraries made before. WebAssembly
# features that every browser running the rasterizer's 128-bit SIMD has too:
# float-to-integer conversions without the range checks built around each
# one otherwise (the same results wherever C++ defines them), memory.copy and
# memory.fill for memcpy and memset, and sign extension in one instruction.
# And sin and cos taken as the functions they are, not as the compiler's
# built-ins: the page's own (platform/browser_trig.cpp, below) are then
# inlined into their callers at the link.
set(WEB_OPTIONS -mnontrapping-fptoint -mbulk-memory -msign-ext -fno-builtin-sin
  -fno-builtin-cos)
add_compile_options(${WEB_OPTIONS})
add_link_options(${WEB_OPTIONS})
target_compile_options(anemometer_system PRIVATE ${WEB_OPTIONS})
target_compile_options(anemometer_harness PRIVATE ${WEB_OPTIONS})

# Link-time optimisation over the program's and the stand-in's code
# together, so that calls from one source file into another can be inlined
# and the module optimised as a whole before V8 compiles it function by
# function. The page's frame is about 5 % quicker for it, and the module no
# larger.
set(WEB_LTO -flto)
add_compile_options(${WEB_LTO})
add_link_options(${WEB_LTO})
target_compile_options(anemometer_system PRIVATE ${WEB_LTO})
target_compile_options(anemometer_harness PRIVATE ${WEB_LTO})

# The stand-in twice from the same sources: `standin` for the inspector's
# replay module (tools/replay/), and `standin_page` for the page's program,
# whose rasterizer `raster_page` is without the fragment paths, which only
# the replay takes and which would weigh on the page's first load
# (STANDIN_FRAGMENT_SINK=0, public: the device then refuses a sink). The
# program's code links whichever its executable does.
foreach(variant "" _page)
  add_raster_library(raster${variant})
  add_library(standin${variant} STATIC ${STANDIN_CORE_SOURCES}
    ${CMAKE_SOURCE_DIR}/platform/win32/host_browser.cpp)
  target_include_directories(standin${variant} PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(standin${variant} PUBLIC raster${variant})
  # The rasterizer's SSE2 paths through emscripten's 128-bit SIMD.
  target_compile_options(raster${variant} PRIVATE -msimd128 -msse2)
  target_compile_options(standin${variant} PRIVATE -msimd128 -msse2)
endforeach()
target_compile_definitions(raster_page PUBLIC STANDIN_FRAGMENT_SINK=0)
target_include_directories(anemometer_system PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(anemometer_harness PUBLIC standin)

set(BROWSER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/win32/host_browser.js)
# The page's sin and cos (platform/browser_trig.cpp) in place of the C
# library's: one argument reduction for the cosine and sine of an angle, as
# the native build's sincos. Inside link-time optimisation, as sin and cos
# are not built-ins here (WEB_OPTIONS): the calls are plain calls, and the
# table's look-up is inlined into each caller, where a ring vertex's cosine
# and sine share one (about 4 % of the page's instructions a frame under
# node). As built-ins, the compiler's own calls to them would be made after
# the link's optimisation had dropped the definitions.
set(BROWSER_TRIG ${CMAKE_SOURCE_DIR}/platform/browser_trig.cpp)
# The page's Inspect (platform/page_frame_trace.cpp) joins the device's recorder
# to the window host's hold; only the page's program has the button.
add_executable(anemometer ${CMAKE_SOURCE_DIR}/platform/win32/main.cpp ${BROWSER_TRIG}
  ${CMAKE_SOURCE_DIR}/platform/page_frame_trace.cpp)
target_link_libraries(anemometer PRIVATE anemometer_system standin_page)
# The functions Asyncify instruments (below), one name a line, as emcc reads
# a list from a file (no shell quoting).
set(WEB_MAY_SUSPEND_FILE ${CMAKE_BINARY_DIR}/asyncify_only.txt)
set_target_properties(anemometer PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${BROWSER_SCRIPT};${WEB_MAY_SUSPEND_FILE}")
# The program's own loop runs unchanged: Present suspends it until the next
# animation frame (asyncify), or while the page inspects the frame it ends,
# and the page's script resumes it. The module is
# made by createAnemometer(config) (index.html), declaring no page globals.
#
# Asyncify instruments only the functions that may be on the stack while the
# program is suspended: main (the program's loop and frame are inlined into
# it), Direct3D 9's Present, the window host's present and its wait for the
# display, and the recorder's hand-over of an inspected frame to the page
# (inlined into Present) with the host's hold while the page shows it. Left
# to itself it takes every function that makes an indirect call (COM's
# methods, std::function) as one that may suspend, and instrumented the
# program's drawing and the device's calls as well: the page's frame was
# several per cent slower for it. Only functions that exist
# out of line can be named (binaryen warns of the others); should one on that
# path come out of line, it must be added here: browser.page and
# browser.panel (which inspects a frame) fail without it.
set(WEB_MAY_SUSPEND
  "main"
  "standin::d3d9::Device::Present*"
  "standin::presentToWindow*"
  "standin::win32::*")
list(JOIN WEB_MAY_SUSPEND "\n" may_suspend)
file(CONFIGURE OUTPUT ${WEB_MAY_SUSPEND_FILE} CONTENT "${may_suspend}\n")
target_link_options(anemometer PRIVATE
  "SHELL:--js-library ${BROWSER_SCRIPT}"
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=standin_browser_wait_frame,standin_browser_inspect_hold
  -sASYNCIFY_ONLY=@${WEB_MAY_SUSPEND_FILE}
  -sMODULARIZE=1
  -sEXPORT_NAME=createAnemometer
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  # Win32 reads a name pointer below 0x10000 as an atom (MAKEINTATOM), since
  # Windows maps nothing there; so must WebAssembly's memory keep it empty.
  -sGLOBAL_BASE=65536)

# The check of the page's sin and cos (tests/browser/trig_bits_test.py): one
# program built with them and with the C library's alone, run under node.
foreach(variant page library)
  add_executable(trig_bits_${variant} ${CMAKE_SOURCE_DIR}/tests/browser/trig_bits.cpp)
  target_link_options(trig_bits_${variant} PRIVATE -sENVIRONMENT=node
    -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1)
  set_target_properties(trig_bits_${variant} PROPERTIES SUFFIX ".js")
endforeach()
target_sources(trig_bits_page PRIVATE ${BROWSER_TRIG})

# A program run under node on the page's code: the harness starts the
# program on the browser host, headless.
function(web_node_program target)
  target_link_libraries(${target} PRIVATE anemometer_harness)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" LINK_DEPENDS ${BROWSER_SCRIPT})
  target_link_options(${target} PRIVATE "SHELL:--js-library ${BROWSER_SCRIPT}"
    -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    -sGLOBAL_BASE=65536)
endfunction()

# The check of the page's kernels (tests/browser/kernels.cpp): the program's
# frames and a table of edge cases drawn with the rasterizer's best paths
# for WebAssembly and with its scalar ones, run under node.
add_executable(page_kernels ${CMAKE_SOURCE_DIR}/tests/browser/kernels.cpp)
target_compile_options(page_kernels PRIVATE -msimd128 -msse2)
web_node_program(page_kernels)

# The frame benchmark on the page's code under node (bench/bench_browser.py,
# `make bench` builds it): bench_frame compiled as the page is, on the browser
# host, headless, without the page's Asyncify (nothing suspends it). Node
# runs the browser's engine: its instructions a frame under callgrind are
# steady from run to run, where the page's time moves with the machine's
# other work, and its time is a second view of the page's. (Linked with the
# page's Asyncify its frame is about 12 % slower under node; the page without
# it was 1 to 5 % quicker in Chromium.)
add_executable(page_bench_frame EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/bench_frame.cpp
  ${BROWSER_TRIG})
web_node_program(page_bench_frame)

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
  $<TARGET_FILE_DIR:anemometer-replay>/anemometer-replay.wasm
  # The licence and the notices of the code the page carries (Highway's,
  # Emscripten's runtime).
  ${CMAKE_SOURCE_DIR}/LICENSE
  ${CMAKE_SOURCE_DIR}/THIRD_PARTY.md)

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
