# The MTP1 channel API, its notification entry points, MTP1 start-up and the console set "mtp1".
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mtp1comm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mtp1notif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mtp1startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mtp1_cmds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mtp1_logcmds.cpp
)
target_include_directories(rko_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# What a task module needs to call the API (it takes the functions from the kernel's exports).
add_library(rko_mtp1_api INTERFACE)
target_include_directories(rko_mtp1_api INTERFACE ${CMAKE_CURRENT_LIST_DIR}
  ${PROJECT_SOURCE_DIR}/board/line/include ${PROJECT_SOURCE_DIR}/board/kernel/include
  ${PROJECT_SOURCE_DIR}/board/kernel/hwdev/qe/include ${PROJECT_SOURCE_DIR}/board/messaging/include
  ${PROJECT_SOURCE_DIR}/board/kernel/qzshared/linklist)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/mtp1comm_test.cpp
)
target_include_directories(rko_line_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test)
