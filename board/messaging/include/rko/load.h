// The task-module loader: the download protocol of "$load" (host channel 7), the download
// contexts and the linker that binds a module's ELF image to the kernel's exported symbols and
// starts it as a task. The protocol handler works on one received message at a time and knows
// nothing of its transport.
#pragma once
#include "qzchannels.h"
#include "qzloadmsg.h"
#include "rko/restype.h"
#include "rko/rkoctx.h"
#include "rko/symtab.h"
#include "rko/task.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes (module 0x15) ---------------------------------------------------------- */
#define LOAD_ERR_BAD_ELF RKO_STATUS(0x15, 0x01)        /* shorter than 52 bytes, or no magic */
#define LOAD_ERR_NO_MEMORY RKO_STATUS(0x15, 0x02)
#define LOAD_ERR_DATA_TYPE RKO_STATUS(0x15, 0x03)
#define LOAD_ERR_MSG_TYPE RKO_STATUS(0x15, 0x04)
#define LOAD_ERR_ELF_SIZE_ZERO RKO_STATUS(0x15, 0x05)
#define LOAD_ERR_BAD_HANDLE RKO_STATUS(0x15, 0x06)
#define LOAD_ERR_TOO_MUCH_DATA RKO_STATUS(0x15, 0x07)
#define LOAD_ERR_UNRESOLVED RKO_STATUS(0x15, 0x08)     /* also: relocation impossible, no main */
#define LOAD_ERR_NOT_PPC RKO_STATUS(0x15, 0x09)
#define LOAD_ERR_NO_IMAGE RKO_STATUS(0x15, 0x0B)
#define LOAD_ERR_NO_MORE_UNRESOLVED RKO_STATUS(0x15, 0x0C)
#define LOAD_ERR_REL_SECTION RKO_STATUS(0x15, 0x0D)
#define LOAD_ERR_NO_BUFFER RKO_STATUS(0x15, 0x0E)
#define LOAD_ERR_TASK_CREATE RKO_STATUS(0x15, 0x0F)
#define LOAD_ERR_NO_LOADABLE RKO_STATUS(0x15, 0x10)
#define LOAD_ERR_BRANCH_REACH RKO_STATUS(0x15, 0x11)
#define LOAD_MORE_DATA RKO_STATUS(0x15, 0x12)
#define LOAD_TASK_CREATED RKO_STATUS(0x15, 0x13)
#define LOAD_ERR_KERNEL_ELF RKO_STATUS(0x15, 0x14)
#define LOAD_ERR_BLOCK_SIZE RKO_STATUS(0x15, 0x15)     /* elfBuffSize above 984 */
#define LOAD_ERR_SHORT_MSG RKO_STATUS(0x15, 0x16)      /* request shorter than its record */
#define LOAD_ERR_ELF_SIZE_BIG RKO_STATUS(0x15, 0x17)   /* elfSize beyond a module or the free memory */

/* ---- messages: qzloadmsg.h ---------------------------------------------------------------- */
#define LOAD_UDP_PORT 50003u

/* ---- ELF file and download contexts ------------------------------------------------------ */
typedef struct ELF_PROGRAM {
    const UINT8 *pHdr;                  /* the raw program header in the file */
    const UINT8 *pData;                 /* its p_filesz bytes in the file */
    UINT32 type, offset, vaddr, filesz, memsz;
    struct ELF_PROGRAM *pNext;
} ELF_PROGRAM;

typedef struct ELF_SECTION {
    const UINT8 *pHdr;                  /* the raw section header in the file */
    UINT8 *pData;                       /* its contents in the file (NULL for NOBITS) */
    const char *pName;                  /* "" when the name lies outside the string table */
    UINT32 index, type, flags, addr, offset, size, link, info, entsize;
    struct ELF_SECTION *pNext;
} ELF_SECTION;

typedef struct ELF_FILE_CTX {
    UINT8 *pElfData;
    UINT32 elfDataSize;
    const UINT8 *pElfHdr;
    ELF_PROGRAM *pElfProgramList;
    ELF_PROGRAM *pElfCurProgram;
    ELF_SECTION *pElfSectionList;
    ELF_SECTION *pElfCurSection;
    UINT32 numSections;
    ELF_SECTION *sectionByIndex;        /* numSections entries, the list's storage */
    UINT32 numPrograms;
} ELF_FILE_CTX;

typedef struct UNRESOLVED_SYMBOL {
    char symbolName[256];
    struct UNRESOLVED_SYMBOL *pNext;
} UNRESOLVED_SYMBOL;

#define DLM_ID RKO_ID('!', 'd', 'l', 'm')
#define DLM_FREE_ID RKO_ID('@', 'd', 'l', 'm')
#define LOAD_MAX_DOWNLOADS 16u          /* downloads open at once */
#define LOAD_ELF_MAX 0x02000000u        /* 32 MiB: the largest ELF file a task module can be */
#define LOAD_IDLE_MS 30000u             /* a download without a block for this long is abandoned */
#define LOAD_SWEEP_MS 1000u             /* how often "$load" frees abandoned downloads */

