# Processor layer: kernel entries, register frames, faults, interrupt table, atomics.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/isr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nmi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu_cmds.cpp
)

qz_test(rko_cpu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_test.cpp LIBS rko_kfixture)
qz_test(rko_nmi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nmi_test.cpp LIBS rko_kfixture)
qz_test(rko_critical_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/critical_test.cpp LIBS rko_kfixture)
