# callctl's retrieve decoder (tests/fuzz includes this): arbitrary indications through the
# retrieve export on a stand-in framework, run from corpus/callctl_retrieve_fuzzer.
set(CALLCTL ${ROOT}/host/service/callctl)
add_executable(callctl_retrieve_fuzzer ${CALLCTL}/fuzz/callctl_retrieve_fuzz.cpp
  ${CALLCTL}/cc_ind.cpp ${CALLCTL}/cc_codec.cpp ${CALLCTL}/cc_body.cpp
  ${ROOT}/ss7/isup/svc/si_rectab.cpp ${ROOT}/host/service/apidump/apidump.cpp)
target_include_directories(callctl_retrieve_fuzzer PRIVATE ${CALLCTL} ${CALLCTL}/include
  ${ROOT}/platform/host/include ${ROOT}/host/service/fuzz ${ROOT}/host/service/apidump/include ${ROOT}/ss7/isup/svc/include
  ${ROOT}/ss7/isup/codec/include)
target_link_libraries(callctl_retrieve_fuzzer PRIVATE fuzz_rt)
