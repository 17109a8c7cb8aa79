# The network information block and "$ipeth".
target_sources(rko_ip PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/netinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tsk_ipeth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipcommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipeth_proto.cpp
)
