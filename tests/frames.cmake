# Every frame against the committed digests of the reference build
# (tests/frames/reference.txt, made by tests/frames/make_reference.sh): one
# test a case of the reference, run by tests/frames/identical_frames.sh with
# this tree's capture tool. The four render modes over all 360 angles take
# about 15 s each (reliability); the camera cases, every 30th angle, a
# second or two (e2e). frames.checker_catches_difference runs the comparison
# against a reference with one digest changed and expects it to name that
# frame.
if(NOT TARGET frame_digests)
  skip_test_group(frames reliability "the frame digests against the reference"
    "missing: OpenSSL's libcrypto" libssl-dev)
  return()
endif()
set(frames_script ${CMAKE_CURRENT_SOURCE_DIR}/frames/identical_frames.sh)
set(frames_reference ${CMAKE_CURRENT_SOURCE_DIR}/frames/reference.txt)
set(frames_output ${CMAKE_CURRENT_BINARY_DIR}/output/frames)
file(MAKE_DIRECTORY ${frames_output})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${frames_reference})
file(STRINGS ${frames_reference} frames_cases REGEX "^case ")
foreach(line ${frames_cases})
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 1 name)
  list(GET fields 3 frames)
  add_test(NAME frames.identical.${name}
    COMMAND ${frames_script} check $<TARGET_FILE:anemometer-capture>
      $<TARGET_FILE:frame_digests> ${frames_reference} "^${name}$"
    WORKING_DIRECTORY ${frames_output})
  if(frames MATCHES ":1$")
    set_tier(reliability frames.identical.${name})
  else()
    set_tier(e2e frames.identical.${name})
  endif()
endforeach()
add_test(NAME frames.checker_catches_difference
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/frames/checker_catches_difference.sh ${frames_script}
    $<TARGET_FILE:anemometer-capture> $<TARGET_FILE:frame_digests> ${frames_reference}
  WORKING_DIRECTORY ${frames_output})
set_tier(e2e frames.checker_catches_difference)
