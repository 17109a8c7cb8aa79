/* The one helper of libiberty that ppc-opc.c uses. */
#ifndef QZ_OPCODES_LIBIBERTY_H
#define QZ_OPCODES_LIBIBERTY_H
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#endif
