# The resource "UDP".
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/udpres.cpp
)
# "IP_Router", "UDP" and "ICMP" together on the Ethernet model.
qz_test_sources(rko_ip_test
  ${CMAKE_CURRENT_LIST_DIR}/test/ipproto_test.cpp
)
