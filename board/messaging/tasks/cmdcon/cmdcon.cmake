# Console command processor, command-set interface and the board's formatter.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmdfmt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdshow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdproc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdopt.cpp
)

set(CMDCON_TEST ${CMAKE_CURRENT_LIST_DIR}/test)
qz_test(cmdfmt_test SOURCES ${CMDCON_TEST}/cmdfmt_test.cpp LIBS rko_kernel)
qz_test(cmdparse_test SOURCES ${CMDCON_TEST}/cmdparse_test.cpp LIBS rko_kernel)
qz_test(cmdshow_test SOURCES ${CMDCON_TEST}/cmdshow_test.cpp LIBS rko_kernel)
qz_test(cmdproc_test SOURCES ${CMDCON_TEST}/cmdproc_test.cpp ${CMDCON_TEST}/cmdtest_timer.cpp
  LIBS rko_kfixture)
