# The shared kernel test fixture, and the console-set test support: link it into a kernel test
# with LIBS rko_kfixture.
add_library(rko_kfixture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdtest_timer.cpp)
target_include_directories(rko_kfixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rko_kfixture PUBLIC rko_board plat_models gtest)
