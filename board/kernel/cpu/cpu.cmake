# Processor layer: kernel entries, register frames, faults, interrupt table, atomics.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/isr.cpp
)

qz_test(rko_cpu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_test.cpp LIBS rko_kfixture)
