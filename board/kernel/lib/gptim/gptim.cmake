# Kernel timer service and task timers.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gptim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcmon_cmds.cpp
)
qz_test(rko_gptim_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gptim_test.cpp LIBS rko_kfixture)
qz_test(rko_timer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/timer_test.cpp LIBS rko_kfixture)
