# Tasks and the scheduler, service queues, mutexes, system calls.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svcq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_cmds.cpp
)

qz_test(rko_task_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/task_test.cpp LIBS rko_kfixture)
qz_test(rko_svcq_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/svcq_test.cpp LIBS rko_kfixture)
qz_test(rko_mutex_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mutex_test.cpp LIBS rko_kfixture)
qz_test(rko_trap_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/trap_test.cpp LIBS rko_kfixture)

# Benchmark program (not a test): message ping-pong and null system call against the bare
# context switch; run natively and under qemu-ppc.
add_executable(rko_spine_bench ${CMAKE_CURRENT_LIST_DIR}/spine_bench.cpp)
target_link_libraries(rko_spine_bench PRIVATE rko_kernel)
if(TARGET plat_models)
  target_link_libraries(rko_spine_bench PRIVATE plat_models)
endif()
target_compile_options(rko_spine_bench PRIVATE ${QZ_BOARD_FLAGS})
qz_board_link(rko_spine_bench)
