# The SS7 level-1 driver: the MCC context with its rings, interrupt handler, transmission and
# reception, and each channel's configuration and error monitors.
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ss7lev1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ss7txrx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ss7chan.cpp
)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/ss7_test.cpp
)
