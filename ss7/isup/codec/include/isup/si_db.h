/*
 * ISUP protocol-variant databases: the record layout the codec reads, and the two calls by which
 * the ISUP frame binds a network SAP to its variant (the only meeting point between the frame and
 * the codec):
 *   name = siDbName(configured name, swtch);      the object's name (configured, else by variant)
 *   obj  = SGetNamedRegion(name);                 the named memory object (kind 2), or null
 *   siDbProf(obj, &profile);                      the profile's two table addresses
 *   (or siDbBind(obj, swtch, &profile, &msgCtl):  the profile and the SAP's control record)
 *   mfSetGenCfg(traceFlags, extElmts, rawMsgs);   from the general configuration (mf.h)
 *
 * A database is a set of big-endian records at board addresses; every reference in it is an
 * absolute board address word, so an image is relocated for where its object lies.
 */
#ifndef ISUP_SI_DB_H
#define ISUP_SI_DB_H

#include "isup/mf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Variant codes. */
enum {
    SI_SW_TEST = 0,
    SI_SW_ITUWHITE = 1,
    SI_SW_ANSI88 = 2,
    SI_SW_ANSI92 = 3,
    SI_SW_ITUBLUE = 4,
    SI_SW_ANSI95 = 5,
    SI_SW_ITUQ767 = 6,
    SI_SW_JNTT = 7,
    SI_SW_ITU97 = 8,
    SI_SW_ETSIV2 = 9,
    SI_SW_ETSIV3 = 10,
    SI_SW_JTTC = 11,
    SI_SW_ITUBICC = 12,
    SI_SW_ANSIBICC = 13,
};
#define SI_NMB_SWTCH 14  /* protocol variants 0..13 */
#define SI_DBNAME_LEN 36 /* configured name field, NUL included */

/* The name to look up: the configured one when not empty, else the variant's default; null for a
 * variant code outside 0..13 with an empty name. */
const char *siDbName(const char *cfgName, Swtch swtch);
/* Fills the profile from a database object; RFAILED (profile untouched) when the object or its
 * tables do not lie in board memory. */
S16 siDbProf(const void *obj, MfCfgProf *prof);
/* A network SAP's codec set up from its database object: the profile filled (siDbProf), the codec
 * initialised once (mfInitProf) and the SAP's message control record set up for it (mfInitMsgCtl,
 * its profile and variant). RFAILED, nothing changed, when the object is no database in memory. */
S16 siDbBind(const void *obj, Swtch swtch, MfCfgProf *prof, MfMsgCtl *msgCtl);
/* Octets of the circuit identification code: 4 in the BICC variants, else 2. */
U8 siDbCicLen(Swtch swtch);
/* 1 for the ANSI variants (2, 3, 5, 13). */
Bool siDbAnsi(Swtch swtch);

/* ---- record layout (octet offsets of big-endian words) ---- */
#define SI_DB_WORDS 2          /* SiVariantDb: message table, element table */
#define MF_MSGDEF_SIZE 20
#define MF_MD_MELP 0
#define MF_MD_PRI 4
#define MF_MD_MNDCNT 8
#define MF_MD_NAME 12
#define MF_MD_IDX 16
#define MF_NMB_MSGDEF 256      /* rows of every message table */

#define MF_MEDESC_SIZE 12
#define MF_MED_DEF 0
#define MF_MED_OFFSET 4
#define MF_MED_TYPE 8

#define MF_MEDEF_SIZE 20
#define MF_ME_ID 0
#define MF_ME_MINLEN 4
#define MF_ME_MAXLEN 8
#define MF_ME_TKNDEF 12
#define MF_ME_NAME 16

#define MF_TKNDEF_SIZE 40
#define MF_TD_TYPE 0
#define MF_TD_MINLEN 4
#define MF_TD_MAXLEN 8
#define MF_TD_BITOFF 12
#define MF_TD_TKNOFF 16
#define MF_TD_FLAGS 20
#define MF_TD_REG 24
#define MF_TD_ELIST 28
#define MF_TD_NAME 32
#define MF_TD_DEF 36

#define MF_ENUMBRA_SIZE 8
#define MF_EB_VAL 0
#define MF_EB_TKNDEF 4

#ifdef __cplusplus
}
#endif

#endif /* ISUP_SI_DB_H */
