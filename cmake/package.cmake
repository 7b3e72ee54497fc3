# Installing the Linux program and packaging it for Debian (included by
# cmake/linux.cmake, after the capture tool is defined).
#
#   cmake --install build [--prefix DIR]        DESTDIR=... is honoured too
#   cpack --config build/CPackConfig.cmake      the .deb (CPack's DEB generator)
#
# What is installed, under the prefix (/usr/local unless told; /usr for the
# package):
#
#   bin/anemometer, bin/anemometer-capture, bin/anemometer-inspect
#   share/applications/anemometer.desktop
#   share/icons/hicolor/NxN/apps/anemometer.png   made from a frame by the
#                                                 capture tool (make_icon)
#   share/man/man1/anemometer.1.gz, anemometer-capture.1.gz,
#                  anemometer-inspect.1.gz
#   share/doc/anemometer/copyright, changelog.Debian.gz
#   share/lintian/overrides/anemometer
include(GNUInstallDirs)

execute_process(COMMAND date -u -R -d "${ANEMOMETER_RELEASE_DATE}"
  OUTPUT_VARIABLE ANEMOMETER_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(ANEMOMETER_MAINTAINER "The anemometer developers <anemometer-developers@example.org>")
set(ANEMOMETER_DEB_RELEASE 1)
set(ANEMOMETER_DEB_VERSION "${PROJECT_VERSION}-${ANEMOMETER_DEB_RELEASE}")
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The icon: frame 15 (the rotor a little turned, every cup seen) cut to the
# model's square on a transparent background, at the usual hicolor sizes.
add_executable(make_icon ${PACKAGING_DIR}/make_icon.cpp)
target_link_libraries(make_icon PRIVATE anemometer_image)
target_include_directories(make_icon SYSTEM PRIVATE ${STB_INCLUDE_DIR})
set(ICON_FRAME ${PACKAGING_OUT}/icon-frame.png)
add_custom_command(OUTPUT ${ICON_FRAME}
  COMMAND $<TARGET_FILE:anemometer-capture> --frame 15 --out ${ICON_FRAME}
  DEPENDS anemometer-capture
  COMMENT "The icon's frame, drawn by anemometer-capture")
set(ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_files "")
foreach(size ${ICON_SIZES})
  set(icon ${PACKAGING_OUT}/icons/${size}x${size}/apps/anemometer.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}/icons/${size}x${size}/apps
    COMMAND make_icon ${ICON_FRAME} ${size} ${icon}
    DEPENDS make_icon ${ICON_FRAME}
    COMMENT "Icon ${size}x${size}")
  list(APPEND icon_files ${icon})
endforeach()

# Manual pages and the Debian changelog, dated and versioned here, then
# compressed as Debian wants them (gzip -9, no name or time stamp inside).
configure_file(${PACKAGING_DIR}/anemometer.1.in ${PACKAGING_OUT}/anemometer.1 @ONLY)
configure_file(${PACKAGING_DIR}/anemometer-capture.1.in ${PACKAGING_OUT}/anemometer-capture.1
  @ONLY)
configure_file(${PACKAGING_DIR}/anemometer-inspect.1.in ${PACKAGING_OUT}/anemometer-inspect.1
  @ONLY)
configure_file(${PACKAGING_DIR}/changelog.Debian.in ${PACKAGING_OUT}/changelog.Debian @ONLY)
set(compressed_files "")
foreach(file anemometer.1 anemometer-capture.1 anemometer-inspect.1 changelog.Debian)
  add_custom_command(OUTPUT ${PACKAGING_OUT}/${file}.gz
    COMMAND gzip -9nfk ${PACKAGING_OUT}/${file}
    DEPENDS ${PACKAGING_OUT}/${file}
    COMMENT "${file}.gz")
  list(APPEND compressed_files ${PACKAGING_OUT}/${file}.gz)
endforeach()
add_custom_target(anemometer_package_files ALL DEPENDS ${icon_files} ${compressed_files})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS anemometer anemometer-capture anemometer-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGING_DIR}/anemometer.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PACKAGING_OUT}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PACKAGING_OUT}/anemometer.1.gz ${PACKAGING_OUT}/anemometer-capture.1.gz
  ${PACKAGING_OUT}/anemometer-inspect.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PACKAGING_DIR}/lintian-overrides RENAME anemometer
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
# `cmake --install` and cpack take what the build made: the install step does
# not build the whole tree (tests and benchmarks) first. `make install` and
# `make deb` build what is installed.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME anemometer)
set(CPACK_PACKAGE_VENDOR "The anemometer developers")
set(CPACK_PACKAGE_CONTACT "${ANEMOMETER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turning cup anemometer drawn with Direct3D 9")
# The extended description: CPack indents its lines and marks the empty one
# as a paragraph break; the synopsis above comes first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A window titled Our Direct3D Program shows a cup anemometer built
from simple solids, its rotor turning one degree per frame, with keys to move
the eye and to switch fill, shading and depth modes. The Win32 and Direct3D 9
program runs on its own stand-in for those interfaces: SDL2 windows and a
software Direct3D 9 device.

anemometer-capture draws frames headless and writes them as PNG pictures,
and the device calls of a frame as its trace; anemometer-inspect replays a
trace draw by draw: the picture after each draw, every fragment that reached
a pixel, fragments per pixel and the difference of two frames.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ANEMOMETER_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
