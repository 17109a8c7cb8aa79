// Memory regions: all board memory above the kernel image, handed out as contiguous blocks of
// one memory type, each owned by the task that asked for it and described by a 64-byte
// descriptor directly in front of it.
//
// Descriptors and everything else that lives inside regions keep 32-bit fields on every build:
// their links and owners are board-RAM addresses (plat_ram_addr), never host pointers.
#pragma once
#include "gplq.h"
#include "rko/task.h"
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- queues of blocks in board RAM, linked by board addresses ----------------------------- */

/* The GPLQ shape with 32-bit board addresses; an all-zero queue is empty. */
typedef struct GPLQ32 {
    UINT32 head;
    UINT32 tail;
    UINT32 lcount;
    UINT32 lpeak;
    UINT32 ltotal;
} GPLQ32;

typedef struct GPLQLINKS32 {
    UINT32 flink;   /* toward the tail; 0 at the tail */
    UINT32 blink;   /* toward the head; 0 at the head */
} GPLQLINKS32;

/* Elements are board addresses; links sit at `off` bytes into each element. */
void bq_ins_tail(GPLQ32 *q, UINT32 elem, UINT32 off);
void bq_ins_head(GPLQ32 *q, UINT32 elem, UINT32 off);
void bq_ins_before(GPLQ32 *q, UINT32 elem, UINT32 before, UINT32 off);
void bq_del_elem(GPLQ32 *q, UINT32 elem, UINT32 off);
UINT32 bq_del_head(GPLQ32 *q, UINT32 off);
/* Moves every element of `additional` to the tail of `q` and empties `additional`. */
void bq_append(GPLQ32 *additional, GPLQ32 *q, UINT32 off);
UINT32 bq_next(UINT32 elem, UINT32 off);
/* O(1) check that elem is linked consistently into q (its neighbours point back at it). */
int bq_linked(const GPLQ32 *q, UINT32 elem, UINT32 off);

/* The same with a GPLQ head (host pointers to the elements, as in TCB_LIB_MEM.alloc_list) and
 * 32-bit board-address links inside the elements. */
void bqp_ins_tail(GPLQ *q, void *elem, UINT32 off);
void bqp_del_elem(GPLQ *q, void *elem, UINT32 off);

/* ---- memory types, descriptors, the region manager ---------------------------------------- */

enum {
    MEM_TYPE_GENERAL = 0,
    MEM_TYPE_SNOOP = 1,
    MEM_TYPE_I2O = 2,
    MEM_TYPE_FILLER = 3,
};
#define MEM_NUM_TYPES 4

#define RGD_FLAG_STATIC 1u   /* never given back; counted apart, never handed to another owner */

#define RGD_ID RKO_ID('!', 'r', 'g', 'd')
#define RGD_ENDID RKO_ID('<', 'r', 'g', 'd')
#define RKOMRG_ID RKO_ID('!', 'm', 'r', 'g')

#define RGD_SIZE 64u         /* descriptor bytes in front of every region */
#define RGD_ALIGN 32u
#define RGD_MIN_SPLIT 96u    /* a split leaves at least this much as a free region */
#define RGD_NAME_MAX 8

/* Status codes (module 0x01). */
#define SCCMRG_ERROR RKO_STATUS(0x01, 0x00)
#define SCCMGR_NOT_SUPPORTED RKO_STATUS(0x01, 0x01)
#define SCCMRG_INVALID_ARG RKO_STATUS(0x01, 0x02)
#define SCCMRG_MEM_FULL RKO_STATUS(0x01, 0x03)
#define SCCMRG_NOT_ALLOCED RKO_STATUS(0x01, 0x04)
#define SCCMRG_NOT_OWNER RKO_STATUS(0x01, 0x05)
#define SCCMRG_BAD_SIZE RKO_STATUS(0x01, 0x09)

/* Region descriptor, 64 bytes, directly before the region's first usable byte. */
typedef struct RGD {
    UINT32 rgdid;        /* "!rgd"; 0 once merged into a neighbour */
    UINT32 rgdflink;     /* free or allocated list of its memory type (descriptor addresses) */
    UINT32 rgdblink;
    UINT32 rgdtcbflink;  /* the owner's alloc_list */
    UINT32 rgdtcbblink;
    UINT32 rgdowner;     /* board address of the owner's TCB, 0 for none */
    char rgdname[12];    /* 8 characters and NUL */
    UINT32 rgdstart;     /* first usable byte: descriptor + 64 */
    UINT32 rgdsize;      /* bytes covered including the descriptor, a multiple of 32 */
    UINT32 rgduser;      /* usable bytes granted; 0 while free */
    UINT32 rgddiag;
    UINT32 rgdtype;
    UINT32 rgdflags;
    UINT32 rgdendid;     /* "<rgd" */
} RGD;

