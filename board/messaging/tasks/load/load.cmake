# "$load" on a stand-in host bus (its sources are in the messaging library, see lib/linker).
qz_test_sources(rko_messaging_test ${CMAKE_CURRENT_LIST_DIR}/test/tsk_load_test.cpp
  LIBS linker_elfbuild vsock_loopback)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/tsk_load_test.cpp)
