# connctl's retrieve decoder (tests/fuzz includes this): arbitrary indications through the
# retrieve export on a stand-in framework, read by the SCCP layer's host codec; run from
# corpus/connctl_retrieve_fuzzer.
set(CONNCTL ${ROOT}/host/service/connctl)
add_executable(connctl_retrieve_fuzzer ${CONNCTL}/fuzz/connctl_retrieve_fuzz.cpp
  ${CONNCTL}/cn_ind.cpp ${CONNCTL}/cn_codec.cpp
  ${ROOT}/ss7/sccp/sp_uihost.cpp ${ROOT}/ss7/sccp/sp_uipk.cpp ${ROOT}/ss7/sccp/sp_cm.cpp
  ${ROOT}/host/service/apidump/apidump.cpp)
target_include_directories(connctl_retrieve_fuzzer PRIVATE ${CONNCTL} ${CONNCTL}/include
  ${ROOT}/platform/host/include ${ROOT}/host/service/fuzz ${ROOT}/host/service/apidump/include ${ROOT}/ss7/sccp
  ${ROOT}/ss7/common/include)
target_link_libraries(connctl_retrieve_fuzzer PRIVATE fuzz_cmhl)
