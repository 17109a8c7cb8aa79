# "$mailbox" and its console set "mail": part of the kernel library.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mailbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_cmds.cpp
)

qz_test(rko_mailbox_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test/mailbox_test.cpp
  ${PROJECT_SOURCE_DIR}/board/messaging/lib/vsock/test/vsock_fixture.cpp
  LIBS rko_kfixture)
target_include_directories(rko_mailbox_test PRIVATE
  ${PROJECT_SOURCE_DIR}/board/messaging/lib/vsock/test)

# Benchmark program (not a test): mailbox frames between two tasks against the USER-message
# ping-pong of the same run; run natively and under qemu-ppc. The ctest entry only checks that
# a short run completes.
add_executable(rko_mailbox_bench ${CMAKE_CURRENT_LIST_DIR}/mailbox_bench.cpp)
target_link_libraries(rko_mailbox_bench PRIVATE rko_kernel)
if(TARGET plat_models)
  target_link_libraries(rko_mailbox_bench PRIVATE plat_models)
endif()
target_compile_options(rko_mailbox_bench PRIVATE ${QZ_BOARD_FLAGS})
target_include_directories(rko_mailbox_bench PRIVATE ${PROJECT_SOURCE_DIR}/board/kernel/rtos)
qz_board_link(rko_mailbox_bench)
add_test(NAME ${QZ_TARGET}.mailbox_bench_runs COMMAND rko_mailbox_bench 2000)
qz_test_needs(rko_mailbox_bench)