#define RGD_OFF_LINKS 4u     /* offsetof(RGD, rgdflink) */
#define RGD_OFF_TCBLINKS 12u /* offsetof(RGD, rgdtcbflink) */

typedef struct RGDSPEC {
    UINT32 low_addr;
    UINT32 high_addr;
    UINT32 bytes_total;
    UINT32 bytes_avail;
    UINT32 bytes_static;
    GPLQ32 dalolist;     /* free regions, in address order */
    GPLQ32 aloclist;     /* allocated regions, in allocation order */
} RGDSPEC;

typedef struct MRG_RAW {
    UINT32 raw_addr;
    UINT32 raw_len;
} MRG_RAW;

typedef struct RKOMRG {
    UINT32 mrgid;        /* "!mrg" */
    UINT32 low_addr;     /* managed range, both aligned to 32 */
    UINT32 high_addr;
    RGDSPEC rgdspec[MEM_NUM_TYPES];
    MRG_RAW before;      /* unaligned slivers cut off at either end */
    MRG_RAW after;
    struct RKOMRG *first_full; /* snapshot taken at the first "memory full", else NULL */
} RKOMRG;

/* Board memory map: rows applied from the top of the managed range downward. A row of type
 * MEMMAP_UNMANAGED removes its size from the top; another row gives its type `size` bytes plus
 * one descriptor; the last row has size 0 and takes everything left. The board's map is for
 * 512 MiB; on a smaller RAM its rows are scaled down. */
#define MEMMAP_UNMANAGED 0xFFFFFFFFu
typedef struct MRG_MEMMAP {
    UINT32 type;
    UINT32 size;
} MRG_MEMMAP;

typedef struct MEM_INFO {
    UINT32 infotype;     /* in: 1 the tighter of GENERAL and SNOOP */
    UINT32 bytes_avail;  /* out */
    UINT32 bytes_total;  /* out: total less static */
} MEM_INFO;

/* ---- packets of service 1 ----------------------------------------------------------------- */

enum {
    MEMORY_FN_INFO = 1,
    MEMORY_FN_CREATE = 2,
    MEMORY_FN_DESTROY = 3,
    MEMORY_FN_CHGOWNER = 4,
};

typedef struct MEMORY_INFO_PKT {
    TRAP_PKT hdr;
    MEM_INFO *info;
} MEMORY_INFO_PKT;

typedef struct MEMORY_CREATE_PKT {
    TRAP_PKT hdr;
    UINT32 alloc_bytes;
    UINT32 mem_type;
    UINT32 mem_flags;
    const char *name;
    void *start_addr;    /* out */
    TCB *owner;          /* neither set nor read */
} MEMORY_CREATE_PKT;

typedef struct MEMORY_DESTROY_PKT {
    TRAP_PKT hdr;
    void *start_addr;
} MEMORY_DESTROY_PKT;

typedef struct MEMORY_CHGOWNER_PKT {
    TRAP_PKT hdr;
    void *start_addr;
    TCB *new_owner;
} MEMORY_CHGOWNER_PKT;

/* ---- task side ---------------------------------------------------------------------------- */

UINT32 rko_memory_info(MEM_INFO *info);
/* The region's first usable byte (32-byte aligned), NULL on failure. */
void *rko_memory_create(UINT32 alloc_bytes, UINT32 mem_type, UINT32 mem_flags, const char *name);
UINT32 rko_memory_destroy(void *mem_address);
UINT32 rko_memory_chgowner(void *mem_address, TCB *new_owner);

/* ---- kernel side -------------------------------------------------------------------------- */

UINT32 mrg_init(void);
void mrg_full(UINT32 mem_type);
void mrg_fill_pattern(UINT32 low_addr, UINT32 high_addr);

/* The handlers' work for kernel code already in exception context (no nested system call);
 * the owner is the running task. */
void *mrg_create(UINT32 alloc_bytes, UINT32 mem_type, UINT32 mem_flags, const char *name,
                 UINT32 *status);
UINT32 mrg_destroy(void *mem_address);

/* The descriptor of a region from its first usable byte, or NULL when `start` is not the start
 * of a live region (allocated or free). */
RGD *mrg_rgd(const void *start);
/* Host pointer of a descriptor's board address (0: NULL). */
RGD *mrg_rgd_at(UINT32 rgd_addr);
/* Console names: memory types ("GENERAL", ...) and status texts. */
const char *mrg_type_name(UINT32 mem_type);
const char *mrg_status_text(UINT32 status);

#ifdef __cplusplus
}
#endif
