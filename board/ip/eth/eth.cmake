# The Ethernet ports: resource type 20, the generic level 1, the eTSEC and UCC Ethernet drivers,
# the PHY library, the controllers' start-up and the link API.
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ethport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fsethlev1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fsethhwres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/etsec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ucceth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ethphy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/m8568_eth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rt_eth.cpp
)
qz_test_sources(rko_ip_test
  ${CMAKE_CURRENT_LIST_DIR}/test/ethfx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/eth_lev1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/eth_ctl_test.cpp
)
