# Board glue of the qzk9: address map, board set-up, component table, interrupt vectoring,
# clocks and caches, the LED driver and the "led" console set, the system information block.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qzspec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hwisr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw_led.cpp
  ${CMAKE_CURRENT_LIST_DIR}/led_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysi_cmds.cpp
)
qz_test_sources(rko_glue_test
  ${CMAKE_CURRENT_LIST_DIR}/test/qzspec_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/sysinfo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/sysi_cmds_test.cpp
)
# (the LED tests want a kernel log without the fixed task set's complaints: the kernel program)
qz_test_sources(rko_kernel_test ${CMAKE_CURRENT_LIST_DIR}/test/led_test.cpp)
