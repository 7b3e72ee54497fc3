# The build's own decisions (tests/build/*.sh): whether this machine runs
# i386 programs, taken both ways, and what the Makefile and CMake do with
# the answer.
add_test(NAME build.i386_decision
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/build/i386_decision.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(build.i386_decision PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
# The Makefile's apt-get waits for the package locks and names what holds
# them (tests/build/apt_lock.sh, with a stand-in apt-get: nothing installed).
add_test(NAME build.apt_lock
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/build/apt_lock.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(build.apt_lock PROPERTIES LABELS e2e TIMEOUT 120)
