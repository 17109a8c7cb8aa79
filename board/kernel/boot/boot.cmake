# Kernel start-up: the boot loader's entry, the boot sequence, "$kernel", the fixed task set and
# "$idle".
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/boot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ktasks.cpp
)
qz_test_sources(rko_glue_test ${CMAKE_CURRENT_LIST_DIR}/test/boot_test.cpp)
