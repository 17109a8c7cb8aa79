/* Message texts of the opcode tables, untranslated on the board. */
#ifndef QZ_OPCODES_OPINTL_H
#define QZ_OPCODES_OPINTL_H
#define _(s) (s)
#define N_(s) (s)
#endif
