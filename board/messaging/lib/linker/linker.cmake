# Task-module loader and linker: the exported-symbol list, the ELF reader, resolve and relocate,
# the downloads and the loader's request messages; "$load" is in tasks/load.
set(LINKER_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LINKER_CORE_SOURCES
  ${LINKER_DIR}/elfread.cpp
  ${LINKER_DIR}/elfscan.cpp
  ${LINKER_DIR}/link.cpp
  ${LINKER_DIR}/linkmem.cpp
  ${LINKER_DIR}/symtab.cpp
)
target_sources(rko_kernel PRIVATE
  ${LINKER_CORE_SOURCES}
  ${LINKER_DIR}/dlm.cpp
  ${LINKER_DIR}/loadmsg.cpp
  ${LINKER_DIR}/kidrec.cpp
  ${PROJECT_SOURCE_DIR}/board/messaging/tasks/load/tsk_load.cpp
)
target_link_libraries(rko_kernel PUBLIC qz_loadmsg)
include(${LINKER_DIR}/test/tests.cmake)
