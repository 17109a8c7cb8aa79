# The linker's fuzz target (tests/fuzz includes this): ELF modules read, scanned and linked.
set(LINKER ${ROOT}/board/messaging/lib/linker)
add_executable(linker_fuzz ${LINKER}/fuzz/linker_fuzz.cpp
  ${LINKER}/elfread.cpp ${LINKER}/elfscan.cpp ${LINKER}/link.cpp ${LINKER}/linkmem.cpp
  ${LINKER}/symtab.cpp)
target_include_directories(linker_fuzz PRIVATE ${LINKER} ${ROOT}/board/kernel/include
  ${ROOT}/board/messaging/include ${ROOT}/platform/common/include ${ROOT}/platform/board/include
  ${ROOT}/board/kernel/qzshared/linklist ${ROOT}/board/messaging/qzshared/channels/include
  ${ROOT}/board/messaging/qzshared/loadmsg/include)
target_compile_options(linker_fuzz PRIVATE -fno-exceptions -fno-rtti)
