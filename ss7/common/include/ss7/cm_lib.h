/*
 * Common containers of the SS7 layers: a timing wheel driven by the layer's periodic tick,
 * key-hashed lists with a choice of hash functions, a counted doubly linked list with a cursor,
 * and small string, memory and IPv4 text helpers.
 *
 * Nothing allocates except the hash list's bin array (SGetSBuf). Keys are not copied: a hash
 * entry points at the key inside the user's own record.
 */
#ifndef SS7_CM_LIB_H
#define SS7_CM_LIB_H

#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- timing wheel
 *
 * The general layers' wheel: 32-bit ticks, doubly linked bins and a restart. It is not the
 * ISUP family's (cmfam/cm_fam.h) nor the single-ended one of SCCP and MTP3 (cmfam/cm_tqbin.h),
 * whose entries are 16-bit and whose layouts those layers' control blocks carry: the names are
 * the same, the types are not, so those two live in the namespace cmfam and a source file
 * includes one family only. */

#define TMR_NONE -1 /* tmrEvnt of an idle timer (0xFFFF) */

typedef struct cmTimer {
    U32 tqExpire;          /* tick at which it fires */
    PTR cb;                /* the user's control block */
    struct cmTimer *next;  /* links in its bin */
    struct cmTimer *prev;
    S16 tmrEvnt;           /* the user's event; TMR_NONE when idle */
    U16 entIdx;            /* its bin */
    U8 ent2bUpd;           /* restart pending */
    U8 align1[3];
} CmTimer;

typedef struct cmTqCp {
    U32 nxtEnt;    /* current tick count */
    U32 tmrLen;    /* number of bins */
    CmTimer *tmp;  /* walk cursor of the current tick */
} CmTqCp;

typedef struct cmTqType {
    CmTimer *first;
    CmTimer *tail;
} CmTqType;

typedef struct cmTmrArg {
    CmTqCp *tqCp;
    CmTqType *tq;
    CmTimer *timers; /* the block's timer array */
    PTR cb;
    U32 wait;        /* ticks */
    S16 evnt;
    U8 tNum;         /* timer to restart or remove */
    U8 max;          /* timers in the array */
} CmTmrArg;

typedef void (*CmTmrFunc)(PTR cb, S16 tmrEvnt);

void cmInitTimers(CmTimer *timers, U8 max);
void cmPlcCbTq(CmTmrArg *arg);
void cmRstCbTq(CmTmrArg *arg);
void cmRmvCbTq(CmTmrArg *arg);
void cmPrcTmr(CmTqCp *tqCp, CmTqType *tq, CmTmrFunc func);

/* ---- hash lists */

#define ROKDUP 12 /* cmHashListInsert: the key is already present */

#define CM_HASH_KEYTYPE_MULT24 1
#define CM_HASH_KEYTYPE_DIRIDX 2
#define CM_HASH_KEYTYPE_STR 3
#define CM_HASH_KEYTYPE_U32MOD 4
#define CM_HASH_KEYTYPE_CONID 5
#define CM_HASH_KEYTYPE_BCD8 6
#define CM_HASH_KEYTYPE_ANY 7
#define CM_HASH_KEYTYPE_DEF 0

#define CM_HASH_NOBITMASK 0x8000 /* binBitMask: bins are chosen modulo nmbBins */

#define CM_HASH_QUERYTYPE_BINS 1
#define CM_HASH_QUERYTYPE_BINSIZE 2
#define CM_HASH_QUERYTYPE_ENTRIES 3
#define CM_HASH_QUERYTYPE_OFFSET 4
#define CM_HASH_QUERYTYPE_DUPFLG 5
#define CM_HASH_QUERYTYPE_KEYTYPE 6

typedef struct cmListEnt {
    struct cmListEnt *next;
    struct cmListEnt *prev;
} CmListEnt;

typedef struct cmHashListEnt {
    CmListEnt list;
    U8 *key;
    U16 keyLen;
    U16 hashVal; /* its bin */
} CmHashListEnt;

typedef struct cmHashListCp CmHashListCp;
typedef S16 (*CmHashFunc)(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);

struct cmHashListCp {
    CmListEnt *hl; /* bins; each a circular list headed by its own CmListEnt */
    Region region;
    Pool pool;
    U16 nmbBins;
    U16 binBitMask;
    U8 nmbBinBits;
    Bool dupFlg;
    U16 nmbEnt;
    U16 offset;    /* of the CmHashListEnt inside the user's entry */
    U16 keyType;
    U8 align1[2];
    CmHashFunc hashFunc;
};

S16 cmHashListInit(CmHashListCp *hashListCp, U16 nmbBins, U16 offset, Bool dupFlg, U16 keyType,
                   Region region, Pool pool);
S16 cmHashListDeinit(CmHashListCp *hashListCp);
S16 cmHashListInsert(CmHashListCp *hashListCp, PTR entry, U8 *key, U16 keyLen);
S16 cmHashListFind(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 seqNmb, PTR *entry);
S16 cmHashListDelete(CmHashListCp *hashListCp, PTR entry);
S16 cmHashListGetNext(CmHashListCp *hashListCp, PTR prevEnt, PTR *entry);
S16 cmHashListQuery(CmHashListCp *hashListCp, U8 queryType, U16 *result);

S16 cmHashFuncMult24(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncDirIdx(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncString(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncU32Mod(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncConId(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncBCD8(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncAnyKey(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);
S16 cmHashFuncDefault(CmHashListCp *hashListCp, U8 *key, U16 keyLen, U16 *idx);

/* Bob Jenkins' 1996 hash (lookup2) with a and b at 0x9E3779B9 and c at `initval`. */
U32 cmHashLookup2(const U8 *key, U32 length, U32 initval);

/* ---- linked lists */

typedef struct cmLList {
    struct cmLList *next;
    struct cmLList *prev;
    PTR node; /* the user's value */
} CmLList;

typedef struct cmLListCp {
    CmLList *first;
    CmLList *last;
    CmLList *crnt;
    U32 count;
} CmLListCp;

void cmLListInit(CmLListCp *lCp);
void cmLListAdd2Tail(CmLListCp *lCp, CmLList *node);
void cmLListInsCrnt(CmLListCp *lCp, CmLList *node);
void cmLListInsAfterCrnt(CmLListCp *lCp, CmLList *node);
CmLList *cmLListDelFrm(CmLListCp *lCp, CmLList *node);

/* ---- small helpers */

void cmInetNtoA(U32 addr, char *buf); /* buf holds at least 16 characters */
U32 cmInetAtoN(const char *ip);
S16 cmStrlen(const U8 *s);
S16 cmStrcmp(const U8 *s1, const U8 *s2);
S16 cmStrncmp(const U8 *s1, const U8 *s2, MsgLen len);
S16 cmMemcmp(const U8 *s1, const U8 *s2, PTR len);
U8 *cmMemset(U8 *str, U8 val, PTR len);
U8 *cmMemcpy(U8 *tgt, const U8 *src, PTR len);

#ifdef __cplusplus
}
#endif

#endif /* SS7_CM_LIB_H */
