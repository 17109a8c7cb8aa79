# The host link's board end: level 1 (window, doorbell, host interrupt), the host-bus resource
# "HBUS" and its task "$hbus", the console set "hcomm".
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hcommlev1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hcommres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hcommtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hcommcmds.cpp
)
target_include_directories(rko_kernel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rko_kernel PUBLIC qz_wdctl)

qz_test(hbus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/hbus_test.cpp LIBS rko_kfixture)
target_include_directories(hbus_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test)