typedef struct DLM_CTX {
    UINT32 dlmId;                       /* "!dlm" */
    LOAD_DATA_INFO info;
    UINT8 *pElfFile;                    /* elfSize bytes */
    UINT32 rcvdElfSize;
    ELF_FILE_CTX elfLinkCtx;
    ELF_FILE_CTX elfLoadCtx;
    UNRESOLVED_SYMBOL *pUnresolvedSymList;
    UNRESOLVED_SYMBOL *pCurUnresolved;
    char *pUnresolvedList;              /* LOAD_UNRES_LIST_SIZE bytes once built */
    UINT32 unresolvedListSize;
    SYM_ENTRY *pSymList;                /* the module's own symbols */
    SYM_ENTRY *pCurSymEntry;
    SYM_TABLE *rkoSymTab;
    UINT8 *pImage;                      /* the linked image */
    UINT32 imageSize;
    UINT32 imageAddr;                   /* its board address, the base of every relocation */
    UINT32 entryOffset;                 /* of "main" */
    UINT32 lastMs;                      /* board milliseconds of its last request */
} DLM_CTX;

/* The download's outcome for the reply: the code, the handle and, after 0x15000008, the list of
 * unresolved names (zeroed when there is none). */
typedef struct LOAD_RESULT {
    UINT32 code;
    UINT32 handle;
    char unresList[LOAD_UNRES_LIST_SIZE];
} LOAD_RESULT;

/* How a linked module becomes a task; rko_task_create unless a test supplies another. */
typedef TCB *(*LOAD_TASK_CREATE)(const char *taskname, TASK_ENTRY start_func, UINT32 priority,
                                 UINT32 stacksize, UINT32 cmd_options, const char *cmd_line);
extern LOAD_TASK_CREATE load_task_create;
/* The board's milliseconds that time abandoned downloads out; the kernel's tick unless a test
 * supplies another. */
typedef UINT32 (*LOAD_CLOCK_MS)(void);
extern LOAD_CLOCK_MS load_clock_ms;

/* ---- the download (run in "$load") ------------------------------------------------------- */
/* Opens a download: 0 and its handle, 0x15000005, 0x15000017 (elfSize beyond LOAD_ELF_MAX or
 * half the free memory) or 0x15000002. Downloads idle for LOAD_IDLE_MS are freed first. */
UINT32 InitLoader(const LOAD_DATA_INFO *info, UINT32 *handle);
/* One block: 0x15000012 more expected, 0x15000013 module started; failures free the download
 * and clear *handle. result (may be NULL) gets the unresolved names after 0x15000008. */
UINT32 LoaderData(UINT32 *handle, UINT32 length, const UINT8 *data, LOAD_RESULT *result);
/* Handles one request message; writes the reply (at most LOAD_FULL_REPLY_LEN bytes) and
 * answers its length. */
UINT32 LoadHandleRequest(const UINT8 *msg, UINT32 msgLen, UINT8 *reply);
/* Frees the downloads idle for LOAD_IDLE_MS; answers how many ("$load" every LOAD_SWEEP_MS). */
UINT32 LoadFreeAbandoned(void);
/* Open downloads (for tests and the console). */
UINT32 LoadOpenDownloads(void);
/* Frees every open download (the task's teardown, tests). */
void LoadFreeAll(void);

/* ---- the linker ------------------------------------------------------------------------- */
/* Checks the complete file and builds its program and section lists. */
UINT32 InitLinker(ELF_FILE_CTX *ctx, UINT8 *file, UINT32 size);
void ElfFileFree(ELF_FILE_CTX *ctx);
/* Image size: the largest p_vaddr + p_memsz of the PT_LOAD segments (0: none). */
UINT32 ElfImageSize(const ELF_FILE_CTX *ctx);
/* Resolves, copies the segments and relocates into image (imageSize zeroed bytes whose board
 * address is imageAddr), and finds "main". The names that failed go on dlm's unresolved list. */
UINT32 ElfLinkImage(DLM_CTX *dlm, UINT8 *image, UINT32 imageSize, UINT32 imageAddr);
/* The 980-byte list of dlm's unresolved names ("a;b;" then one "." per name that did not fit). */
void DlmBuildUnresolvedList(const DLM_CTX *dlm, char *list);
/* Frees the module's symbol list and unresolved names. */
void DlmFreeLists(DLM_CTX *dlm);

/* ---- the task ---------------------------------------------------------------------------- */
/* TASK_VSOCK.state */
enum {
    LOAD_VSOCK_CREATED = 0,
    LOAD_VSOCK_ATTACHING = 1,
    LOAD_VSOCK_ENABLING = 2,
    LOAD_VSOCK_UP = 3,
    LOAD_VSOCK_DOWN = 4,
};

typedef struct TASK_VSOCK {
    char name[128];
    UINT32 type;                        /* resource type */
    UINT32 state;                       /* LOAD_VSOCK_* */
    UINT32 handle;
    RESADDR addr;
} TASK_VSOCK;

/* "$load"'s context (rkoctx.rkoloadctx). */
typedef struct LOAD_CTX {
    TASK_VSOCK hbusVsock;
    TASK_VSOCK udpVsock;
    TASK_VSOCK *rxVsock;                /* where the last request came from */
    SYM_TABLE *pSymTableCtx;
    void *txPool;                       /* "$loader RX": replies */
} LOAD_CTX;

#define LOAD_TASK_NAME "$load"
#define LOAD_TASK_PRIORITY 17u
#define LOAD_TX_POOL_NAME "$loader RX"

void tsk_load(void);

#ifdef __cplusplus
}
#endif
