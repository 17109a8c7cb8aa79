// General memory and buffer pools: the memory interface of every board part and task module.
// Every block handed out is preceded by a 32-byte header whose first word tells free_mem what it
// is. Pool regions, their headers and their buffers live in board RAM and keep 32-bit fields
// (board addresses) on every build.
#pragma once
#include "rko/mrg.h"
#include "rko/mutex.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MBK_ID RKO_ID('!', 'm', 'b', 'k')
#define MBK_FREE_ID RKO_ID('@', 'm', 'b', 'k')
#define PBK_ID RKO_ID('!', 'p', 'b', 'k')
#define PBK_FREE_ID RKO_ID('@', 'p', 'b', 'k')
#define PBK_DATA_ID RKO_ID('^', 'p', 'b', 'k')
#define PRG_ID RKO_ID('!', 'p', 'r', 'g')
#define PRG_FIRST_ID RKO_ID('*', 'p', 'r', 'g')
#define PRG_DATA_ID RKO_ID('^', 'p', 'r', 'g')
#define PRG_FREE_ID RKO_ID('@', 'p', 'r', 'g')
#define POOL_ID RKO_ID('!', 'p', 'o', 'o')
#define POOL_FREE_ID RKO_ID('@', 'p', 'o', 'o')
#define RXTXD_ID RKO_ID('!', 't', 'x', 'd')

#define GPMEM_HDR_SIZE 32u      /* MBK and PBK */
#define PRG_HDR_SIZE 64u
#define POOL_GROW_COUNT 32u     /* buffers per region of an unlimited pool */
#define POOL_NAME_LEN 32
#define POOL_STATES 8
#define POOL_NO_LIMIT 0xFFFFu   /* a table entry that never matches */
#define POOL_STATE_UNLIMITED 255u

/* poolflag */
#define POOL_FLAG_DESTROY 1u    /* destroy pending */
#define POOL_FLAG_LIMITED 2u

/* MEMMSG msgflags */
#define MEMMSG_PENDING 1u

/* Status codes. */
#define GPMEM_ERR_NOT_POOL RKO_STATUS(0x08, 0x01)
#define GPMEM_ERR_TBL_FREE0 RKO_STATUS(0x08, 0x02)
#define GPMEM_ERR_TBL_NO_TOP RKO_STATUS(0x08, 0x03)
#define GPMEM_ERR_TBL_TOP0 RKO_STATUS(0x08, 0x04)
#define GPMEM_ERR_TBL_FREE_ORDER RKO_STATUS(0x08, 0x05)
#define GPMEM_ERR_TBL_ALLOC_ORDER RKO_STATUS(0x08, 0x06)
#define GPMEM_ERR_TBL_OVERLAP RKO_STATUS(0x08, 0x07)
#define GPMEM_ERR_BAD_ADDR RKO_STATUS(0x08, 0x08)
#define GPMEM_ERR_MSG_PENDING RKO_STATUS(0x08, 0x09)
#define GPMEM_ERR_IN_USE RKO_STATUS(0x08, 0x0A)

/* Header of a mem_alloc block. */
typedef struct MBK {
    UINT32 mbkid;        /* "!mbk", "@mbk" once freed */
    UINT32 reserved[7];
} MBK;

/* Header at the start of each pool region; buffers follow it prgpbkoff bytes apart. */
typedef struct PRG {
    UINT32 prgid;        /* "!prg", "*prg" first region, "^prg" companion data region, "@prg" */
    UINT32 prgflink;     /* poolprglist (board addresses) */
    UINT32 prgblink;
    UINT32 prgsize;      /* prgpbkoff * prgnumpbk + 64 */
    UINT32 prgnumpbk;
    GPLQ32 prgpbklist;   /* buffers of this region now allocated */
    UINT32 prgref;       /* companion region, both ways; 0 for none */
    UINT32 prgpbkoff;
    UINT32 reserved[4];
} PRG;

/* Header of a pool buffer; the user's buffer starts 32 bytes after the data-side header. */
typedef struct PBK {
    UINT32 pbkid;        /* "!pbk", "@pbk" or "^pbk" */
    UINT32 pbkflink;     /* pool free list or region's prgpbklist */
    UINT32 pbkblink;
    UINT32 pbkprg;
    UINT32 pbkpool;
    UINT32 pbkref;       /* the buffer's other header, or 0 */
    UINT32 reserved[2];
} PBK;

