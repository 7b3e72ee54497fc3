# The Windows zips (the windows-zip target of each cross-build, made with the
# programs by tests/windows.cmake's sub-builds) as a user gets them:
#
#   GROUP.zip.contents   the zip unpacked and checked without running anything
#                        (tests/windows/zip_contents.sh): its files, the
#                        notices and README.txt, and each .exe importing only
#                        Windows' own DLLs and d3d9.dll, not d3dx9_43.dll
#   windows.zip.failure  the zip script's failures leave no zip behind
#
# and the unpacked programs run under Wine with Wine's d3dx9_43 disabled (as
# on a Windows without the DirectX runtime; d3dx-own) and enabled (d3dx-dll),
# each run saying where its D3DX functions came from: the window, F2 / F1 and
# Alt+F4 with exit code 0; the capture tool's frames against the Linux
# captures at tests/windows.cmake's bounds, and its traces against the Linux
# traces; and the D3DX entry points'
# results, first calls included, against the DLL's and the stand-in's.
#
# The 32-bit zip is built and checked on every machine with the i686
# mingw-w64; its programs run only where the machine runs i386 programs
# (ANEMOMETER_I386_RUNS), otherwise one test reports them skipped.
if(windows_missing)
  return() # tests/windows.cmake reported the group skipped
endif()

