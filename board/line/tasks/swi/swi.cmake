# The switch APIs' wire records (one codec, shared by "$swi" and the host library qzswiapi).
add_library(swi_wire INTERFACE)
target_include_directories(swi_wire INTERFACE ${CMAKE_CURRENT_LIST_DIR}/wire)
target_link_libraries(rko_line PUBLIC swi_wire)
# "$swi"'s code map and its host request servers
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/swi_ccode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_mvip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_t1e1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_rxtxd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_framer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_cfb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_vsock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_tsk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_cmds_conn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_cmds_cfg.cpp
)
target_include_directories(rko_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_mvip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_t1e1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_vsock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_tsk_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_cfb_test.cpp
)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_cfb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_mvip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_t1e1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_tsk_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_vsock_test.cpp)
