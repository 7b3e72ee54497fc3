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
