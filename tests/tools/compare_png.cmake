# compare_png: the share of identical pixels of two PNG pictures, their
# largest channel difference and a difference picture (tests/tools/compare_png.cpp).
add_executable(compare_png ${CMAKE_SOURCE_DIR}/tests/tools/compare_png.cpp)
target_link_libraries(compare_png PRIVATE anemometer_image)
