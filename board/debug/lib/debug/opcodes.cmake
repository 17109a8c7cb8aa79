# GNU binutils' PowerPC opcode and operand tables (qz_ppc_opcodes). Both builds take the table's
# header, include/opcode/ppc.h, from Debian's binutils-source tarball; the native build links the
# host's libopcodes for PowerPC (binutils-powerpc-linux-gnu), the board build compiles the
# tables themselves, opcodes/ppc-opc.c from the same tarball.
set(QZ_BINUTILS_TARBALL /usr/src/binutils/binutils-2.40.tar.xz CACHE FILEPATH
  "Debian binutils-source's tarball")
set(QZ_BINUTILS_DIR ${CMAKE_BINARY_DIR}/binutils-2.40)
set(QZ_PPC_OPC_FILES binutils-2.40/opcodes/ppc-opc.c binutils-2.40/include/opcode/ppc.h)
if(NOT EXISTS ${QZ_BINUTILS_DIR}/opcodes/ppc-opc.c)
  if(NOT EXISTS ${QZ_BINUTILS_TARBALL})
    message(FATAL_ERROR "${QZ_BINUTILS_TARBALL}: No such file or directory "
                        "(scripts/setup.sh installs binutils-source)")
  endif()
  execute_process(COMMAND tar -xJf ${QZ_BINUTILS_TARBALL} -C ${CMAKE_BINARY_DIR} ${QZ_PPC_OPC_FILES}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${QZ_PPC_OPC_FILES} from ${QZ_BINUTILS_TARBALL}")
  endif()
endif()

if(QZ_TARGET STREQUAL "ppc")
  add_library(qz_ppc_opcodes STATIC ${QZ_BINUTILS_DIR}/opcodes/ppc-opc.c)
  # (binutils' own file: its warnings are binutils'; its build headers are ours, in opcodes/)
  target_compile_options(qz_ppc_opcodes PRIVATE -w -fdata-sections)
  # The VLE, SPE2 and LSP tables (94 KB) serve no 32-bit PowerPC word and nothing refers to
  # them: they leave the archive, so that the kernel image still fits its flash section.
  set(unused_tables)
  foreach(t vle lsp spe2)
    list(APPEND unused_tables --remove-section=.data.rel.ro.local.${t}_opcodes
      --remove-section=.rela.data.rel.ro.local.${t}_opcodes --strip-symbol=${t}_opcodes)
  endforeach()
  add_custom_command(TARGET qz_ppc_opcodes POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --strip-debug ${unused_tables} $<TARGET_FILE:qz_ppc_opcodes>
    VERBATIM)
  target_include_directories(qz_ppc_opcodes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/opcodes)
  target_include_directories(qz_ppc_opcodes SYSTEM PUBLIC ${QZ_BINUTILS_DIR}/include)
else()
  find_library(QZ_LIBOPCODES_PPC NAMES opcodes-2.40-powerpc libopcodes-2.40-powerpc.so
    PATHS /usr/lib/x86_64-linux-gnu REQUIRED)
  add_library(qz_ppc_opcodes INTERFACE)
  target_link_libraries(qz_ppc_opcodes INTERFACE ${QZ_LIBOPCODES_PPC})
  target_include_directories(qz_ppc_opcodes SYSTEM INTERFACE ${QZ_BINUTILS_DIR}/include)
endif()
