# Console command processor, command-set interface and the board's formatter; the console's own
# set "cmd"; the transports and snapshot mode.
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmdfmt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdshow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdproc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdtask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdopt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdbuiltin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contrans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmdsnap.cpp
)
qz_test_sources(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdfmt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdparse_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdshow_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdproc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdbuiltin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdsnap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/conserial_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/transports_env.cpp
  LIBS vsock_fixture)
# (file-local names that clash with another test file of the program)
qz_test_alone(rko_messaging_test
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdproc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test/cmdsnap_test.cpp)
