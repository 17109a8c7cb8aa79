# MTP1's information block and event log.
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mtp1log.cpp
)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/mtp1log_test.cpp
)
