# The resource "UDP".
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/udpres.cpp
)
