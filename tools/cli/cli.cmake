# What every command-line tool does with files and signals (tools/cli/):
# output checks and files written beside their targets, names quoted in
# messages, its messages and progress line, and interrupts. Built for every
# platform the tools build for, Windows included.
add_library(anemometer_cli STATIC ${CMAKE_SOURCE_DIR}/tools/cli/console.cpp
  ${CMAKE_SOURCE_DIR}/tools/cli/interrupt.cpp
  ${CMAKE_SOURCE_DIR}/tools/cli/output_file.cpp
  ${CMAKE_SOURCE_DIR}/tools/cli/quoted.cpp)
target_include_directories(anemometer_cli PUBLIC ${CMAKE_SOURCE_DIR})
if(MSVC)
  set_property(TARGET anemometer_cli PROPERTY MSVC_RUNTIME_LIBRARY
    "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()
