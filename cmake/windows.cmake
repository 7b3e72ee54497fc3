# Windows: the program on the real Win32, Direct3D 9 and D3DX 9 (d3dx9_43.dll).
# Cross-compiled here with mingw-w64 (cmake/mingw-w64-x86_64.cmake); a native
# mingw-w64 toolchain (MSYS2) builds it the same way, and MSVC with the
# D3DX 9 headers and import library of the DirectX SDK (June 2010).
#
#   anemometer.exe          the program (GUI subsystem, WinMain)
#   anemometer-capture.exe  renders frame N with given key presses to a PNG
#   d3dx_probe.exe          prints the D3DX matrix results the program relies on
#
# The C and C++ runtimes are linked statically, so the .exe files need only
# DLLs that Windows ships, and d3dx9_43.dll from the DirectX 9 runtime.
enable_language(RC)

set(WINDOWS_PROGRAMS anemometer d3dx_probe)

# The program calls the wide (W) functions by name; UNICODE makes the
# headers' generic macros (IDC_ARROW and the like) wide to match, as the
# stand-in's are.
target_compile_definitions(anemometer_system PUBLIC UNICODE _UNICODE)

if(MINGW)
  target_link_libraries(anemometer_system PUBLIC d3d9 d3dx9_43 user32)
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
  target_link_libraries(anemometer_system PUBLIC d3d9 ${D3DX_LIBRARY} user32)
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

add_executable(anemometer WIN32 ${WINDOWS_RESOURCES})
target_link_libraries(anemometer PRIVATE anemometer_system)
target_link_options(anemometer PRIVATE ${WINDOWS_GUI_LINK_OPTIONS})

add_executable(d3dx_probe ${CMAKE_SOURCE_DIR}/tests/tools/d3dx_probe.cpp ${WINDOWS_RESOURCES})
target_link_libraries(d3dx_probe PRIVATE anemometer_system)

# stb's headers are plain C and platform-neutral: Debian's libstb-dev on the
# host serves the cross build; elsewhere pass -DSTB_INCLUDE_DIR=<folder>.
find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include PATH_SUFFIXES stb
  NO_CMAKE_FIND_ROOT_PATH)
if(STB_INCLUDE_DIR)
  add_library(anemometer_image STATIC ${CMAKE_SOURCE_DIR}/tools/capture/image.cpp
    ${CMAKE_SOURCE_DIR}/tools/capture/output_file.cpp
    ${CMAKE_SOURCE_DIR}/tools/capture/name_pattern.cpp)
  target_include_directories(anemometer_image PUBLIC ${CMAKE_SOURCE_DIR})
  target_include_directories(anemometer_image SYSTEM PRIVATE ${STB_INCLUDE_DIR})
  if(MSVC)
    set_property(TARGET anemometer_image PROPERTY MSVC_RUNTIME_LIBRARY
      "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
  add_executable(anemometer-capture ${CMAKE_SOURCE_DIR}/tools/capture/capture.cpp
    ${WINDOWS_RESOURCES})
  target_link_libraries(anemometer-capture PRIVATE anemometer_harness anemometer_image)
  list(APPEND WINDOWS_PROGRAMS anemometer-capture)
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
