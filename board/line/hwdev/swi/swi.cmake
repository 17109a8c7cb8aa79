# The switch layer: end points, connections, ports, capabilities.
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/swi_term.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_caps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_ctl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swi_cond.cpp
)
target_include_directories(rko_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_layer_test.cpp
)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/swi_layer_test.cpp)
