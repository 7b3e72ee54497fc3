# The stand-in's source lists (absolute paths), for every build that uses it:
#   STANDIN_DEVICE_SOURCES    the software Direct3D 9 device and the
#                             diagnostics channel
#   STANDIN_CORE_SOURCES      those, D3DPERF's events, D3DX 9 and the
#                             window-system-independent part of Win32
#   STANDIN_SDL_HOST_SOURCES  the Win32 stand-in's SDL window host
# A build links the core with one host: linux.cmake (and the fuzz targets)
# with SDL's, web.cmake with the browser's; and the core with a rasterizer
# library made by add_raster_library (below). windows.cmake links the
# device alone, with the GDI host (platform/win32/host_gdi.cpp), next to
# the platform's own Direct3D 9.
set(STANDIN_DEVICE_SOURCES
  platform/d3d9/device.cpp platform/d3d9/device_create.cpp platform/d3d9/device_draw.cpp
  platform/d3d9/device_present.cpp platform/d3d9/device_reset.cpp
  platform/d3d9/device_state.cpp platform/d3d9/recorder.cpp
  platform/d3d9/render_state_rules.cpp
  platform/d3d9/surface.cpp platform/d3d9/vertex_buffer.cpp
  platform/diagnostics.cpp)
list(TRANSFORM STANDIN_DEVICE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

set(STANDIN_CORE_SOURCES
  platform/win32/classes.cpp platform/win32/keys.cpp platform/win32/messages.cpp
  platform/win32/time.cpp platform/win32/windows.cpp
  platform/d3d9/events.cpp
  platform/d3dx9/d3dx9.cpp platform/d3dx9/d3dx9_math.cpp)
list(TRANSFORM STANDIN_CORE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
list(APPEND STANDIN_CORE_SOURCES ${STANDIN_DEVICE_SOURCES})

set(STANDIN_SDL_HOST_SOURCES
  platform/win32/host_sdl.cpp platform/win32/host_sdl_present.cpp)
list(TRANSFORM STANDIN_SDL_HOST_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The rasterizer (platform/raster/): clip-space vertices to pixels, with no
# COM and no windows. Its headers are included as "raster/...".
set(RASTER_SOURCES
  platform/raster/clear.cpp platform/raster/line.cpp platform/raster/pipeline.cpp
  platform/raster/level.cpp platform/raster/clear_kernels.cpp platform/raster/span.cpp
  platform/raster/span_kernels.cpp
  platform/raster/triangle.cpp)
list(TRANSFORM RASTER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

# The rasterizer as the static library `name`, for a build to link its
# stand-in with (each build makes its own, with its own options).
function(add_raster_library name)
  add_library(${name} STATIC ${RASTER_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  # Built for Windows, the rasterizer's fixed-function types are the
  # platform's (platform/windows_headers/raster/fixed_function.h).
  if(WIN32)
    target_include_directories(${name} BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/platform/windows_headers)
  endif()
  # Highway's headers (Debian's libhwy-dev): for a cross-compiler (emscripten,
  # mingw-w64) a copy of their folder alone in the build tree, so that it
  # sees nothing else of the system's include folder.
  if(CMAKE_CROSSCOMPILING)
    set(hwy_copy ${CMAKE_BINARY_DIR}/hwy/include)
    if(NOT EXISTS ${hwy_copy}/hwy/highway.h)
      find_path(HWY_INCLUDE_DIR hwy/highway.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
        NO_DEFAULT_PATH REQUIRED)
      file(COPY ${HWY_INCLUDE_DIR}/hwy DESTINATION ${hwy_copy})
    endif()
    target_include_directories(${name} SYSTEM PRIVATE ${hwy_copy})
  else()
    find_path(HWY_INCLUDE_DIR hwy/highway.h REQUIRED)
    target_include_directories(${name} SYSTEM PRIVATE ${HWY_INCLUDE_DIR})
  endif()
  # Each kernel compiled for every target a level runs: AVX2, the 128-bit
  # emulation (the x86-64 baseline and scalar levels) and, in the page,
  # WebAssembly's SIMD128. No other x86 target is ever chosen. Built for
  # Windows, no AVX2 either (platform/raster/level.cpp says why).
  if(WIN32)
    set(disabled "(HWY_SSSE3|HWY_SSE4|HWY_AVX2|HWY_AVX3|HWY_AVX3_DL)")
  else()
    set(disabled "(HWY_SSSE3|HWY_SSE4|HWY_AVX3|HWY_AVX3_DL)")
  endif()
  target_compile_definitions(${name} PRIVATE HWY_COMPILE_ALL_ATTAINABLE
    "HWY_DISABLED_TARGETS=${disabled}")
  # 32-bit Windows: the device's floating point in SSE2 registers, as every
  # 64-bit build has it (x87's wider intermediates would round differently
  # from the Linux device's), and the rasterizer's SSE2 level.
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT MSVC)
    target_compile_options(${name} PUBLIC -msse2 -mfpmath=sse)
  endif()
endfunction()
