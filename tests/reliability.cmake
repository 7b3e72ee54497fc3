# Robustness runs (tests/reliability/*.sh and the fuzz targets), label
# "reliability":
#
#   reliability.keys_storm         500 key presses and held, auto-repeating keys
#                                  in a real window under Xvfb
#   reliability.resize_storm       200 resizes, minimises, restores and
#                                  maximises under openbox on Xvfb
#   reliability.close_during.*     closing in the middle of a key or resize storm
#   reliability.degenerate_views   the capture tool at the views where the
#                                  look-at breaks down
#   reliability.start_failure      no display: one line from the program, exit 1
#   fuzz.messages, fuzz.device     libFuzzer runs of ANEMOMETER_FUZZ_SECONDS each
#                                  (sanitizer tree built by Clang only; label
#                                  "fuzz"), seeded from tests/fuzz/corpus/;
#                                  new inputs go to <build>/fuzz/corpus/, crashes
#                                  to <build>/fuzz/artifacts/
#
# The window storms exit 77 (skipped) when Xvfb is not installed. Set
# RELIABILITY_SCREENSHOT_DIR in the environment to keep their screenshots.
set(RELIABILITY_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/reliability)

function(add_reliability_test name timeout)
  add_test(NAME ${name} COMMAND bash ${ARGN})
  set_tests_properties(${name} PROPERTIES
    LABELS reliability SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
endfunction()

add_reliability_test(reliability.keys_storm 180
  ${RELIABILITY_SCRIPTS}/keys_storm.sh $<TARGET_FILE:anemometer>)
add_reliability_test(reliability.resize_storm 240
  ${RELIABILITY_SCRIPTS}/resize_storm.sh $<TARGET_FILE:anemometer>)
foreach(storm keys resizes)
  add_reliability_test(reliability.close_during.${storm} 90
    ${RELIABILITY_SCRIPTS}/close_storm.sh $<TARGET_FILE:anemometer> ${storm})
endforeach()
add_reliability_test(reliability.start_failure 60
  ${RELIABILITY_SCRIPTS}/start_failure.sh $<TARGET_FILE:anemometer>)
if(TARGET anemometer-capture)
  add_reliability_test(reliability.degenerate_views 180
    ${RELIABILITY_SCRIPTS}/degenerate_views.sh $<TARGET_FILE:anemometer-capture>)
  set_tests_properties(reliability.degenerate_views PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy")
endif()

# The fuzz runs: bounded here; `make fuzz` runs them longer.
set(ANEMOMETER_FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzz target runs as a test")
foreach(target fuzz_messages fuzz_device fuzz_trace)
  if(NOT TARGET ${target})
    continue()
  endif()
  string(REPLACE "fuzz_" "" name ${target})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz/corpus/${target})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz/artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  # The targets drop the stand-in's refusals (which they provoke by the
  # thousand) through a diagnostics sink; stderr keeps libFuzzer's lines and
  # the sanitizers' reports.
  add_test(NAME fuzz.${name}
    COMMAND $<TARGET_FILE:${target}> -max_total_time=${ANEMOMETER_FUZZ_SECONDS}
      -timeout=30 -print_final_stats=1
      -artifact_prefix=${artifacts}/${target}-
      ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
  math(EXPR fuzz_timeout "${ANEMOMETER_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz.${name} PROPERTIES
    LABELS fuzz TIMEOUT ${fuzz_timeout} ENVIRONMENT "SDL_VIDEODRIVER=dummy")
endforeach()
