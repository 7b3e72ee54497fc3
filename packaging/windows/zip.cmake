# The Windows zip, run by the windows-zip target (cmake/windows.cmake):
#
#   cmake -DZIP=<file.zip> -DFOLDER=<name> -DSTRIP=<strip> -DPROGRAMS=<a.exe;b.exe>
#         -DFILES=<README.txt;LICENSE;...> -P zip.cmake
#
# The zip holds one folder FOLDER with the programs, stripped of their debug
# information, and the other files as they are. It is assembled in
# ZIP.stage/ and written to ZIP.partial, renamed to ZIP only when complete:
# a failure ends with an error, leaving neither ZIP (the previous one is
# removed first, so none can be taken for the new one) nor the stage.
cmake_minimum_required(VERSION 3.20)
foreach(variable ZIP FOLDER STRIP PROGRAMS FILES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "zip.cmake: ${variable} is not set")
  endif()
endforeach()

set(stage ${ZIP}.stage)
file(REMOVE_RECURSE ${stage} ${ZIP}.partial ${ZIP})

function(fail text)
  file(REMOVE_RECURSE ${stage} ${ZIP}.partial)
  message(FATAL_ERROR "zip.cmake: ${text}")
endfunction()

foreach(input ${PROGRAMS} ${FILES})
  if(NOT EXISTS ${input} OR IS_DIRECTORY ${input})
    fail("no file ${input}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${stage}/${FOLDER})
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${STRIP} --strip-debug -o ${stage}/${FOLDER}/${name} ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${STRIP} could not copy ${program}")
  endif()
endforeach()
file(COPY ${FILES} DESTINATION ${stage}/${FOLDER})

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP}.partial --format=zip ${FOLDER}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("could not write ${ZIP}")
endif()
file(REMOVE_RECURSE ${stage})
file(RENAME ${ZIP}.partial ${ZIP})
message(STATUS "Wrote ${ZIP}")
