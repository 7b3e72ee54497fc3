# End-to-end runs of the program itself (tests/e2e/*.sh): in a window on its
# own Xvfb server, closed by Alt+F4, by a close request and by SIGINT; its
# frames as the server shows them; and with no display at all. The window
# runs exit 77 (skipped) without Xvfb.
find_package(X11)
if(X11_FOUND)
  add_executable(close_request ${CMAKE_CURRENT_SOURCE_DIR}/e2e/close_request.cpp)
  target_link_libraries(close_request PRIVATE X11::X11)

  # The program's frames as the X server shows them, after every present.
  add_executable(test_present_x11 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_present_x11.cpp)
  target_include_directories(test_present_x11 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_present_x11 PRIVATE anemometer_harness X11::X11 GTest::gtest
    GTest::gtest_main)
  add_test(NAME e2e.present
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/with_display.sh $<TARGET_FILE:test_present_x11>)
  set_tests_properties(e2e.present PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

foreach(how alt-f4 close-request interrupt)
  if(how STREQUAL "close-request")
    if(NOT X11_FOUND)
      continue()
    endif()
    set(helper $<TARGET_FILE:close_request>)
  else()
    set(helper "")
  endif()
  add_test(NAME e2e.window.${how}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window.sh $<TARGET_FILE:anemometer> ${how}
      ${helper})
  set_tests_properties(e2e.window.${how} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 60)
endforeach()

add_test(NAME e2e.no_display
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/no_display.sh $<TARGET_FILE:anemometer>)
set_tests_properties(e2e.no_display PROPERTIES LABELS e2e TIMEOUT 60)

# make clean against folders that tree variables name: only trees the
# Makefile made go.
add_test(NAME e2e.make_clean
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/make_clean.sh ${CMAKE_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/make-clean)
set_tests_properties(e2e.make_clean PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)

# The Debian package (tests/e2e/deb.sh): made from this tree and unpacked
# once (the fixture), then checked by lintian, file by file, and run from the
# unpacked root. Not from the sanitizer tree, whose programs are not what is
# shipped.
if(ANEMOMETER_SANITIZE)
  skip_test(e2e.deb.skipped e2e
    "the Debian package is made from the release-like tree, not the sanitizer tree")
  return()
endif()
set(DEB_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/deb)
add_test(NAME e2e.deb.build
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/deb.sh build ${CMAKE_BINARY_DIR} ${DEB_TEST_DIR})
set_tests_properties(e2e.deb.build PROPERTIES FIXTURES_SETUP deb TIMEOUT 300)
foreach(case lintian contents capture inspect window install)
  set(arguments ${DEB_TEST_DIR})
  if(case STREQUAL "capture")
    list(APPEND arguments $<TARGET_FILE:anemometer-capture>)
  elseif(case STREQUAL "install")
    set(arguments ${CMAKE_BINARY_DIR} ${DEB_TEST_DIR})
  endif()
  add_test(NAME e2e.deb.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/deb.sh ${case} ${arguments})
  set_tests_properties(e2e.deb.${case} PROPERTIES FIXTURES_REQUIRED deb TIMEOUT 300)
endforeach()
foreach(case build lintian contents capture inspect window install)
  set_tests_properties(e2e.deb.${case} PROPERTIES SKIP_RETURN_CODE 77 LABELS e2e)
endforeach()
