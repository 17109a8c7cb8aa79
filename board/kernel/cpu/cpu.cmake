# Processor layer: kernel entries, register frames, faults, interrupt table, atomics.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/isr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nmi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu_cmds.cpp
)
qz_test_sources(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/cpu_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/nmi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/critical_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cpu_cmds_test.cpp
)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/cpu_test.cpp)
