# The shared kernel test fixture: link it into a kernel test with LIBS rko_kfixture.
add_library(rko_kfixture STATIC ${CMAKE_CURRENT_LIST_DIR}/kfixture.cpp)
target_include_directories(rko_kfixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rko_kfixture PUBLIC rko_kernel gtest)
if(TARGET plat_models)
  target_link_libraries(rko_kfixture PUBLIC plat_models)
endif()

# Golden-output tests of the kernel's console sets, through the real "$console" task.
function(qz_kcmd_test name)
  qz_test(${name} SOURCES ${ARGN}
    ${PROJECT_SOURCE_DIR}/board/messaging/tasks/cmdcon/test/cmdtest_timer.cpp LIBS rko_kfixture)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/board/messaging/tasks/cmdcon/test)
endfunction()
set(KCMD_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
qz_kcmd_test(rko_task_cmds_test ${KCMD_DIR}/rtos/task_cmds_test.cpp)
qz_kcmd_test(rko_gpmem_cmds_test ${KCMD_DIR}/lib/gpmem/gpmem_cmds_test.cpp)
qz_kcmd_test(rko_cpu_cmds_test ${KCMD_DIR}/cpu/cpu_cmds_test.cpp)
qz_kcmd_test(rko_mrg_cmds_test ${KCMD_DIR}/rtos/mrg_cmds_test.cpp)
qz_kcmd_test(rko_timer_cmds_test ${KCMD_DIR}/lib/gptim/timer_cmds_test.cpp
  ${KCMD_DIR}/lib/gptim/timer_cmds_task.cpp)
qz_kcmd_test(rko_sysi_cmds_test ${KCMD_DIR}/qzspec/sysi_cmds_test.cpp)
