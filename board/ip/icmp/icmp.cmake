# The resource "ICMP": the answers to echo, timestamp and information requests.
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/icmpres.cpp
)
