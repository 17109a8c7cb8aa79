# The log path to the host: rko_alarm, rko_printf, rko_trace and their task "$log", the console
# set "slog".
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qzlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qzlogfmt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qzlogtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slogcmds.cpp
)
target_include_directories(rko_kernel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rko_kernel PUBLIC qz_logmsg)

qz_test(qzlog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/qzlog_test.cpp LIBS rko_kfixture)
target_include_directories(qzlog_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test
  ${PROJECT_SOURCE_DIR}/board/messaging/tasks/hcomm/test)
