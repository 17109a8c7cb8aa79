# The console sets "ip" and "ipeth".
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ip_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ip_cmd_udp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ip_cmd_ping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipeth_cmds.cpp
)
