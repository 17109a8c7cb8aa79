# The board manager "$manager" and the information server "$info", and the wait of servers for
# a resource made after them.
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mgr_proto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mgr_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qzinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reswait.cpp
)
target_link_libraries(rko_messaging PUBLIC qz_mgrmsg qz_infomsg)
qz_test_sources(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/mgr_proto_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/qzinfo_test.cpp
)
