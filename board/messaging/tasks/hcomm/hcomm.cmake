# The host link's board end: level 1 (window, doorbell, host interrupt), the host-bus resource
# "HBUS" and its task "$hbus", the console set "hcomm".
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/hcommlev1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hcommres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hcommtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hcommcmds.cpp
)
target_include_directories(rko_messaging PUBLIC ${CMAKE_CURRENT_LIST_DIR})
qz_test_sources(rko_messaging_test ${CMAKE_CURRENT_LIST_DIR}/test/hbus_test.cpp)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/hbus_test.cpp)
