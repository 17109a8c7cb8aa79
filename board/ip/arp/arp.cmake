# Address resolution: the neighbour state machine, the table with its timers, and the ARP vsocks.
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arp_fsm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arp_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arp_io.cpp
)
qz_test_sources(rko_ip_test
  ${CMAKE_CURRENT_LIST_DIR}/test/arp_fsm_test.cpp
)
