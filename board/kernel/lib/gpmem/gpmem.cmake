# General memory and buffer pools.
target_sources(rko_kernel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gpmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpmem_cmds.cpp)
qz_test_sources(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/gpmem_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/gpmem_cmds_test.cpp
)
# Benchmark program (not a test): pool and timer operations against a plain free list.
add_executable(rko_mem_bench ${CMAKE_CURRENT_LIST_DIR}/mem_bench.cpp)
target_link_libraries(rko_mem_bench PRIVATE rko_kfixture)
qz_board_link(rko_mem_bench)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/gpmem_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/gpmem_test.cpp)
