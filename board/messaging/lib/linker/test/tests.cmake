# Tests of the linker, the loader's messages and "$load" (both builds); the example module's are
# in tests/modules.
set(LINKER_TEST ${CMAKE_CURRENT_LIST_DIR})
add_library(linker_elfbuild STATIC ${LINKER_TEST}/elfbuild.cpp)
target_include_directories(linker_elfbuild PUBLIC ${LINKER_TEST})
qz_test(linker_test SOURCES ${LINKER_TEST}/linker_test.cpp LIBS rko_kfixture linker_elfbuild)
qz_test(loadmsg_test SOURCES ${LINKER_TEST}/loadmsg_test.cpp LIBS rko_kfixture linker_elfbuild)
# "$load" itself, on the socket layer's loopback type
include(${PROJECT_SOURCE_DIR}/board/messaging/tasks/load/load.cmake)
