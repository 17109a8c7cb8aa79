# Virtual sockets, resource types and RX/TX descriptors, and the loopback resource type that tests
# drive sockets with.
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rxtxd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reshash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsock_msg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsock_sem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mailbox_tx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsock_cmds.cpp
)

# Test support only (never in rkok9): a resource type that loops frames between its sockets.
add_library(vsock_loopback STATIC ${CMAKE_CURRENT_LIST_DIR}/loopback/vsock_loopback.cpp)
target_include_directories(vsock_loopback PUBLIC ${CMAKE_CURRENT_LIST_DIR}/loopback)
target_link_libraries(vsock_loopback PUBLIC rko_board)
target_compile_options(vsock_loopback PRIVATE ${QZ_BOARD_FLAGS})

# Test support: a kernel test board with the socket layer started (the fixture's boot leaves it
# out), for the tests of the socket layer and of what runs on it.
add_library(vsock_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/test/vsock_fixture.cpp)
target_include_directories(vsock_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR}/test)
target_link_libraries(vsock_fixture PUBLIC rko_kfixture)

qz_test_sources(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/rxtxd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/resource_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/vsock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/vsock_cmds_test.cpp
  LIBS vsock_fixture vsock_loopback)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/vsock_test.cpp)
