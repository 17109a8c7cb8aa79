# QUICC Engine core (MURAM, SNUMs, commands, interrupt dispatch, microcode, pins, MCC and SI
# accessors), the TDM stream glue and the SS7 communication-control record.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qe_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_muram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_isr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_ucode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_iop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qe_mcc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hwstream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ss7comm.cpp
)
target_include_directories(rko_kernel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)

qz_test(rko_qe_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/qe_test.cpp LIBS rko_kfixture plat_models)
qz_test(rko_hwstream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/hwstream_test.cpp
  LIBS rko_kfixture plat_models)
