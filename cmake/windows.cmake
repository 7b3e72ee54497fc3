# Windows: the program on the real Win32, Direct3D 9 and D3DX 9.
# Cross-compiled here with mingw-w64 (cmake/mingw-w64-x86_64.cmake); a native
# mingw-w64 toolchain (MSYS2) builds it the same way, and MSVC with the
# D3DX 9 headers and import library of the DirectX SDK (June 2010).
#
#   anemometer.exe          the program (GUI subsystem, WinMain)
#   anemometer-capture.exe  renders frame N with given key presses to a PNG
#   d3dx_probe.exe          prints the D3DX matrix results the program relies on,
#                           as d3dx9_43.dll computes them (it imports the DLL)
#   d3dx_probe_entry.exe    the same through the programs' own D3DX entry points
#   standin_device_probe.exe  checks the stand-in's device behind Windows' own
#                           Direct3D 9 interfaces (the inspector's second device)
#
# The C and C++ runtimes are linked statically, so the .exe files need only
# DLLs that Windows ships. The programs do not import d3dx9_43.dll (which a
# stock Windows lacks): they link anemometer_d3dx
# (platform/d3dx9/d3dx9_windows.cpp), whose D3DX functions take the DLL's
# when it can be loaded and the stand-in's arithmetic otherwise.
enable_language(RC)

set(WINDOWS_PROGRAMS anemometer d3dx_probe d3dx_probe_entry)

# The program calls the wide (W) functions by name; UNICODE makes the
# headers' generic macros (IDC_ARROW and the like) wide to match, as the
# stand-in's are.
target_compile_definitions(anemometer_system PUBLIC UNICODE _UNICODE)

if(MINGW)
  target_link_libraries(anemometer_system PUBLIC d3d9 user32)
  set(D3DX_IMPORT_LIBRARY d3dx9_43)
  # -static takes libstdc++, libgcc and winpthread from their archives; the
  # system DLLs still come through their import libraries.
  set(WINDOWS_LINK_OPTIONS -static-libgcc -static-libstdc++ -static)
  # The program's WinMain lives in the system library, which the linker has
  # passed by the time the C runtime asks for it. 32-bit Windows decorates
  # the __stdcall name with a leading underscore and its argument bytes.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(WINDOWS_GUI_LINK_OPTIONS -Wl,--undefined=_WinMain@16)
  else()
    set(WINDOWS_GUI_LINK_OPTIONS -Wl,--undefined=WinMain)
  endif()
  # Some mingw-w64 distributions (MSYS2) link a default manifest of their own
  # (asInvoker too) into every program; a second one with id 1 would not link.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=default-manifest.o
    OUTPUT_VARIABLE toolchain_manifest OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${toolchain_manifest}" AND EXISTS "${toolchain_manifest}")
    set(toolchain_has_manifest TRUE)
  endif()
