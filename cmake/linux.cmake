# Linux (any SDL2 platform): the program on the stand-in under platform/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)

set(STANDIN_SOURCES
  platform/win32/keys.cpp platform/win32/messages.cpp platform/win32/windows.cpp
  platform/win32/time.cpp
  platform/d3d9/device.cpp platform/d3d9/device_create.cpp platform/d3d9/device_draw.cpp
  platform/d3d9/device_present.cpp platform/d3d9/device_reset.cpp platform/d3d9/device_state.cpp
  platform/d3d9/recorder.cpp
  platform/d3d9/raster.cpp platform/d3d9/raster_line.cpp
  platform/d3d9/raster_pipeline.cpp platform/d3d9/surface.cpp platform/d3d9/vertex_buffer.cpp
  platform/d3dx9/d3dx9.cpp
  platform/diagnostics.cpp)
list(TRANSFORM STANDIN_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(standin STATIC ${STANDIN_SOURCES})
target_include_directories(standin PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(standin PUBLIC PkgConfig::SDL2)
target_link_libraries(anemometer_system PUBLIC standin)

add_executable(anemometer ${CMAKE_SOURCE_DIR}/platform/win32/main.cpp)
target_link_libraries(anemometer PRIVATE anemometer_system)

# Tools and tests, built from the same system code.
add_subdirectory(tools)
enable_testing()
add_subdirectory(tests)
