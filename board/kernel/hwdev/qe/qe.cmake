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
qz_test_sources(rko_glue_test
  ${CMAKE_CURRENT_LIST_DIR}/test/qe_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/hwstream_test.cpp
)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_glue_test
  ${CMAKE_CURRENT_LIST_DIR}/test/hwstream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/qe_test.cpp)
