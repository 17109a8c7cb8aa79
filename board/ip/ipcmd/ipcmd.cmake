# The console set "ip".
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ip_cmds.cpp
)
