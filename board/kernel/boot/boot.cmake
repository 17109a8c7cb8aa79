# Kernel start-up: the boot loader's entry, the boot sequence, "$kernel", the fixed task set and
# "$idle".
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/boot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ktasks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boardsvc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel_sets.cpp
)

qz_test(rko_boot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/boot_test.cpp
  LIBS rko_kfixture plat_models)
target_include_directories(rko_boot_test PRIVATE
  ${PROJECT_SOURCE_DIR}/board/messaging/tasks/cmdcon/test)
