# The sanitizer build: every target of the tree (the program, its tools and
# its tests) built with AddressSanitizer and UndefinedBehaviorSanitizer, any
# report fatal. `make test` configures a second tree with it, built by Clang
# so that the fuzz targets (tests/fuzz/fuzz.cmake) come with it, in
# RelWithDebInfo (optimised, with the lines its reports name); GCC works too:
#
#   cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#     -DANEMOMETER_SANITIZE=ON -DANEMOMETER_WINDOWS_TESTS=OFF
#
# float-cast-overflow (a float converted to an integer type it does not fit,
# NaN included) is named on its own: GCC leaves it out of `undefined`.
# -D_GLIBCXX_ASSERTIONS adds the bounds checks of the C++ library's
# containers (operator[] of vector, string and array, front/back of empty
# ones), which ASan misses inside a vector's capacity.
#
# The run-time options are in the environment (the Makefile's test target
# sets them): ASAN_OPTIONS=halt_on_error=1:detect_leaks=1, UBSAN_OPTIONS=
# halt_on_error=1:print_stacktrace=1, and LSAN_OPTIONS with the suppressions
# for the system's own libraries in cmake/sanitize/lsan.supp. Every program
# of the tree links cmake/sanitize/keep_libraries_loaded.c, which keeps
# dlopen'ed system libraries mapped so the leak check at exit still sees
# their pointers (see there).
option(ANEMOMETER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ANEMOMETER_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "ANEMOMETER_SANITIZE needs GCC or Clang")
  endif()
  set(ANEMOMETER_SANITIZER_FLAGS
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${ANEMOMETER_SANITIZER_FLAGS})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(${ANEMOMETER_SANITIZER_FLAGS})
  add_library(keep_libraries_loaded OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitize/keep_libraries_loaded.c)
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:keep_libraries_loaded>")
  message(STATUS "Sanitizers: address, undefined, float-cast-overflow (any report is fatal)")
endif()
