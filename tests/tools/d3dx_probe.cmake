# d3dx_probe on the stand-in: the Linux side of the D3DX cross-check against
# the Windows build's d3dx_probe.exe (tests/windows.cmake).
add_executable(d3dx_probe ${CMAKE_SOURCE_DIR}/tests/tools/d3dx_probe.cpp)
target_include_directories(d3dx_probe PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(d3dx_probe PRIVATE anemometer_system)
