# Tests of the linker, the loader's messages and "$load"; the example module's are in
# tests/modules.
add_library(linker_elfbuild STATIC ${CMAKE_CURRENT_LIST_DIR}/elfbuild.cpp)
target_include_directories(linker_elfbuild PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(linker_elfbuild PUBLIC rko_board)
qz_test_sources(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/linker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadmsg_test.cpp
  LIBS linker_elfbuild)
# "$load" itself, on the socket layer's loopback type
include(${PROJECT_SOURCE_DIR}/board/messaging/tasks/load/load.cmake)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/linker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadmsg_test.cpp)
