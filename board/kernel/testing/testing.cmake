# The shared kernel test fixture: link it into a kernel test with LIBS rko_kfixture.
add_library(rko_kfixture STATIC ${CMAKE_CURRENT_LIST_DIR}/kfixture.cpp)
target_include_directories(rko_kfixture PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(rko_kfixture PUBLIC rko_kernel gtest)
if(TARGET plat_models)
  target_link_libraries(rko_kfixture PUBLIC plat_models)
endif()
