// The console: command sets registered by every board part, the command processor that runs a
// received line in the task that owns the matched set, and the interface through which command
// functions print (cmdPrintf) and read memory (cmdGetMem and friends, which also serve a memory
// snapshot held by a host tool).
#pragma once
#include <stdarg.h>

#include "gplq.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TCB;
struct TASK_SQE;
struct SYSINFO;

/* ---- command tables ----------------------------------------------------------------------- */

/* Row types. */
#define KW_END 0u     /* all-zero row that ends a table */
#define KW_SET 1u     /* header row: set name and description */
#define KW_CMD 2u     /* command of the set */
#define KW_CON 3u     /* command the set also offers in the general set "con" */
#define KW_VALUE 4u   /* named value: `code` is the value the name stands for */

#define CMD_MAX_DETAILS 24   /* help lines of one command */

/* Help lines, ended by a NULL pointer. */
typedef struct CMD_DETAILS {
    const char *help_line[CMD_MAX_DETAILS + 1];
} CMD_DETAILS;

/* A command function; `cmd` is the CMDLINE of the command. */
typedef void (*CMD_FUNC)(void *cmd);

typedef struct CMD_KEYWORD {
    const char *name;      /* set name (header row) or command name, lower case */
    const char *params;    /* parameter syntax shown in help and errors, or NULL */
    UINT32 type;           /* KW_* */
    UINT32 req_params;     /* parameters that must follow the command */
    UINT32 code;           /* KW_VALUE: the value; KW_CON: owner task (board address), set by
                            * the console when it builds "con" */
    CMD_FUNC cmdfunc;      /* NULL in the header and KW_VALUE rows */
    const char *desc;      /* one line; the header's is the set's description */
    const CMD_DETAILS *details;
} CMD_KEYWORD;

/* ---- parsed lines ------------------------------------------------------------------------- */

#define CMD_MAX_TOKENS 32
#define CMD_TOKEN_CHARS 32

/* Token types. */
#define CMD_TOK_WORD 0u
#define CMD_TOK_NUMBER 1u
#define CMD_TOK_NAMEVAL 2u

typedef struct CMD_TOKEN {
    char name[36];         /* the text (for name=value the part before "=") */
    UINT32 type;           /* CMD_TOK_* */
    UINT32 value;          /* number, or the value after "="; 0 otherwise */
    CMD_KEYWORD *keyword;  /* the row a word matched, or NULL */
} CMD_TOKEN;

typedef struct CMDLINE {
    UINT32 tok_cnt;        /* tokens from curr on */
    CMD_TOKEN *curr;       /* the command's token (past a set selector) */
    CMD_TOKEN token[CMD_MAX_TOKENS];
} CMDLINE;

/* ---- the registry (rkoctx.rkocmd) --------------------------------------------------------- */

#define CMD_MAX_SETS 256

typedef struct CMD_SET_INFO {
    CMD_KEYWORD *cmd_set_def;
    struct TCB *cmd_set_owner;   /* NULL: registered during kernel start-up */
} CMD_SET_INFO;

struct CMD_CTL;

typedef struct RKOCMD {
    UINT32 cmd_sets;                     /* 0..256, in registration order */
    CMD_SET_INFO cmd_set[CMD_MAX_SETS];
    struct CMD_CTL *cmd_ctl;             /* the console's control block, once it runs */
} CMD_SET_DEFS;

/* ---- the console's control block ---------------------------------------------------------- */

#define CMD_CTL_ID RKO_ID('!', 'C', 'M', 'D')

#define CMD_MAX_OUT_LINES 1024
#define CMD_OUT_LINE_CHARS 80
#define CMD_WORK_CHARS 256         /* a line is formatted into this much, then cut */
#define CMD_PEND_LINES 8           /* lines held while a command is in progress */
#define CMD_EXEC_CHECK_MS 1000     /* how often a command in another task is checked on */
#define CMD_PEND_CHARS 1200        /* 32 tokens of 32 characters fit with their blanks */

/* cmd_flags */
#define CMD_FLAG_SNAPSHOT 1u
#define CMD_FLAG_REMOTE 2u         /* the last line came over UDP */
#define CMD_FLAG_SNAPWAIT 4u
#define CMD_FLAG_VERBOSE 8u

typedef char CMD_OUTLN[CMD_OUT_LINE_CHARS + 2];

