# The log path to the host: rko_alarm, rko_printf, rko_trace and their task "$log", the console
# set "slog".
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qzlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qzlogfmt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qzlogtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slogcmds.cpp
)
target_include_directories(rko_messaging PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rko_messaging PUBLIC qz_logmsg)
qz_test_sources(rko_messaging_test ${CMAKE_CURRENT_LIST_DIR}/test/qzlog_test.cpp)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/qzlog_test.cpp)
