# The IPv4 layer: the resource "IP_Router", the route table, the route operations with the interface records, the
# interface and route-record lookups, and the IPv4 header.
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/iproute_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iprou_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipiface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iphdr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iprou_res.cpp
)
qz_test_sources(rko_ip_test
  ${CMAKE_CURRENT_LIST_DIR}/test/iproute_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/ipiface_test.cpp
)
