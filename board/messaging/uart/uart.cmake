# Serial port: level 1 on UART 0 of the DUART, the resource "Serial" (type 15) and "$serial".
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uartlev1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uartres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uarttask.cpp
)
target_include_directories(rko_messaging PUBLIC ${CMAKE_CURRENT_LIST_DIR})
qz_test_sources(rko_messaging_test ${CMAKE_CURRENT_LIST_DIR}/test/uart_test.cpp LIBS vsock_fixture)