/* Where the command in progress is. */
enum {
    CMD_IDLE = 0,      /* no command: a line is taken at once */
    CMD_RUNNING = 1,   /* handed to the owner task, which triggers cmd_event when done */
    CMD_DONE = 2,      /* output complete, waiting for cmd_event to send it */
};

typedef struct CMD_IO {
    struct TASK_SQE *cmd_event;   /* persistent event of the console task: cmd_done_event */
    struct TCB *cmd_tcb;          /* the console task */
    CMDLINE cmd_in;               /* the command in progress */
    CMD_FUNC cmd_func;
    UINT32 cmd_out_lines;
    CMD_OUTLN cmd_outln[CMD_MAX_OUT_LINES];
    UINT32 cmd_state;             /* CMD_IDLE ... */
    UINT32 cmd_seq;               /* number of the command handed to another task */
    struct TCB *cmd_exec;         /* the task it was handed to */
    void *run_out;                /* transport, prompt form and address of the line in progress */
    UINT32 run_remote;
    UINT32 run_addr;
} CMD_IO;

/* A line that arrived while a command was in progress, with where its answer goes. */
typedef struct CMD_PENDLINE {
    char line[CMD_PEND_CHARS + 1];
    void *out;                    /* transport record */
    UINT32 remote;                /* CMD_FLAG_REMOTE of that line */
    UINT32 prompt_addr;
} CMD_PENDLINE;

/* The transport's side: output lines go to the transport of the last received line. */
typedef struct CMD_OUT_OPS {
    void (*sendline)(struct CMD_CTL *ctl, const char *line);
} CMD_OUT_OPS;

/* Snapshot mode's side: every accessor turns into these while CMD_FLAG_SNAPSHOT is set. */
typedef struct CMD_SNAP_OPS {
    void *(*get_mem)(void *address, UINT32 length);
    void (*done_mem)(void *memptr);
    UINT32 (*resolve_addr)(void *addr);
    void *(*get_rkoctx)(void);
    void *(*get_ppcregs)(void);
} CMD_SNAP_OPS;

typedef struct CMD_CTL {
    UINT32 id;                    /* "!CMD" */
    char taskname[12];
    CMD_SET_INFO *curr_set;       /* "con" after start-up */
    UINT32 cmd_flags;             /* CMD_FLAG_* */
    UINT32 last_dump, last_size;  /* last memory dump; last_dump starts at 0xFFFFFFFF */
    void *buf_pool, *snap_pool;
    void *hbus_vsock, *udp_vsock, *ser_vsock;  /* transport records */
    void *curr_out;               /* transport record of the line being served */
    const CMD_OUT_OPS *out_ops;   /* how lines reach curr_out; NULL drops them */
    const CMD_SNAP_OPS *snap_ops; /* snapshot access; NULL until snapshot mode is available */
    UINT32 prompt_addr;           /* board IP address the last UDP line was sent to */
    GPLQOWN rxtxd_q;              /* "$console outbound queue" */
    void *init_delay;             /* start-up delay timer */
    void *exec_guard;             /* checks on a command handed to another task */
    UINT32 pend_head, pend_count;
    CMD_PENDLINE pend[CMD_PEND_LINES];
    CMD_IO cmd_io;
} CMD_CTL;

/* ---- command processor -------------------------------------------------------------------- */

#define CMD_ERR_NO_MEMORY RKO_STATUS(0x13, 0x06)

/* Boot step: the registry. 0, or 0x13000006 without memory. */
UINT32 cmd_init(void);
/* Entry of "$console". */
void tsk_console(void);
/* The console's control block, made by "$console" at its start (also for tests). NULL without
 * memory. */
CMD_CTL *cmd_ctl_create(void);
/* Start-up step after the delay: builds and registers "con" and makes it the current set. */
void cmd_console_ready(CMD_CTL *ctl);

/* One received line, NUL-terminated; modified in place. */
void cmd_proc(char *in);
void cmd_done_event(void *userkey);
void console_msghandler(struct TCB *source_task, void *payload);
void console_flush(void);
void cmd_remote_prompt(UINT32 bool_remote);
CMD_KEYWORD *cmd_copycon(CMD_KEYWORD *dest, UINT32 max);
UINT32 cmd_append_crlf(char *line);

/* Tokenizes a line (steps up to classification; no set selection or matching). The line is cut
 * at its first control character in place. Answers the token count. */
