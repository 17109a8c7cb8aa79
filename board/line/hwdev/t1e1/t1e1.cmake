# The trunk layer: T1/E1 context and entry points, the quad framer driver (core, E1, T1/J1,
# commands) and the "$framer" task.
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/t1e1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_reg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_e1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_t1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_cmd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/t1e1_cmdview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framer_regs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quadfalc_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/t1e1_opts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/t1e1_cmds.cpp
)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/t1e1_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/t1e1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/framer_history_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/framer_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/quadfalc_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/t1e1_cmds_test.cpp
)
