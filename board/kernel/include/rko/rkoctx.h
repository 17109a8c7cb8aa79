// The kernel context: one pointer per kernel part, each set by that part's boot step.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RKOBOOTINFO {
    UINT32 low_addr;        /* first byte of board memory the kernel manages */
    UINT32 high_addr;       /* end of board memory */
    UINT32 boot_options;    /* option bits from the DIP switches */
    UINT32 stack_base;      /* kernel stack pointer at entry */
    const void *elf_addr;   /* the kernel's own ELF image, for the exported-symbol list */
    UINT32 elf_size;
} RKOBOOTINFO;

typedef struct SYM_ENTRY SYM_ENTRY;
typedef struct SYM_TABLE {
    char *strTable;         /* copy of the kernel's symbol string table */
    UINT32 numEntries;
    SYM_ENTRY *symList;
} SYM_TABLE;

typedef struct RKOCTX {
    UINT32 rkoid[4];        /* each "!rko" */
    RKOBOOTINFO boot;
    struct RKOMRG *rkomrg;
    struct RKOCPU *rkocpu;
    struct RKOLOG *rkolog;
    struct QZ_COMPONENT *rkocomp;
    struct RKOGPM *rkogpm;
    struct RKOTASK *rkotask;
    struct RKOGPTIM *rkogptim;
    struct RKONOBJ *rkonobj;
    struct SYSINFO *rkosysinfo;
    void *rkot81;
    struct RKOHBUS *rkohbus;
    void *rkonetinfo;
    void *rkohdlcinfo;
    void *rkomtp1info;
    void *rkosyslog;
    void *rkopci0;
    void *rkopci1;
    void *rkot1e1;
    void *cpBase;
    void *rkoserialinfo;
    void *rkomailinfo;
    void *rkoloadctx;
    void *rkodbgctx;
    struct RKOLED *rkoled;
    struct EXCEPTION_FRAME *rkoexcframe;
    struct PPC_SAVE_REGS *rkosaveregs;
    void *rkovsock;
    void *rkotsa;
    struct RKOCMD *rkocmd;
    void *rkosmon;
    UINT32 rkoendid;        /* "<rko" */
    SYM_TABLE rkoSymTab;
} RKOCTX;

#define RKOCTX_ID RKO_ID('!', 'r', 'k', 'o')
#define RKOCTX_ENDID RKO_ID('<', 'r', 'k', 'o')

extern RKOCTX rkoctx;

RKOCTX *rko_rkoctx(void);
SYM_TABLE *rkoGetSymbolTable(void);

#ifdef __cplusplus
}
#endif
