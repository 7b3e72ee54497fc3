# frame_digests: the SHA-256 of each PNG picture's decoded pixels
# (tests/tools/frame_digests.cpp), with OpenSSL's libcrypto; the frame
# comparison of tests/frames.cmake and make bench use it.
find_package(OpenSSL COMPONENTS Crypto QUIET)
if(OpenSSL_FOUND)
  add_executable(frame_digests ${CMAKE_SOURCE_DIR}/tests/tools/frame_digests.cpp)
  target_link_libraries(frame_digests PRIVATE anemometer_image OpenSSL::Crypto)
endif()
