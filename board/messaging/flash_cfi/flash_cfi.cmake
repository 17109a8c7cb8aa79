# CFI flash driver (both command sets), burning, and the flash table of contents.
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/flash_cfi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_burn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_toc.cpp
)
# a program of its own: the test stands in for the board manager's progress calls at link time
qz_test(rko_flash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/flash_cfi_test.cpp LIBS rko_kfixture)
