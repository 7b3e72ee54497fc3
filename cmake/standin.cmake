# The stand-in's source lists (absolute paths), for every build that uses it:
#   STANDIN_CORE_SOURCES      Direct3D 9, D3DX 9, the diagnostics channel and
#                             the window-system-independent part of Win32
#   STANDIN_SDL_HOST_SOURCES  the Win32 stand-in's SDL window host
# A build links the core with one host: linux.cmake (and the fuzz targets)
# with SDL's, web.cmake with the browser's; and the core with a rasterizer
# library made by add_raster_library (below).
set(STANDIN_CORE_SOURCES
  platform/win32/classes.cpp platform/win32/keys.cpp platform/win32/messages.cpp
  platform/win32/time.cpp platform/win32/windows.cpp
  platform/d3d9/device.cpp platform/d3d9/device_create.cpp platform/d3d9/device_draw.cpp
  platform/d3d9/device_present.cpp platform/d3d9/device_reset.cpp
  platform/d3d9/device_state.cpp platform/d3d9/events.cpp platform/d3d9/recorder.cpp
  platform/d3d9/render_state_rules.cpp
  platform/d3d9/surface.cpp platform/d3d9/vertex_buffer.cpp
  platform/d3dx9/d3dx9.cpp platform/d3dx9/d3dx9_math.cpp
  platform/diagnostics.cpp)
list(TRANSFORM STANDIN_CORE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)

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
  # Highway's headers (Debian's libhwy-dev): for emscripten a copy of their
  # folder alone in the build tree, so that the cross-compiler sees nothing
  # else of the system's include folder.
  if(EMSCRIPTEN)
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
  # WebAssembly's SIMD128. No other x86 target is ever chosen.
  target_compile_definitions(${name} PRIVATE HWY_COMPILE_ALL_ATTAINABLE
    "HWY_DISABLED_TARGETS=(HWY_SSSE3|HWY_SSE4|HWY_AVX3|HWY_AVX3_DL)")
endfunction()
