# Serial port: level 1 on UART 0 of the DUART, the resource "Serial" (type 15) and "$serial".
# It is a socket-layer resource: built once the socket layer is part of the kernel.
if(EXISTS ${PROJECT_SOURCE_DIR}/board/messaging/lib/vsock/vsock.cmake)
  target_sources(rko_kernel PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/uartlev1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uartres.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uarttask.cpp
  )
  target_include_directories(rko_kernel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  if(TARGET rko_kfixture)
    set(VSOCK_TEST_DIR ${PROJECT_SOURCE_DIR}/board/messaging/lib/vsock/test)
    qz_test(uart_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/uart_test.cpp
      ${VSOCK_TEST_DIR}/vsock_fixture.cpp LIBS rko_kfixture plat_models)
    target_include_directories(uart_test PRIVATE ${VSOCK_TEST_DIR})
  endif()
endif()
