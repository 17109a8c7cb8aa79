# Memory regions, named objects and the kernel log.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/klog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mrg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mrg_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mrg_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nobj_cmds.cpp
)
qz_test_sources(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/klog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/mrg_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/nobj_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/mrg_task_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/mrg_cmds_test.cpp
)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_kernel_test
  ${CMAKE_CURRENT_LIST_DIR}/test/mrg_cmds_test.cpp)