elseif(MSVC)
  # D3DX 9 is not part of the Windows SDK: take it from the DirectX SDK
  # (June 2010), whose installer sets DXSDK_DIR, or from D3DX_ROOT (a folder
  # with Include/ and Lib/x64/, e.g. the Microsoft.DXSDK.D3DX NuGet package's
  # build/native).
  if(DEFINED ENV{DXSDK_DIR})
    set(D3DX_ROOT "$ENV{DXSDK_DIR}" CACHE PATH "Folder with Include/d3dx9.h and Lib/x64/d3dx9.lib")
  endif()
  find_path(D3DX_INCLUDE_DIR d3dx9.h HINTS ${D3DX_ROOT}/Include ${D3DX_ROOT}/include REQUIRED)
  find_library(D3DX_LIBRARY d3dx9 HINTS ${D3DX_ROOT}/Lib/x64 ${D3DX_ROOT}/release/lib/x64
    REQUIRED)
  target_include_directories(anemometer_system SYSTEM PUBLIC ${D3DX_INCLUDE_DIR})
  target_link_libraries(anemometer_system PUBLIC d3d9 user32)
  set(D3DX_IMPORT_LIBRARY ${D3DX_LIBRARY})
  set_property(TARGET anemometer_system PROPERTY MSVC_RUNTIME_LIBRARY
    "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  set_property(TARGET anemometer_harness PROPERTY MSVC_RUNTIME_LIBRARY
    "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  # The manifest comes from app/anemometer.rc, not from the linker.
  set(WINDOWS_LINK_OPTIONS /MANIFEST:NO)
  set(WINDOWS_GUI_LINK_OPTIONS "")
else()
  message(FATAL_ERROR "The Windows build knows mingw-w64 and MSVC; "
    "${CMAKE_CXX_COMPILER_ID} needs its own flags for the static runtime and the manifest.")
endif()

# The application manifest (asInvoker) as resource RT_MANIFEST 1.
set(WINDOWS_RESOURCES ${CMAKE_SOURCE_DIR}/app/anemometer.rc)
set_source_files_properties(${WINDOWS_RESOURCES} PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/app/anemometer.manifest
  INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/app)
if(toolchain_has_manifest)
  message(STATUS "The toolchain links its own default manifest (${toolchain_manifest}): "
    "app/anemometer.manifest is left out")
  set(WINDOWS_RESOURCES "")
endif()

# The D3DX functions the programs call, defined with the DirectX headers'
# prototypes: d3dx9_43.dll's where it loads, our own otherwise. A program
# links either this or the DLL's import library (D3DX_IMPORT_LIBRARY), never
# both, as the two define the same names: the system library brings this one
# unless the program's property ANEMOMETER_D3DX_IMPORT is true. (Each comes
# after the system library on the link line, which is what uses them.)
add_library(anemometer_d3dx STATIC ${CMAKE_SOURCE_DIR}/platform/d3dx9/d3dx9_windows.cpp
  ${CMAKE_SOURCE_DIR}/platform/d3dx9/d3dx9_math.cpp)
if(MSVC)
  target_include_directories(anemometer_d3dx SYSTEM PRIVATE ${D3DX_INCLUDE_DIR})
  set_property(TARGET anemometer_d3dx PROPERTY MSVC_RUNTIME_LIBRARY
    "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()
target_link_libraries(anemometer_system PUBLIC
  "$<IF:$<BOOL:$<TARGET_PROPERTY:ANEMOMETER_D3DX_IMPORT>>,${D3DX_IMPORT_LIBRARY},anemometer_d3dx>")

add_executable(anemometer WIN32 ${WINDOWS_RESOURCES})
target_link_libraries(anemometer PRIVATE anemometer_system)
target_link_options(anemometer PRIVATE ${WINDOWS_GUI_LINK_OPTIONS})

# The D3DX cross-check's Windows side: the DLL's functions, imported, and the
# same table through anemometer_d3dx.
add_executable(d3dx_probe ${CMAKE_SOURCE_DIR}/tests/tools/d3dx_probe.cpp ${WINDOWS_RESOURCES})
target_link_libraries(d3dx_probe PRIVATE anemometer_system)
set_property(TARGET d3dx_probe PROPERTY ANEMOMETER_D3DX_IMPORT ON)
add_executable(d3dx_probe_entry ${CMAKE_SOURCE_DIR}/tests/tools/d3dx_probe.cpp
  ${WINDOWS_RESOURCES})
target_link_libraries(d3dx_probe_entry PRIVATE anemometer_system)

# stb's headers are plain C and platform-neutral: Debian's libstb-dev on the
# host serves the cross build; elsewhere pass -DSTB_INCLUDE_DIR=<folder>.
find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include PATH_SUFFIXES stb
  NO_CMAKE_FIND_ROOT_PATH)
if(STB_INCLUDE_DIR)
  include(${CMAKE_SOURCE_DIR}/tools/cli/cli.cmake)
  add_library(anemometer_image STATIC ${CMAKE_SOURCE_DIR}/tools/capture/image.cpp
    ${CMAKE_SOURCE_DIR}/tools/capture/name_pattern.cpp)
  target_include_directories(anemometer_image PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(anemometer_image PUBLIC anemometer_cli)
  target_include_directories(anemometer_image SYSTEM PRIVATE ${STB_INCLUDE_DIR})
  if(MSVC)
    set_property(TARGET anemometer_image PROPERTY MSVC_RUNTIME_LIBRARY
      "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
  # --trace: the call recorder the stand-in device keeps, over the real
  # device (tools/capture/recording_device.h).
  add_library(anemometer_recorder STATIC ${CMAKE_SOURCE_DIR}/platform/d3d9/recorder.cpp)
  target_include_directories(anemometer_recorder PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  if(MSVC)
    set_property(TARGET anemometer_recorder PROPERTY MSVC_RUNTIME_LIBRARY
      "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
  add_executable(anemometer-capture ${CMAKE_SOURCE_DIR}/tools/capture/capture.cpp
    ${CMAKE_SOURCE_DIR}/tools/capture/recording_device.cpp ${WINDOWS_RESOURCES})
  target_link_libraries(anemometer-capture PRIVATE anemometer_harness anemometer_image
    anemometer_recorder)
  list(APPEND WINDOWS_PROGRAMS anemometer-capture)
  # The stand-in's software device for the inspector, next to the real
  # Direct3D 9: built against the platform's headers
  # (platform/windows_headers/), showing its pictures through GDI.
  include(${CMAKE_SOURCE_DIR}/cmake/standin.cmake)
  add_raster_library(raster)
  add_library(standin_device STATIC ${STANDIN_DEVICE_SOURCES}
    ${CMAKE_SOURCE_DIR}/platform/win32/host_gdi.cpp)
  target_include_directories(standin_device BEFORE PUBLIC
    ${CMAKE_SOURCE_DIR}/platform/windows_headers)
  target_include_directories(standin_device PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(standin_device PUBLIC raster gdi32 user32)
  if(MSVC)
    foreach(library raster standin_device)
      set_property(TARGET ${library} PROPERTY MSVC_RUNTIME_LIBRARY
        "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    endforeach()
  endif()
  # The stand-in's device behind the platform's interfaces, checked under
  # Wine (tests/windows/standin_device_probe.cpp).
  add_executable(standin_device_probe ${CMAKE_SOURCE_DIR}/tests/windows/standin_device_probe.cpp
    ${WINDOWS_RESOURCES})
  target_include_directories(standin_device_probe PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(standin_device_probe PRIVATE standin_device)
  list(APPEND WINDOWS_PROGRAMS standin_device_probe)
  # anemometer-inspect.exe: the frame inspector, replaying on Direct3D 9
  # and on the stand-in's device.
  include(${CMAKE_SOURCE_DIR}/tools/replay/replay_tool.cmake)
  list(APPEND WINDOWS_PROGRAMS anemometer-inspect)
else()
  message(STATUS "anemometer-capture.exe: SKIP (stb_image_write.h not found; "
    "pass -DSTB_INCLUDE_DIR=<folder>)")
endif()

# --- bench_frame.exe: bench/bench_frame.cpp for the Windows side of
# `make bench` (bench/bench_frame.cmake builds this tree and runs it under
# Wine with bench/bench_wine.sh). ---
add_executable(bench_frame ${CMAKE_SOURCE_DIR}/bench/bench_frame.cpp ${WINDOWS_RESOURCES})
target_link_libraries(bench_frame PRIVATE anemometer_harness)
list(APPEND WINDOWS_PROGRAMS bench_frame)
# --- end of bench_frame.exe ---

foreach(program ${WINDOWS_PROGRAMS})
  target_link_options(${program} PRIVATE ${WINDOWS_LINK_OPTIONS})
  if(MSVC)
    set_property(TARGET ${program} PROPERTY MSVC_RUNTIME_LIBRARY
      "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
endforeach()

# --- windows-zip: anemometer-VERSION-windows-ARCH.zip in this tree, what a
# user downloads (packaging/windows/zip.cmake): the program, the capture
# tool and the inspector, README.txt, LICENSE and THIRD_PARTY.md in one folder. The .exe files
# import no DLL beyond Windows' own and d3d9. Part of the default build (it
# takes about a second), so that a build of the tree leaves it up to date. ---
if(TARGET anemometer-capture)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(ZIP_ARCH i686)
    set(ZIP_ARCH_TEXT "32-bit (i686): runs on 32- and 64-bit Windows")
  else()
    set(ZIP_ARCH x86_64)
    set(ZIP_ARCH_TEXT "64-bit (x86-64)")
  endif()
  set(ZIP_FOLDER anemometer-${PROJECT_VERSION}-windows-${ZIP_ARCH})
  set(WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${ZIP_FOLDER}.zip)
  # Windows' own editors show either line ending; CRLF suits the older ones.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/README.txt.in
    ${CMAKE_BINARY_DIR}/zip/README.txt @ONLY NEWLINE_STYLE CRLF)
  set(zip_files ${CMAKE_BINARY_DIR}/zip/README.txt ${CMAKE_SOURCE_DIR}/LICENSE
    ${CMAKE_SOURCE_DIR}/THIRD_PARTY.md)
  add_custom_command(OUTPUT ${WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DZIP=${WINDOWS_ZIP} -DFOLDER=${ZIP_FOLDER} -DSTRIP=${CMAKE_STRIP}
      "-DPROGRAMS=$<TARGET_FILE:anemometer>$<SEMICOLON>$<TARGET_FILE:anemometer-capture>$<SEMICOLON>$<TARGET_FILE:anemometer-inspect>"
      "-DFILES=${zip_files}"
      -P ${CMAKE_SOURCE_DIR}/packaging/windows/zip.cmake
    DEPENDS anemometer anemometer-capture anemometer-inspect ${zip_files}
      ${CMAKE_SOURCE_DIR}/packaging/windows/zip.cmake
    VERBATIM)
  add_custom_target(windows-zip ALL DEPENDS ${WINDOWS_ZIP})
else()
  add_custom_target(windows-zip
    COMMAND ${CMAKE_COMMAND} -E echo "windows-zip: no anemometer-capture.exe (stb_image_write.h not found)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
# --- end of windows-zip ---
