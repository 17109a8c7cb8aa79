# The system monitor "$sysmon" and the board's thermal policy.
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sysmon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysmon_policy.cpp
)
target_include_directories(rko_messaging PUBLIC ${CMAKE_CURRENT_LIST_DIR})
