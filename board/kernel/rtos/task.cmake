# Tasks and the scheduler, service queues, mutexes, system calls.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svcq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_cmds.cpp
)
qz_test_sources(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/task_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/svcq_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/mutex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/trap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/task_cmds_test.cpp
)

# Benchmark program (not a test): message ping-pong and null system call against the bare
# context switch; run natively and under qemu-ppc.
add_executable(rko_spine_bench ${CMAKE_CURRENT_LIST_DIR}/spine_bench.cpp)
target_link_libraries(rko_spine_bench PRIVATE rko_board plat_models)
target_compile_options(rko_spine_bench PRIVATE ${QZ_BOARD_FLAGS})
qz_board_link(rko_spine_bench)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/mutex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/svcq_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/trap_test.cpp)
