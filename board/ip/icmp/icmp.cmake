# The resource "ICMP": the answers to echo, timestamp and information requests, and the ping
# client.
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/icmpres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icmp_ping.cpp
)
