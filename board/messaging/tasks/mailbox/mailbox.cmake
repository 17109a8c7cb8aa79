# "$mailbox" and its console set "mail".
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mailbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_cmds.cpp
)
qz_test_sources(rko_messaging_test ${CMAKE_CURRENT_LIST_DIR}/test/mailbox_test.cpp
  LIBS vsock_fixture)

# Benchmark program (not a test): mailbox frames between two tasks against the USER-message
# ping-pong of the same run; run natively and under qemu-ppc. The ctest entry only checks that
# a short run completes.
add_executable(rko_mailbox_bench ${CMAKE_CURRENT_LIST_DIR}/mailbox_bench.cpp)
target_link_libraries(rko_mailbox_bench PRIVATE rko_board plat_models)
target_compile_options(rko_mailbox_bench PRIVATE ${QZ_BOARD_FLAGS})
target_include_directories(rko_mailbox_bench PRIVATE ${PROJECT_SOURCE_DIR}/board/kernel/rtos)
qz_board_link(rko_mailbox_bench)
# (with the unit tests: a native build without them compiles no board for the host)
if(QZ_UNIT_TESTS OR NOT QZ_TARGET STREQUAL "host")
  add_test(NAME ${QZ_TARGET}.mailbox_bench_runs COMMAND rko_mailbox_bench 2000)
  qz_test_needs(rko_mailbox_bench)
endif()
