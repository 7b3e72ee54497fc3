# Linux (any SDL2 platform): the program on the stand-in under platform/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)

include(${CMAKE_SOURCE_DIR}/cmake/standin.cmake)
add_raster_library(raster)
add_library(standin STATIC ${STANDIN_CORE_SOURCES} ${STANDIN_SDL_HOST_SOURCES})
target_include_directories(standin PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(standin PUBLIC raster PkgConfig::SDL2)
target_link_libraries(anemometer_system PUBLIC standin)

add_executable(anemometer ${CMAKE_SOURCE_DIR}/platform/win32/main.cpp)
target_link_libraries(anemometer PRIVATE anemometer_system)

# Whether 32-bit Windows programs can run here under Wine (the tests').
include(${CMAKE_SOURCE_DIR}/cmake/i386.cmake)

# Tools, benchmarks and tests, built from the same system code.
add_subdirectory(tools)
# Installing, the icons and the Debian package.
include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
add_subdirectory(bench)
enable_testing()
add_subdirectory(tests)
