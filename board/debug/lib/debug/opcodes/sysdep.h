/* What GNU binutils' opcodes/ppc-opc.c takes from the binutils build: the standard headers it
 * uses and the one attribute macro. Written for the board build, which compiles that file from
 * the binutils-source tarball. */
#ifndef QZ_OPCODES_SYSDEP_H
#define QZ_OPCODES_SYSDEP_H
#include <stdlib.h>
#include <string.h>
#define ATTRIBUTE_UNUSED __attribute__((__unused__))
#endif
