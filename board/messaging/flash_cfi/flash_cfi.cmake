# CFI flash driver (both command sets), burning, and the flash table of contents.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/flash_cfi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_burn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_toc.cpp
)

qz_test(flash_cfi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/flash_cfi_test.cpp
  LIBS rko_kfixture plat_models)
