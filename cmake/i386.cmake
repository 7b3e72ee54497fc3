# Whether this machine runs i386 (32-bit x86) programs, and so 32-bit Wine:
# cmake/i386_probe.sh asks the kernel once per build tree (the answer is kept
# in <build>/i386-probe.txt, which the Makefile's package step shares).
#
#   ANEMOMETER_I386_RUNS    ON or OFF (cache)
#   ANEMOMETER_I386_REASON  one line saying why (cache)
#
# ANEMOMETER_I386=yes or no in the environment forces the answer while it is
# set; -DANEMOMETER_I386_RUNS=ON or OFF sets it for this tree.
set(i386_answer_file ${CMAKE_BINARY_DIR}/i386-probe.txt)

if(DEFINED ANEMOMETER_I386_RUNS AND DEFINED CACHE{ANEMOMETER_I386_ANSWER}
   AND NOT ANEMOMETER_I386_RUNS STREQUAL ANEMOMETER_I386_ANSWER)
  # Set by hand (-D) against the probe's answer.
  set(ANEMOMETER_I386_ANSWER ${ANEMOMETER_I386_RUNS} CACHE INTERNAL "")
  set(ANEMOMETER_I386_REASON "set by -DANEMOMETER_I386_RUNS=${ANEMOMETER_I386_RUNS}"
    CACHE STRING "Why ANEMOMETER_I386_RUNS has its value" FORCE)
elseif(NOT DEFINED ANEMOMETER_I386_RUNS OR DEFINED ENV{ANEMOMETER_I386}
       OR ANEMOMETER_I386_REASON MATCHES "^forced by ")
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/i386_probe.sh ${i386_answer_file}
    OUTPUT_VARIABLE i386_line RESULT_VARIABLE i386_status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(i386_status EQUAL 0)
    set(i386_runs ON)
  elseif(i386_status EQUAL 1)
    set(i386_runs OFF)
  else()
    message(FATAL_ERROR "cmake/i386_probe.sh could not tell whether i386 programs run here")
  endif()
  string(REGEX REPLACE "^(yes|no): " "" i386_reason "${i386_line}")
  set(ANEMOMETER_I386_RUNS ${i386_runs} CACHE BOOL
    "Whether this machine runs i386 programs (32-bit Wine)" FORCE)
  set(ANEMOMETER_I386_ANSWER ${i386_runs} CACHE INTERNAL "")
  set(ANEMOMETER_I386_REASON "${i386_reason}" CACHE STRING
    "Why ANEMOMETER_I386_RUNS has its value" FORCE)
elseif(NOT DEFINED CACHE{ANEMOMETER_I386_ANSWER})
  # Given with -D on the first configure.
  set(ANEMOMETER_I386_ANSWER ${ANEMOMETER_I386_RUNS} CACHE INTERNAL "")
  set(ANEMOMETER_I386_REASON "set by -DANEMOMETER_I386_RUNS=${ANEMOMETER_I386_RUNS}"
    CACHE STRING "Why ANEMOMETER_I386_RUNS has its value" FORCE)
endif()
message(STATUS "i386 programs: ${ANEMOMETER_I386_RUNS} (${ANEMOMETER_I386_REASON})")
