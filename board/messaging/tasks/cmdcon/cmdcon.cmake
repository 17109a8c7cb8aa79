# Console command processor, command-set interface and the board's formatter; the console's own
# set "cmd"; once the socket layer is in the kernel, the transports and snapshot mode.
target_sources(rko_kernel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmdfmt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdshow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdproc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdopt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdbuiltin.cpp
)
set(CMDCON_HAVE_VSOCK OFF)
if(EXISTS ${PROJECT_SOURCE_DIR}/board/messaging/lib/vsock/vsock.cmake)
  set(CMDCON_HAVE_VSOCK ON)
  target_sources(rko_kernel PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/contrans.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cmdsnap.cpp
  )
endif()

set(CMDCON_TEST ${CMAKE_CURRENT_LIST_DIR}/test)
qz_test(cmdfmt_test SOURCES ${CMDCON_TEST}/cmdfmt_test.cpp LIBS rko_kernel)
qz_test(cmdparse_test SOURCES ${CMDCON_TEST}/cmdparse_test.cpp LIBS rko_kernel)
qz_test(cmdshow_test SOURCES ${CMDCON_TEST}/cmdshow_test.cpp LIBS rko_kernel)
qz_test(cmdproc_test SOURCES ${CMDCON_TEST}/cmdproc_test.cpp ${CMDCON_TEST}/cmdtest_timer.cpp
  LIBS rko_kfixture)
qz_test(cmdbuiltin_test SOURCES ${CMDCON_TEST}/cmdbuiltin_test.cpp LIBS rko_kernel)
if(CMDCON_HAVE_VSOCK)
  qz_test(cmdsnap_test SOURCES ${CMDCON_TEST}/cmdsnap_test.cpp LIBS rko_kfixture)
  set(VSOCK_TEST_DIR ${PROJECT_SOURCE_DIR}/board/messaging/lib/vsock/test)
  qz_test(conserial_test SOURCES ${CMDCON_TEST}/conserial_test.cpp
    ${VSOCK_TEST_DIR}/vsock_fixture.cpp LIBS rko_kfixture plat_models)
  target_include_directories(conserial_test PRIVATE ${VSOCK_TEST_DIR}
    ${PROJECT_SOURCE_DIR}/board/messaging/uart)
endif()
