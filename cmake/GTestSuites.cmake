# Included by CTest (a test include file of a build): one CTest test per GoogleTest suite of a
# test program, so that one process runs a suite's cases (start-up dominates a unit test case,
# under qemu-ppc and in a sanitizer build alike). The program lists its suites itself, under the
# emulator if there is one; the list is made again when the program is newer than it. Set by the
# caller:
#   QZ_SUITES_EXE, QZ_SUITES_PREFIX (test name prefix), QZ_SUITES_EMULATOR (may be empty),
#   QZ_SUITES_OUT, QZ_SUITES_TIMEOUT (seconds a suite may take)
if(NOT EXISTS "${QZ_SUITES_EXE}")
  add_test("${QZ_SUITES_PREFIX}.NOT_BUILT" "${QZ_SUITES_PREFIX}.NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${QZ_SUITES_OUT}" OR "${QZ_SUITES_EXE}" IS_NEWER_THAN "${QZ_SUITES_OUT}")
  execute_process(COMMAND ${QZ_SUITES_EMULATOR} "${QZ_SUITES_EXE}" --gtest_list_tests
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${QZ_SUITES_EXE} --gtest_list_tests failed (${rc}):\n${out}${err}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(content "")
  foreach(line IN LISTS lines)
    # a suite line: "Suite." or "Prefix/Suite.  # TypeParam = ..."; its cases are indented
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(test "${QZ_SUITES_PREFIX}.${CMAKE_MATCH_1}")
      string(APPEND content
        "add_test([=[${test}]=] ${QZ_SUITES_EMULATOR} [=[${QZ_SUITES_EXE}]=] "
        "[=[--gtest_filter=${CMAKE_MATCH_1}.*]=])\n"
        "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${QZ_SUITES_TIMEOUT})\n")
    endif()
  endforeach()
  file(WRITE "${QZ_SUITES_OUT}" "${content}")
endif()
include("${QZ_SUITES_OUT}")
