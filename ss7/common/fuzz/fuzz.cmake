# The common library's fuzz targets (tests/fuzz includes this): its unpackers, the LIT and LSB
# unpackers, and the DNS response decoder, each run from its corpus in corpus/<target>.
set(COMMON ${ROOT}/ss7/common)

# the library as the fuzzers see it: instrumented for coverage, compiled once for all of them
add_library(ss7_fuzz_lib STATIC
  ${COMMON}/cm_lib.cpp ${COMMON}/cm_gen.cpp ${COMMON}/cm_ss7.cpp ${COMMON}/snt.cpp
  ${COMMON}/sht.cpp ${COMMON}/cm_tpt.cpp ${COMMON}/cm_imgpk.cpp ${COMMON}/cm_lit.cpp
  ${COMMON}/cm_lsb.cpp ${COMMON}/cm_dns.cpp)
target_include_directories(ss7_fuzz_lib PUBLIC ${COMMON})
target_link_libraries(ss7_fuzz_lib PUBLIC fuzz_rt)

# every unpacker family of the library
add_executable(ss7_unpack_fuzzer ${COMMON}/test/cm_fuzz_main.cpp ${COMMON}/test/cm_fuzz_cases.cpp)
target_link_libraries(ss7_unpack_fuzzer PRIVATE ss7_fuzz_lib)

# the LIT and LSB unpackers, and the DNS response decoder (one source, two entries)
add_library(ss7_ip_fuzz_cases OBJECT ${COMMON}/test/cm_ip_fuzz_cases.cpp)
target_link_libraries(ss7_ip_fuzz_cases PRIVATE ss7_fuzz_lib)
add_executable(ss7_ip_unpack_fuzzer ${COMMON}/test/cm_ip_fuzz_main.cpp)
add_executable(ss7_dns_fuzzer ${COMMON}/test/cm_ip_fuzz_main.cpp)
target_compile_definitions(ss7_dns_fuzzer PRIVATE SS7_FUZZ_DNS=1)
foreach(f ss7_ip_unpack_fuzzer ss7_dns_fuzzer)
  target_link_libraries(${f} PRIVATE ss7_ip_fuzz_cases ss7_fuzz_lib)
endforeach()
