# "$load" on a stand-in host bus (its sources are in the kernel library, see lib/linker).
qz_test(tsk_load_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/tsk_load_test.cpp
  LIBS rko_kfixture linker_elfbuild vsock_loopback)
