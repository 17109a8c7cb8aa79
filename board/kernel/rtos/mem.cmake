# Memory regions, named objects and the kernel log.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/klog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mrg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mrg_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mrg_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nobj_cmds.cpp
)
qz_test(rko_klog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/klog_test.cpp LIBS rko_kernel plat_models)
qz_test(rko_mrg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mrg_test.cpp LIBS rko_kernel plat_models)
qz_test(rko_nobj_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nobj_test.cpp LIBS rko_kfixture)
qz_test(rko_mrg_task_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mrg_task_test.cpp LIBS rko_kfixture)
