# Task-module loader and linker: the exported-symbol list, the ELF reader, resolve and relocate,
# the downloads and the loader's request messages; "$load" is in tasks/load.
target_sources(rko_messaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/elfread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfscan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symtab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dlm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadmsg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kidrec.cpp
  ${PROJECT_SOURCE_DIR}/board/messaging/tasks/load/tsk_load.cpp
)
target_link_libraries(rko_messaging PUBLIC qz_loadmsg)
include(${CMAKE_CURRENT_LIST_DIR}/test/tests.cmake)
