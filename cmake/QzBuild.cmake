# Build rules shared by the host and the board (ppc) builds.

if(CMAKE_CROSSCOMPILING)
  set(QZ_TARGET ppc)
else()
  set(QZ_TARGET host)
endif()
# End-to-end tests run the PowerPC board image under qemu-ppc when the cross build is there (the
# "ppc" sub-build of the native build's "all"), else the native one.
set(QZ_E2E_PPC OFF)
if(QZ_WITH_PPC AND NOT QZ_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  set(QZ_E2E_PPC ON)
endif()
# The board programs those tests start: the cross build's (its "ppc" target), or the native
# kernel images (a native build that runs its boards under qemu-ppc compiles no native board).
if(QZ_E2E_PPC)
  set(QZ_E2E_BOARDS ppc)
else()
  set(QZ_E2E_BOARDS rkok9 rkok9_e2e)
endif()
if(NOT QZ_READELF)
  set(QZ_READELF readelf)
endif()

set(QZ_WARN -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(QZ_WERROR)
  list(APPEND QZ_WARN -Werror)
endif()
add_compile_options(${QZ_WARN})

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Test programs are grouped by component: one program holds a component's test files, so that
# linking and test discovery stay a small part of the build. Their own code compiles without
# optimisation and with GoogleTest precompiled (the code under test keeps the build's flags): the
# test files are most of what a build compiles.
set(QZ_TEST_FLAGS)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(QZ_TEST_FLAGS -O0)
endif()
# In a sanitizer build the test code itself (the test files, their fixtures and GoogleTest) is
# not instrumented: the sanitizers are there for the code under test and the libraries, which
# keep them, and instrumenting GoogleTest's and the standard library's templates in every test
# file doubled what the build compiles. The programs still link the sanitizers' run-time.
if(QZ_SANITIZE)
  list(APPEND QZ_TEST_FLAGS -fno-sanitize=all)
endif()
# GoogleTest from the Debian sources, built with this build's compiler and flags.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)
# (GoogleTest itself compiles as test code does)
target_compile_options(gtest PRIVATE ${QZ_TEST_FLAGS})
target_compile_options(gtest_main PRIVATE ${QZ_TEST_FLAGS})
# GoogleTest precompiled once for all test programs of the build (they compile with the same
# flags; -Winvalid-pch and -Werror say so if one does not).
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/qz_test_pch.cpp CONTENT "// GoogleTest precompiled\n")
add_library(qz_test_pch OBJECT ${CMAKE_BINARY_DIR}/qz_test_pch.cpp)
target_link_libraries(qz_test_pch PRIVATE gtest)
target_compile_options(qz_test_pch PRIVATE ${QZ_TEST_FLAGS} -Winvalid-pch)
target_precompile_headers(qz_test_pch PRIVATE <gtest/gtest.h>)

# Board code: no exceptions, no RTTI, as on the board.
set(QZ_BOARD_FLAGS $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

# Board programs are static and linked low, so that board RAM can sit at its own addresses above
# them and task modules can branch into the kernel.
set(QZ_BOARD_TEXT 0x00100000)
function(qz_board_link target)
  if(QZ_TARGET STREQUAL "ppc")
    target_link_options(${target} PRIVATE -static -Wl,-Ttext-segment=${QZ_BOARD_TEXT})
  endif()
endfunction()

# qz_board_library(name SOURCES...): board code, built in both builds.
function(qz_board_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${QZ_BOARD_FLAGS})
endfunction()

# Compile options of task-module code (modules and the libraries they link): non-PIC objects
# whose relocations the board loader handles, no small-data section, no constructors.
set(QZ_MODULE_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables)
if(QZ_TARGET STREQUAL "ppc")
  list(APPEND QZ_MODULE_FLAGS -fno-pic -mno-sdata)
endif()

# qz_module_library(name SOURCES...): code linked into task modules, built in both builds (in the
# host build for unit tests).
function(qz_module_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QZ_MODULE_FLAGS}>)
endfunction()

# qz_test(name SOURCES... LIBS...): a component's GoogleTest program, run by CTest: natively one
# CTest test per case; under qemu-ppc one per suite, one emulator process running the suite's
# cases (start-up dominates a case there).
#
# With QZ_UNIT_TESTS off (a host build whose unit tests another build runs, as CI's sanitizer
# build does) only the end-to-end program is built and registered; the others stay targets that
# the default build leaves out.
option(QZ_UNIT_TESTS "build and register the unit test programs" ON)
# A unit test program's files compile in batches of eight, one compiler run each (unity build):
# GoogleTest's and the standard library's templates are then instantiated and compiled once per
# batch rather than once per file, about half the compile time of the test files, which are most
# of what the sanitizer and board builds compile. A file whose file-local names clash with another
# file of its program compiles alone (qz_test_alone). QZ_UNITY_TESTS=OFF compiles file by file
# (an edit then recompiles one file rather than its batch).
option(QZ_UNITY_TESTS "compile test programs in batches (unity build)" ON)
set(QZ_UNITY_BATCH 8 CACHE STRING "test files per batch of a unity build (0: a program's all)")
function(qz_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  set(unit_off FALSE)
  if(NOT QZ_UNIT_TESTS AND QZ_TARGET STREQUAL "host" AND NOT name STREQUAL "e2e_test")
    set(unit_off TRUE)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(unit_off)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_compile_options(${name} PRIVATE ${QZ_TEST_FLAGS})
  target_compile_options(${name} PRIVATE -Winvalid-pch)
  target_precompile_headers(${name} REUSE_FROM qz_test_pch)
  # (not the end-to-end program: each of its files has its own helpers for what it starts)
  if(QZ_UNITY_TESTS AND NOT name STREQUAL "e2e_test")
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QZ_UNITY_BATCH})
  endif()
  qz_board_link(${name})
  if(unit_off)
    return()
  endif()
  qz_test_needs(${name})
  if(NOT name STREQUAL "e2e_test")
    # a unit test program: one CTest test per suite (a case is too short to pay for a process)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    set(timeout 300)
    if(QZ_TARGET STREQUAL "ppc")
      set(timeout 900)
    endif()
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(QZ_SUITES_EXE [=[$<TARGET_FILE:${name}>]=])
set(QZ_SUITES_PREFIX ${QZ_TARGET}.${name})
set(QZ_SUITES_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
set(QZ_SUITES_OUT [=[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]=])
set(QZ_SUITES_TIMEOUT ${timeout})
include([=[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]=])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  else()
    # the end-to-end cases are the long ones, one CTest test each: CTest starts them first, so
    # that a run does not end waiting for one that started last
    # (several boards under emulation on two cores: a long case gets twice the time)
    gtest_discover_tests(${name} TEST_PREFIX "${QZ_TARGET}." DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 COST 100)
  endif()
endfunction()

# qz_test_sources(name FILES... [LIBS...]): more test files of a component's program, from the
# folder of the code they test (one line per folder).
function(qz_test_sources name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  target_sources(${name} PRIVATE ${T_UNPARSED_ARGUMENTS})
  if(T_LIBS)
    target_link_libraries(${name} PRIVATE ${T_LIBS})
  endif()
endfunction()

# qz_test_alone(name FILES...): test files of a program that compile by themselves in a unity
# build, since their file-local names or declarations clash with another file's.
function(qz_test_alone name)
  if(TARGET ${name})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${name}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# qz_test_needs(targets...): what the tests run, built by the target qz_tests (all a sanitizer
# build builds: the tools and benchmarks it does not run stay out).
function(qz_test_needs)
  set_property(GLOBAL APPEND PROPERTY QZ_TEST_TARGETS ${ARGN})
endfunction()

# qz_task_module(name SOURCES...): a board task module, an ELF shared object that the board's own
# loader links against the kernel. Only the relocations that loader handles are allowed.
function(qz_task_module name)
  if(NOT QZ_TARGET STREQUAL "ppc")
    return()
  endif()
  # every module carries its identity record `mhinfo`
  add_library(${name} SHARED ${ARGN} ${PROJECT_SOURCE_DIR}/board/messaging/lib/linker/mhinfo.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" POSITION_INDEPENDENT_CODE OFF)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/board/kernel/include
    ${PROJECT_SOURCE_DIR}/board/messaging/include
    $<TARGET_PROPERTY:qz_protocol_headers,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE QZ_MODULE_NAME="${name}")
  target_compile_options(${name} PRIVATE ${QZ_MODULE_FLAGS})
  # Without debug information: the module goes to the board in 984-byte blocks, and its line
  # tables would be most of them.
  target_link_options(${name} PRIVATE -shared -nostdlib -Wl,-z,notext -Wl,--no-undefined-version
    -Wl,--strip-debug)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DREADELF=${QZ_READELF} -DMODULE=$<TARGET_FILE:${name}>
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckModule.cmake
    VERBATIM)
endfunction()
