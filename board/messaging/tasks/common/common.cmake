# The board manager "$manager" and the information server "$info".
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mgr_proto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mgr_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qzinfo.cpp
)
target_link_libraries(rko_kernel PUBLIC qz_mgrmsg qz_infomsg)

qz_test(mgr_proto_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/mgr_proto_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/qzinfo_test.cpp LIBS rko_kfixture plat_models)
target_include_directories(mgr_proto_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
