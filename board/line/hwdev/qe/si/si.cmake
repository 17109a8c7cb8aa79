# The time-slot assigner's port registry with its boot step and console set "tsa", the QUICC
# Engine time-slot assigner (routing RAM, channel allocation, shadow flip) and console set "si".
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tsa_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsa_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_tsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_ucc_trans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/si_cmds.cpp
)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/tsa_port_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/si_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/ucc_trans_test.cpp
)
