# The IP-over-Ethernet resource.
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ipethres.cpp
)
qz_test_sources(rko_ip_test
  ${CMAKE_CURRENT_LIST_DIR}/test/ipoe_test.cpp
)
