# Virtual sockets, resource types and RX/TX descriptors: part of the kernel library, and the
# loopback resource type that tests drive sockets with.
target_sources(rko_kernel PRIVATE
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
target_link_libraries(vsock_loopback PUBLIC rko_kernel)
target_compile_options(vsock_loopback PRIVATE ${QZ_BOARD_FLAGS})

# The fixture's boot leaves the socket layer out: the tests start it themselves.

qz_test(rko_vsock_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test/vsock_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/rxtxd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/resource_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/vsock_test.cpp
  LIBS rko_kfixture vsock_loopback)
target_include_directories(rko_vsock_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test)


# The console sets "vsock" and "mail" through the real "$console".
qz_kcmd_test(rko_vsock_cmds_test ${CMAKE_CURRENT_LIST_DIR}/test/vsock_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/vsock_fixture.cpp)
target_include_directories(rko_vsock_cmds_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test)
