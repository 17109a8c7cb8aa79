# qzmtp's mtp3 lines (configuration-file lines to and from SnMngmt images), over the board's own
# SnMngmt codec; the tool links qzmtp_mtp3.
add_library(qzmtp_mtp3 STATIC ${CMAKE_CURRENT_LIST_DIR}/mtp3_lines.cpp)
target_include_directories(qzmtp_mtp3 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qzmtp_mtp3 PUBLIC mtp3_mgmt)
qz_test_sources(tools_test ${CMAKE_CURRENT_LIST_DIR}/test/mtp3_lines_test.cpp LIBS qzmtp_mtp3)
