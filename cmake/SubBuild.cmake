# Builds a sub-build with the parallelism given: CMAKE_BUILD_PARALLEL_LEVEL from the environment,
# else JOBS, else one job per processor this process may run on (ninja's own default is two
# more, on top of the outer build's jobs).
#   cmake -DDIR=<binary dir> [-DJOBS=n] -P SubBuild.cmake
if(NOT "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
elseif(JOBS)
  set(jobs ${JOBS})
else()
  execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${DIR} -j ${jobs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sub-build ${DIR} failed")
endif()
