# The Windows build under Wine (tests/windows/*.sh): the program's window,
# keys and exit code; its pictures against the stand-in's; Wine's D3DX
# against the stand-in's. The Windows programs are cross-built with mingw-w64
# in the sub-build ${CMAKE_BINARY_DIR}/windows as part of this build.
#
# Registered only when mingw-w64, Wine, Xvfb, xdotool and ImageMagick are all
# there; otherwise one test reports what is missing and is skipped. Turn the
# whole group off with -DANEMOMETER_WINDOWS_TESTS=OFF.
#
# The tests share one Wine prefix, created fresh by the fixture
# windows.prefix.create and deleted by windows.prefix.remove; they take turns
# (resource lock wine_prefix), each on its own Xvfb display.
option(ANEMOMETER_WINDOWS_TESTS "Cross-build for Windows and test it under Wine" ON)

set(windows_missing "")
if(ANEMOMETER_WINDOWS_TESTS)
  find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
  find_program(WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
  find_program(XVFB_PROGRAM Xvfb)
  find_program(XDOTOOL_PROGRAM xdotool)
  find_program(IMAGEMAGICK_IMPORT import)
  find_program(IMAGEMAGICK_CONVERT convert)
  list_missing(windows_missing MINGW_CXX WINE_LOADER XVFB_PROGRAM XDOTOOL_PROGRAM
    IMAGEMAGICK_IMPORT IMAGEMAGICK_CONVERT)
else()
  set(windows_missing "turned off by ANEMOMETER_WINDOWS_TESTS=OFF")
endif()

if(windows_missing)
  skip_test_group(windows windows "Windows build under Wine" "${windows_missing}"
    g++-mingw-w64-x86-64-posix wine64 xvfb xdotool imagemagick)
  return()
endif()
message(STATUS "Windows tests: mingw-w64 ${MINGW_CXX}, Wine ${WINE_LOADER}")

# The Windows programs, cross-built from the same sources. Always handed to
# the sub-build's own build, which knows what is out of date.
include(ExternalProject)
set(WINDOWS_PROGRAMS anemometer.exe anemometer-capture.exe anemometer-inspect.exe d3dx_probe.exe
  d3dx_probe_entry.exe standin_device_probe.exe)
# One cross-build: the target NAME building the programs and the zip
# (anemometer-VERSION-windows-ARCH.zip) into DIR with the
# mingw-w64 toolchain file cmake/mingw-w64-ARCH.cmake.
function(add_windows_build name dir toolchain)
  list(TRANSFORM WINDOWS_PROGRAMS PREPEND ${dir}/ OUTPUT_VARIABLE byproducts)
  string(REGEX REPLACE "^mingw-w64-" "" arch ${toolchain})
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${byproducts} ${dir}/anemometer-${PROJECT_VERSION}-windows-${arch}.zip)
endfunction()
set(WINDOWS_BUILD_DIR ${CMAKE_BINARY_DIR}/windows)
add_windows_build(anemometer_windows ${WINDOWS_BUILD_DIR} mingw-w64-x86_64)

