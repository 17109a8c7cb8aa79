# Links a task module's objects with GNU ld as a program placed at BASE, every section at BASE plus
# its address in the module, the kernel's symbols taken from KERNEL: the image the board's loader
# must produce for the same module at the same base.
#   -DLD= -DREADELF= -DMODULE= -DKERNEL= -DBASE= -DOBJECTS="a.o;b.o" -DOUT=
execute_process(COMMAND ${READELF} -S -W ${MODULE} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
set(script "SECTIONS\n{\n")
# section lines are matched without readelf's "[Nr]": brackets would stop CMake splitting the list
string(REGEX MATCHALL " \\.[a-z0-9_.]+ +(PROGBITS|NOBITS) +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +W?AX?" lines "${sections}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ (\\.[a-z0-9_.]+) +[A-Z]+ +([0-9a-f]+) .*" "\\1;\\2" parts "${line}")
  list(GET parts 0 name)
  list(GET parts 1 addr)
  if(name MATCHES "^\\.(got|eh_frame|note)")
    continue()
  endif()
  if(name STREQUAL ".text")
    # the input order of ld's default script for shared objects
    set(inputs "*(.text.unlikely .text.*_unlikely .text.unlikely.*) *(.text.exit .text.exit.*) *(.text.startup .text.startup.*) *(.text.hot .text.hot.*) *(.text .stub .text.*)")
  else()
    set(inputs "*(${name} ${name}.*)")
  endif()
  string(APPEND script "  ${name} ${BASE} + 0x${addr} : { ${inputs} }\n")
endforeach()
string(APPEND script "  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }\n}\n")
file(WRITE ${OUT}.ld "${script}")
execute_process(COMMAND ${LD} -o ${OUT} -T ${OUT}.ld -R ${KERNEL} -e main --no-relax ${OBJECTS}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ld failed for ${OUT}")
endif()