#define PRG_OFF_LINKS 4u
#define PBK_OFF_LINKS 4u

typedef struct POOLEVENT {
    UINT32 free;
    UINT32 alloc;
} POOLEVENT;

/* Rows indexed by state: state s rises when the free count falls to event[s].alloc, and falls
 * back when it returns to event[s].free. */
typedef struct POOLTABLE {
    POOLEVENT event[POOL_STATES];
} POOLTABLE;

typedef void (*POOL_CALLBACK)(void *poolkey, void *userkey, UINT32 state);

typedef struct POOLPARM {
    UINT32 bufcnt;           /* buffers; the pool never grows */
    void *userkey;
    POOLTABLE ptable;
    POOL_CALLBACK callback;
    UINT32 hastable;         /* 1: ptable and callback are used */
} POOLPARM;

/* The pool's one MEMORY message payload. */
typedef struct MEMMSG {
    UINT32 msgflags;
    void *poolkey;
    POOL_CALLBACK callback;
    void *userkey;
    UINT32 state;
} MEMMSG;

typedef struct POOL {
    UINT32 poolid;           /* "!poo", "@poo" once destroyed */
    char poolname[POOL_NAME_LEN];
    struct POOL *poolflink;  /* owner's libpmgmt */
    struct POOL *poolblink;
    GPLQ32 poolprglist;      /* regions (PRG) */
    GPLQ32 poolfreelist;     /* free buffers (PBK), oldest first */
    UINT32 poolpbksize;      /* stride: 32-byte header plus the size rounded up to 32 */
    TCB *pooltcb;            /* owner, told of threshold changes */
    UINT32 poolflag;
    UINT32 poolstate;        /* 0-7; 255 unlimited */
    UINT32 poolbufcnt;       /* buffers per region */
    UINT32 poolcuralloc;
    UINT32 poolmaxalloc;
    UINT32 pooltotalloc;
    UINT32 poolnumfails;
    MEMMSG poolmsgpkt;
    POOLTABLE pooltable;
    UINT32 mem_type;
    RKO_MUTEX *mutex;
    UINT32 poollogged;       /* the pool's one "memory full" log line has been written */
} POOL;

typedef struct POOLSTATS {
    UINT32 state;
    UINT32 lowstate;
    UINT32 curalloc;
    UINT32 maxalloc;
    UINT32 totalloc;
    UINT32 numfails;
    UINT32 userprgs;
    UINT32 freepbks;
    POOLTABLE dpltable;
    UINT32 expand[2];
} POOLSTATS;

/* General memory keeps all its state in its blocks, its pools and the tasks' TCB_LIB: the kernel
 * context's general-memory pointer stays NULL and this record is only its type. */
typedef struct RKOGPM {
    UINT32 gpmid;
} RKOGPM;

/* Boot step: two progress codes, 0. */
UINT32 gpmem_init(void);

void *mem_alloc(UINT32 size, UINT32 mem_type);
void *mem_alloc_z(UINT32 size, UINT32 mem_type);
/* Releases a mem_alloc block, a pool buffer or a frame descriptor. */
UINT32 free_mem(void *addr);
/* How free_mem releases a frame descriptor ("!TXD" at the address): installed by the descriptor
 * pools when the first is made; without it such an address is freed as general memory. */
void gpmem_set_frame_release(UINT32 (*release)(void *frame));

void *pool_create(UINT32 size, UINT32 mem_type, POOLPARM *limit_parm, const char *pool_name);
void *pool_alloc(void *poolkey);
void *pool_alloc_z(void *poolkey);
UINT32 pool_destroy(void *poolkey);
void pool_stats(void *poolkey, POOLSTATS *stats, UINT32 reset);

UINT16 mem_swab16(UINT16 value);
UINT32 mem_swab32(UINT32 value);
void set_mem(void *buffer, UINT32 buflen, UINT32 pattern);
void clr_mem(void *buffer, UINT32 buflen);

/* The region manager's first "memory full": a report of the pools to the kernel log. */
void memory_full(void);

#ifdef __cplusplus
}
#endif