UINT32 cmd_tokenize(char *in, CMDLINE *cmdline);

/* True while a command is in progress (a line given to cmd_proc now waits its turn). */
UINT32 cmd_line_busy(void);

/* Registry lookups. */
CMD_SET_DEFS *cmd_registry(void);
CMD_CTL *cmd_console(void);
CMD_SET_INFO *cmd_find_set(const char *name);

/* ---- interface for command sets ----------------------------------------------------------- */

void cmdAddSet(CMD_KEYWORD *cmds);

void cmdPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void cmdVPrintf(const char *format, va_list ap);
void cmdBanner(char fillchar);
void cmdReduceWidth(char *str, UINT32 width);

void cmdToLower(const char *in, char *out);
void cmdIdToAscii(UINT32 value, char *ascii);
UINT32 cmdParseRange(const char *range, UINT32 *low, UINT32 *high);
UINT32 cmdTokenValue(CMD_TOKEN *cmd, CMD_TOKEN *token, UINT32 *value);

typedef struct CMD_VALUEMAP {
    UINT32 value;
    const char *name;
} CMD_VALUEMAP;

typedef struct CMD_CCODE {
    UINT32 ccode;
    const char *error_name;   /* NULL: group header */
    const char *error_desc;   /* NULL: end of table */
} CMD_CCODE;

extern const CMD_CCODE ccode_map[];

const char *cmdValueName(UINT32 value, const CMD_VALUEMAP *map);
UINT32 cmdMatchName(const char *fieldname, const char *match, const CMD_VALUEMAP *map,
                    UINT32 *value);
void cmdShowName(const char *field_name, UINT32 value, const CMD_VALUEMAP *map);
const CMD_CCODE *cmdMatchCcode(UINT32 ccode);
void cmdShowCcode(UINT32 ccode);
void cmdShowExpect(const CMD_KEYWORD *cmdset, const char *cmdname);

/* Structure description rows. */
#define CMD_FIELD_DONE 0u
#define CMD_FIELD_BYTE 1u
#define CMD_FIELD_WORD 2u
#define CMD_FIELD_LONG 3u
#define CMD_FIELD_ARRAY 4u
#define CMD_FIELD_TEXT 5u
#define CMD_FIELD_ID 6u

#define CMD_FMT_DEC 1u
#define CMD_FMT_HEX 2u

typedef struct CMD_FIELD {
    UINT32 field_type;         /* CMD_FIELD_* */
    UINT32 field_format;       /* CMD_FMT_* */
    UINT32 field_offset;       /* byte offset; for an array, the element count */
    const void *field_ext_info;/* for an array, its CMD_ARRAY_DEF */
    const char *field_name;
    const char *field_desc;    /* for an array, the title of each element */
} CMD_FIELD;

typedef struct CMD_ARRAY_DEF {
    volatile void *(*getEntryAddr)(UINT32 index);
    const CMD_FIELD *structDesc;
    const char *indexName;
} CMD_ARRAY_DEF;

void cmdShowField(volatile void *baseptr, UINT32 depth, const CMD_FIELD *field);
void cmdShowStruct(CMDLINE *cmdline, UINT32 arrayToken, volatile void *baseptr, UINT32 depth,
                   const CMD_FIELD *fieldset, const char *structdesc, UINT32 index);

/* ---- memory accessors --------------------------------------------------------------------- */

#define CMD_MEM_RAW 0x80000000u     /* cmdGetMem: also address 0 */
#define CMD_SYSINFO_BYTES 2588u

UINT32 cmdIsSnapshot(UINT32 showErrMsg);
void *cmdGetMem(void *address, UINT32 length);
void cmdGetDone(void *memptr);
UINT32 cmdResolveAddr(void *addr);
void *cmdGetRkoctx(void);
volatile struct SYSINFO *cmdGetSysinfo(void);
void *cmdGetPpcRegs(void);
struct TCB *cmdGetTcb(const char *taskname);
void cmdDumpMem(UINT32 dump_addr, UINT32 dump_size);

/* A typed board address as cmdGetMem takes it (the snapshot's address in snapshot mode). */
void *cmdAddrPtr(UINT32 addr);

/* A board address as a pointer for the accessors: NULL when [addr, addr+len) is not memory the
 * board may read. */
void *cmdBoardPtr(UINT32 addr, UINT32 len);

#ifdef __cplusplus
}
#endif
