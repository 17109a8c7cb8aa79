# Kernel timer service and task timers.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gptim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcmon_cmds.cpp
)
qz_test_sources(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/gptim_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/timer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/timer_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/timer_cmds_task.cpp
)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/timer_cmds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/timer_test.cpp)
