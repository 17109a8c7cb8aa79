# The SS7 hardware resource (type 18): operations, transmit queue, service events and the
# port-addressed level-1 operations behind the MTP1 API.
target_sources(rko_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ss7hw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ss7hw_tx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ss7hw_svc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ss7hw_port.cpp
)
qz_test_sources(rko_line_test
  ${CMAKE_CURRENT_LIST_DIR}/test/ss7hw_test.cpp
)