# What is checked in a cross-build without running it: the programs' PE
# headers (tests/windows/pe_header.sh) and the window class record's layout
# as the compiler COMPILER lays it out (tests/windows/class_record.cpp).
function(add_windows_static_tests group dir machine compiler)
  add_test(NAME ${group}.pe-header
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/pe_header.sh ${machine} ${dir})
  add_test(NAME ${group}.class-record
    COMMAND ${compiler} -std=c++17 -fsyntax-only -I${CMAKE_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/windows/class_record.cpp)
  set_tier(windows ${group}.pe-header ${group}.class-record)
endfunction()
add_windows_static_tests(windows ${WINDOWS_BUILD_DIR} x86-64 ${MINGW_CXX})

set(WINE_PREFIX_DIR ${CMAKE_BINARY_DIR}/wine-prefix)
set(WINDOWS_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows-output)
set(WINDOWS_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(wine_environment "WINE=${WINE_LOADER}")

add_test(NAME windows.prefix.create
  COMMAND bash ${WINDOWS_SCRIPTS}/prefix.sh create ${WINE_PREFIX_DIR})
add_test(NAME windows.prefix.remove
  COMMAND bash ${WINDOWS_SCRIPTS}/prefix.sh remove ${WINE_PREFIX_DIR})
set_tests_properties(windows.prefix.create PROPERTIES LABELS windows
  FIXTURES_SETUP windows_wine RESOURCE_LOCK wine_prefix TIMEOUT 420
  ENVIRONMENT "${wine_environment}")
set_tests_properties(windows.prefix.remove PROPERTIES LABELS windows
  FIXTURES_CLEANUP windows_wine RESOURCE_LOCK wine_prefix TIMEOUT 60
  ENVIRONMENT "${wine_environment}")

function(add_wine_test name timeout)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS windows
    FIXTURES_REQUIRED windows_wine RESOURCE_LOCK wine_prefix TIMEOUT ${timeout}
    ENVIRONMENT "${wine_environment}")
endfunction()

# The program itself: window, picture, F2 / F1, closed by Alt+F4 and by the
# close box's request (the X11 helper of tests/e2e; that case needs libX11)
# with exit code 0.
set(wine_close_methods alt-f4)
if(TARGET close_request)
  list(APPEND wine_close_methods close-request)
endif()
function(add_wine_window_tests group exe out)
  foreach(how ${wine_close_methods})
    set(helper "")
    if(how STREQUAL "close-request")
      set(helper $<TARGET_FILE:close_request>)
    endif()
    add_wine_test(${group}.window.${how} 180
      bash ${WINDOWS_SCRIPTS}/window.sh ${WINE_PREFIX_DIR} ${exe} ${out} ${how} ${helper})
  endforeach()
endfunction()
add_wine_window_tests(windows ${WINDOWS_BUILD_DIR}/anemometer.exe ${WINDOWS_OUTPUT_DIR})

# Wine's d3dx9_43 against the stand-in, within 1 unit in the last place.
add_wine_test(windows.d3dx 120
  bash ${WINDOWS_SCRIPTS}/d3dx.sh ${WINE_PREFIX_DIR} ${WINDOWS_BUILD_DIR}/d3dx_probe.exe
  $<TARGET_FILE:d3dx_probe> ${WINDOWS_OUTPUT_DIR})

# The pictures: Wine's Direct3D 9 against the stand-in device, frame and keys
# as given, bounded by compare_png's options. Flat-shaded and wireframe
# pictures agree but for single pixels where an edge or line passes within
# rounding of a pixel centre: at least 99.9% (wireframe 99.5%, flat or
# Gouraud) of the pixels lit in either picture are identical. Gouraud colours may round the other
# way by one level: at least 99% identical, and at most 20 pixels differing
# by more than one level.
#
# Every frame drawn costs Wine most of a second on a busy machine, so the
# frames are few: the rotor's three arms are 120 degrees apart, so frames 60
# and 119 put the cups where 180 and 359 would (the rotor angle is the frame
# number modulo 360; windows.d3dx compares the rotation of every angle, and
# the wrap is tested in test_app). Each case's time limits grow with the
# frames it draws: Wine's start plus two seconds a frame.
if(TARGET anemometer-capture)
  set(flat --min-identical-lit 0.999)
  set(wire --min-identical-lit 0.995)
  set(smooth --min-identical-lit 0.99 --tolerance 1 --max-beyond 20)
  # name | frame | keys ("-" for none) | bounds
  set(picture_cases
    "frame-0|0|-|flat"
    "frame-1|1|-|flat"
    "frame-45|45|-|flat"
    "frame-90|90|-|flat"
    "frame-60|60|-|flat"
    "frame-119|119|-|flat"
    "wireframe|0|F2|wire"
    "gouraud-wireframe|0|F2,F5|wire"
    "gouraud-wireframe-80|80|F2,F5|wire"
    "gouraud-wireframe-left-15-up-5|17|F2,F5,LEFT*15,UP*5|wire"
    "gouraud-wireframe-pgdn-20|90|F2,F5,PGDN*20|wire"
    "gouraud-wireframe-right-20-down-10|10|F2,F5,RIGHT*20,DOWN*10|wire"
    "gouraud|0|F5|smooth"
    "pgup-10|0|PGUP*10|flat"
    "left-15-up-5|0|LEFT*15,UP*5|flat"
    "pgup-30|0|PGUP*30|flat"
    "pgup-35|0|PGUP*35|flat"
    "down-20-pgup-30|0|DOWN*20,PGUP*30|flat")
  foreach(case ${picture_cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 frame)
    list(GET fields 2 keys)
    list(GET fields 3 bounds)
    math(EXPR wine_seconds "90 + 2 * (${frame} + 1)")
    math(EXPR case_seconds "${wine_seconds} + 120")
    add_wine_test(windows.pictures.${name} ${case_seconds}
      env CAPTURE_WINE_SECONDS=${wine_seconds}
      bash ${WINDOWS_SCRIPTS}/capture_case.sh ${WINE_PREFIX_DIR}
      ${WINDOWS_BUILD_DIR}/anemometer-capture.exe $<TARGET_FILE:anemometer-capture>
      $<TARGET_FILE:compare_png> ${WINDOWS_OUTPUT_DIR}/pictures ${name} ${frame} ${keys}
      ${${bounds}})
  endforeach()

  # The .exe's own argument bounds and output checks, and a short sequence
  # against the stand-in's pictures.
  add_wine_test(windows.capture_tool 300
    bash ${WINDOWS_SCRIPTS}/capture_tool.sh ${WINE_PREFIX_DIR}
    ${WINDOWS_BUILD_DIR}/anemometer-capture.exe $<TARGET_FILE:anemometer-capture>
    $<TARGET_FILE:compare_png> ${WINDOWS_OUTPUT_DIR}/capture-tool ${flat})
  # --trace over Wine's Direct3D 9 (the recording device) against the
  # stand-in's trace of the same frame and keys: equal line for line, in
  # flat, wireframe and Gouraud shading and with the eye moved.
  set(trace_cases flat-15:15:- wireframe-40:40:F2 gouraud-80:80:F5,LEFT*15,UP*5
    pgup-down:0:PGUP*10,DOWN*20)
  # The 32-bit build's trace has the same calls, arguments, states and part
  # names, but its floats round otherwise in a few places, so these fields
  # may differ by rounding (1e-6 relative; measured up to 5e-7): the ring
  # points of the vertices (DrawPrimitive's "vertices") and some matrices
  # (SetTransform's "matrix", the State line's "world", "view" and
  # "projection"), made with the 32-bit C runtime's cos, sin and tan, which
  # round otherwise than the 64-bit one in the last bit (mesh/trig.h and the
  # programs' own D3DX), and with Wine's 32-bit d3dx9_43 (see below).
  set(windows32_trace_fields matrix,world,view,projection,vertices)
  add_wine_test(windows.same-trace 300
    bash ${WINDOWS_SCRIPTS}/same_trace.sh ${WINE_PREFIX_DIR}
    ${WINDOWS_BUILD_DIR}/anemometer-capture.exe $<TARGET_FILE:anemometer-capture>
    ${WINDOWS_OUTPUT_DIR}/same-trace ${trace_cases})
  # anemometer-inspect.exe on Wine's Direct3D 9 (tests/windows/replay_real_device.sh):
  # its replay of the Linux trace equals the Windows capture, and compare of
  # its steps with the stand-in's counts after the last draw the whole
  # frames' difference and names the first draw whose pictures differ; flat,
  # Gouraud and wireframe frames that differ somewhere.
  set(inspect_cases flat-pgup-down:0:PGUP*10,DOWN*20 gouraud-80:80:F5,LEFT*15,UP*5
    wireframe-40:40:F2)
  add_wine_test(windows.inspect-real 600
    bash ${WINDOWS_SCRIPTS}/replay_real_device.sh ${WINE_PREFIX_DIR}
    ${WINDOWS_BUILD_DIR}/anemometer-capture.exe ${WINDOWS_BUILD_DIR}/anemometer-inspect.exe
    $<TARGET_FILE:anemometer-capture> $<TARGET_FILE:anemometer-inspect>
    ${WINDOWS_OUTPUT_DIR}/inspect-real ${inspect_cases})
  # The inspector's second device: the stand-in's behind Windows' own
  # interfaces (tests/windows/standin_device_probe.cpp).
  add_wine_test(windows.standin-device 120
    bash ${WINDOWS_SCRIPTS}/run.sh ${WINE_PREFIX_DIR} 60 ${WINDOWS_BUILD_DIR}/standin_device_probe.exe)
  # Where Direct3D 9 makes no device (Wine's renderer set to no3d for the
  # run): one line and exit code 1 from each command that replays, no file.
  add_wine_test(windows.inspect-no-device 300
    bash ${WINDOWS_SCRIPTS}/no_device.sh ${WINE_PREFIX_DIR} ${WINDOWS_BUILD_DIR}/anemometer-inspect.exe
    $<TARGET_FILE:anemometer-capture> ${WINDOWS_OUTPUT_DIR}/inspect-no-device)
else()
  message(STATUS "Windows picture cross-check: SKIP (no anemometer-capture yet)")
endif()

# The 32-bit build (Debian's i686 mingw-w64) in the sub-build
# ${CMAKE_BINARY_DIR}/windows32, run by 32-bit Wine through WoW64 in the same
# prefix: the same window, keys and exit checks as the 64-bit program, and
# its pictures against the 64-bit program's. The cross-build and its static
# checks need only g++-mingw-w64-i686-posix; the runs need a machine that
# runs i386 programs (ANEMOMETER_I386_RUNS, cmake/i386.cmake), wine32:i386
# and the i386 libGL and Mesa, and are each reported skipped, with the
# reason, where one is missing.
find_program(MINGW32_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++)
list_missing(windows32_missing MINGW32_CXX)
if(windows32_missing)
  skip_test_group(windows32 windows "32-bit Windows build" "${windows32_missing}"
    g++-mingw-w64-i686-posix)
  return()
endif()

set(WINDOWS32_BUILD_DIR ${CMAKE_BINARY_DIR}/windows32)
add_windows_build(anemometer_windows32 ${WINDOWS32_BUILD_DIR} mingw-w64-i686)
add_windows_static_tests(windows32 ${WINDOWS32_BUILD_DIR} i386 ${MINGW32_CXX})

if(NOT ANEMOMETER_I386_RUNS)
  set(windows32_cannot_run "${ANEMOMETER_I386_REASON}")
else()
  # Debian's wine32 puts its 32-bit loader beside wine64's.
  find_program(WINE32_LOADER wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_file(LIBGL32 libGL.so.1 PATHS /usr/lib/i386-linux-gnu NO_DEFAULT_PATH)
  list_missing(windows32_cannot_run WINE32_LOADER LIBGL32)
  if(windows32_cannot_run)
    string(APPEND windows32_cannot_run
      " (Debian packages wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386)")
  endif()
endif()
set(windows32_run_tests "")
foreach(how ${wine_close_methods})
  list(APPEND windows32_run_tests windows32.window.${how})
endforeach()
if(TARGET anemometer-capture)
  list(APPEND windows32_run_tests windows32.same-pictures windows32.same-trace
    windows32.standin-device windows32.inspect-real)
endif()
if(windows32_cannot_run)
  message(STATUS "32-bit Windows programs under Wine: SKIP (${windows32_cannot_run})")
  foreach(name ${windows32_run_tests})
    skip_test(${name} windows "32-bit Windows programs under Wine: ${windows32_cannot_run}")
  endforeach()
  return()
endif()

add_wine_window_tests(windows32 ${WINDOWS32_BUILD_DIR}/anemometer.exe
  ${WINDOWS_OUTPUT_DIR}/windows32)

# Wine's 32-bit d3dx9_43 rounds some matrix elements otherwise than its
# 64-bit one (d3dx_probe.exe: 36 of the 450 rows differ, by one or a few
# units in the last place); the program's own arithmetic is the same (SSE2 in
# both). So the pictures may differ where that moves a line across a pixel
# centre or a Gouraud colour across a rounding boundary: at most 48 of the
# 480,000 pixels (a share of 0.9999 identical), at most 10 of them by more
# than one level (measured: up to 14 pixels by one level, 2 line pixels).
# Cases NAME:FRAME:KEYS: flat, wireframe and Gouraud at other angles and views
# (few frames: each is drawn twice under Wine; see the pictures above).
if(TARGET anemometer-capture)
  add_wine_test(windows32.same-pictures 300
    bash ${WINDOWS_SCRIPTS}/same_pictures.sh ${WINE_PREFIX_DIR}
    ${WINDOWS32_BUILD_DIR}/anemometer-capture.exe ${WINDOWS_BUILD_DIR}/anemometer-capture.exe
    $<TARGET_FILE:compare_png> ${WINDOWS_OUTPUT_DIR}/windows32 --min-identical 0.9999
    --tolerance 1 --max-beyond 10 --
    frame-45:45:- wireframe-40:40:F2 gouraud-left-up:80:F5,LEFT*15,UP*5
    gouraud-wireframe-60:60:F2,F5)
  # The 32-bit trace against the stand-in's (see windows32_trace_fields).
  add_wine_test(windows32.same-trace 300
    bash ${WINDOWS_SCRIPTS}/same_trace.sh ${WINE_PREFIX_DIR}
    ${WINDOWS32_BUILD_DIR}/anemometer-capture.exe $<TARGET_FILE:anemometer-capture>
    ${WINDOWS_OUTPUT_DIR}/windows32/same-trace --may-differ ${windows32_trace_fields}
    ${trace_cases})
  # The 32-bit inspector: as the 64-bit one, but its frame's trace rounds
  # otherwise (windows32_trace_fields), so the replay that must equal its
  # capture is of its own trace (--own-trace).
  add_wine_test(windows32.standin-device 120
    bash ${WINDOWS_SCRIPTS}/run.sh ${WINE_PREFIX_DIR} 60
    ${WINDOWS32_BUILD_DIR}/standin_device_probe.exe)
  add_wine_test(windows32.inspect-real 600
    bash ${WINDOWS_SCRIPTS}/replay_real_device.sh ${WINE_PREFIX_DIR}
    ${WINDOWS32_BUILD_DIR}/anemometer-capture.exe ${WINDOWS32_BUILD_DIR}/anemometer-inspect.exe
    $<TARGET_FILE:anemometer-capture> $<TARGET_FILE:anemometer-inspect>
    ${WINDOWS_OUTPUT_DIR}/windows32/inspect-real --own-trace ${inspect_cases})
endif()
