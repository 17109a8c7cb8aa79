/*
 * Token records of the ISUP build: the common library's element header and numeric tokens, and
 * ISUP's own string (136 value octets, where the common library's holds 132) and extension token.
 * The layouts are fixed for both builds (static assertions below), so that a variant database's
 * token offsets address the same bytes on the board and in native tests.
 */
#ifndef ISUP_SI_TKN_H
#define ISUP_SI_TKN_H

#include <stddef.h>

#include "ss7/cm_gen.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SI_TKNSTR_LEN 136  /* value octets of an ISUP string token */
#define SI_TKNSTRE_LEN 256 /* of a long string and of an extension token */

typedef struct {
    U8 pres;
    U8 len;
    U16 spare1;
    U8 val[SI_TKNSTR_LEN];
} SiTknStr;

typedef struct {
    U8 pres;
    U8 type; /* ISUP parameter name code */
    U8 len;
    U8 spare1;
    U8 val[SI_TKNSTRE_LEN];
} TknExt;

/* Presence values of elements and tokens. */
#define NOTPRSNT 0
#define PRSNT_NODEF 1
#define PRSNT_DEF 2

#ifdef __cplusplus
}

static_assert(sizeof(ElmtHdr) == 4, "element header");
static_assert(sizeof(TknU8) == 4 && offsetof(TknU8, val) == 1, "TknU8");
static_assert(sizeof(TknU16) == 4 && offsetof(TknU16, val) == 2, "TknU16");
static_assert(sizeof(TknU32) == 8 && offsetof(TknU32, val) == 4, "TknU32");
static_assert(sizeof(SiTknStr) == 140 && offsetof(SiTknStr, val) == 4, "TknStr: 136 octets");
static_assert(sizeof(TknStrE) == 260 && offsetof(TknStrE, val) == 4, "TknStrE: 256 octets");
static_assert(sizeof(TknExt) == 260 && offsetof(TknExt, val) == 4, "TknExt");
#endif

#endif /* ISUP_SI_TKN_H */