find_program(MINGW_STRIP x86_64-w64-mingw32-strip)
find_program(MINGW_OBJDUMP_x86_64 x86_64-w64-mingw32-objdump)
find_program(MINGW_OBJDUMP_i686 i686-w64-mingw32-objdump)
set(WINDOWS_ZIP_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(WINDOWS_ZIP_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows-zip-output)

add_test(NAME windows.zip.failure
  COMMAND bash ${WINDOWS_ZIP_SCRIPTS}/zip_failure.sh
    ${CMAKE_SOURCE_DIR}/packaging/windows/zip.cmake ${MINGW_STRIP}
    ${WINDOWS_ZIP_OUTPUT_DIR}/failure)
set_tests_properties(windows.zip.failure PROPERTIES LABELS windows TIMEOUT 60)

# GROUP.zip.contents for the cross-build in DIR (ARCH x86_64 or i686):
# unpacks the zip into OUTPUT/unpacked for the runs (fixture GROUP_zip).
function(add_zip_contents_test group dir arch output)
  add_test(NAME ${group}.zip.contents
    COMMAND bash ${WINDOWS_ZIP_SCRIPTS}/zip_contents.sh
      ${dir}/anemometer-${PROJECT_VERSION}-windows-${arch}.zip ${PROJECT_VERSION} ${arch}
      ${MINGW_OBJDUMP_${arch}} ${CMAKE_SOURCE_DIR} ${output} ${dir}/d3dx_probe.exe)
  set_tests_properties(${group}.zip.contents PROPERTIES LABELS windows TIMEOUT 60
    FIXTURES_SETUP ${group}_zip)
endfunction()

# A Wine run of the unpacked zip's programs, after its contents check.
function(add_zip_wine_test group name timeout)
  add_wine_test(${name} ${timeout} ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${group}_zip)
  set_property(TEST ${name} PROPERTY LABELS windows)
endfunction()

# The runs of GROUP's zip unpacked into OUTPUT, from the cross-build in DIR,
# once with each D3DX source. The programs' own D3DX gives the stand-in's
# results bit for bit (the Linux d3dx_probe's table) in both widths; the
# DLL's table is held to 1 ulp of it only where DLL_PROBE is that probe, not
# "-" (32-bit Wine's d3dx9_43 rounds some elements otherwise).
function(add_zip_runs group dir arch output dll_probe)
  set(unpacked ${output}/unpacked/anemometer-${PROJECT_VERSION}-windows-${arch})
  set(probe_dll ${dll_probe})
  set(probe_own $<TARGET_FILE:d3dx_probe>)
  foreach(source dll own)
    add_zip_wine_test(${group} ${group}.zip.window.d3dx-${source} 180
      env EXPECT_D3DX=${source}
      bash ${WINDOWS_SCRIPTS}/window.sh ${WINE_PREFIX_DIR} ${unpacked}/anemometer.exe
      ${output}/window-d3dx-${source} alt-f4)
    add_zip_wine_test(${group} ${group}.zip.d3dx.d3dx-${source} 180
      env EXPECT_D3DX=${source}
      bash ${WINDOWS_ZIP_SCRIPTS}/d3dx_entry.sh ${WINE_PREFIX_DIR} ${dir}/d3dx_probe_entry.exe
      ${dir}/d3dx_probe.exe ${probe_${source}} ${output}/d3dx-${source})
  endforeach()
endfunction()

# The capture tool's pictures from GROUP's unpacked zip against the Linux
# captures, cases as tests/windows.cmake's (name | frame | keys | bounds):
# solid, wireframe with Gouraud shading after camera moves, and Gouraud
# colours, at low frames (Wine takes most of a second a frame).
function(add_zip_picture_tests group arch output)
  set(unpacked ${output}/unpacked/anemometer-${PROJECT_VERSION}-windows-${arch})
  set(flat --min-identical-lit 0.999)
  set(wire --min-identical-lit 0.995)
  set(smooth --min-identical-lit 0.99 --tolerance 1 --max-beyond 20)
  set(cases
    "frame-1|1|-|flat"
    "gouraud-wireframe-left-15-up-5|17|F2,F5,LEFT*15,UP*5|wire"
    "gouraud|0|F5|smooth")
  foreach(source dll own)
    foreach(case ${cases})
      string(REPLACE "|" ";" fields "${case}")
      list(GET fields 0 name)
      list(GET fields 1 frame)
      list(GET fields 2 keys)
      list(GET fields 3 bounds)
      math(EXPR wine_seconds "90 + 2 * (${frame} + 1)")
      math(EXPR case_seconds "${wine_seconds} + 120")
      add_zip_wine_test(${group} ${group}.zip.pictures.${name}.d3dx-${source} ${case_seconds}
        env EXPECT_D3DX=${source} CAPTURE_WINE_SECONDS=${wine_seconds}
        bash ${WINDOWS_SCRIPTS}/capture_case.sh ${WINE_PREFIX_DIR}
        ${unpacked}/anemometer-capture.exe $<TARGET_FILE:anemometer-capture>
        $<TARGET_FILE:compare_png> ${output}/pictures-d3dx-${source} ${name} ${frame} ${keys}
        ${${bounds}})
    endforeach()
  endforeach()
endfunction()

add_zip_contents_test(windows ${WINDOWS_BUILD_DIR} x86_64 ${WINDOWS_ZIP_OUTPUT_DIR}/x86_64)
add_zip_runs(windows ${WINDOWS_BUILD_DIR} x86_64 ${WINDOWS_ZIP_OUTPUT_DIR}/x86_64
  $<TARGET_FILE:d3dx_probe>)
if(TARGET anemometer-capture)
  add_zip_picture_tests(windows x86_64 ${WINDOWS_ZIP_OUTPUT_DIR}/x86_64)
endif()

# The trace the unpacked zip's capture tool writes through Wine's Direct3D 9
# against the Linux capture tool's (tests/windows/same_trace.sh, the cases
# of tests/windows.cmake), with either D3DX source, and the unpacked
# inspector's examples; ARGN: same_trace.sh's --may-differ for the build.
function(add_zip_trace_tests group arch output)
  set(unpacked ${output}/unpacked/anemometer-${PROJECT_VERSION}-windows-${arch})
  foreach(source dll own)
    add_zip_wine_test(${group} ${group}.zip.trace.d3dx-${source} 300
      env EXPECT_D3DX=${source}
      bash ${WINDOWS_SCRIPTS}/same_trace.sh ${WINE_PREFIX_DIR} ${unpacked}/anemometer-capture.exe
      $<TARGET_FILE:anemometer-capture> ${output}/trace-d3dx-${source} ${ARGN} ${trace_cases})
  endforeach()
  # The unpacked inspector as README.txt shows it, and bad traces refused
  # as on Linux (tests/tools/replay_examples.sh, each program run under
  # Wine by tests/windows/run.sh).
  add_zip_wine_test(${group} ${group}.zip.inspect 600
    bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/replay_examples.sh ${output}/inspect
    ${unpacked}/anemometer-capture.exe ${unpacked}/anemometer-inspect.exe
    bash ${WINDOWS_SCRIPTS}/run.sh ${WINE_PREFIX_DIR} 300)
endfunction()
if(TARGET anemometer-capture)
  add_zip_trace_tests(windows x86_64 ${WINDOWS_ZIP_OUTPUT_DIR}/x86_64)
endif()

# The 32-bit zip: its own cross-build, unless tests/windows.cmake made one.
find_program(MINGW32_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++)
if(NOT MINGW32_CXX)
  skip_test(windows32.zip.skipped windows
    "the 32-bit Windows zip (missing: the i686 mingw-w64, Debian package g++-mingw-w64-i686-posix)")
  return()
endif()
if(NOT TARGET anemometer_windows32)
  set(WINDOWS32_BUILD_DIR ${CMAKE_BINARY_DIR}/windows32)
  add_windows_build(anemometer_windows32 ${WINDOWS32_BUILD_DIR} mingw-w64-i686)
endif()
add_zip_contents_test(windows32 ${WINDOWS32_BUILD_DIR} i686 ${WINDOWS_ZIP_OUTPUT_DIR}/i686)

if(NOT ANEMOMETER_I386_RUNS)
  if(ANEMOMETER_I386_REASON)
    set(reason "${ANEMOMETER_I386_REASON}")
  else()
    set(reason "not known to run i386 programs here (ANEMOMETER_I386_RUNS is not ON)")
  endif()
  message(STATUS "The 32-bit Windows zip's programs under Wine: SKIP (${reason})")
  skip_test(windows32.zip.runs.skipped windows "the 32-bit Windows zip under Wine: ${reason}")
  return()
endif()
add_zip_runs(windows32 ${WINDOWS32_BUILD_DIR} i686 ${WINDOWS_ZIP_OUTPUT_DIR}/i686 -)
if(TARGET anemometer-capture)
  add_zip_trace_tests(windows32 i686 ${WINDOWS_ZIP_OUTPUT_DIR}/i686
    --may-differ ${windows32_trace_fields})
endif()
