# The TSI FPGA driver: configuration load and context, connection memory, port report.
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tsi_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsi_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsi_conn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsi_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsi_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_result.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_clockinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_tsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsi_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsi_errint.cpp
)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/tsi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/tsi_clock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_tsi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/tsi_cmds_test.cpp
)
