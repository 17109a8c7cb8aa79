/*
 * Loader messages: the one codec of the task-module downloads a host loader sends to "$load" and
 * of the loader's replies, and the image identity record both ends read. Built into the board
 * image and into the host tools. Words are big-endian on the wire; the structs are each end's
 * decoded copy.
 *
 * A message is the 8-byte LOAD_HDR and one record:
 *   module information (LOAD_DATA_INFO, 292 bytes at 8): 8 priority, 12 stackSize, 16 exeOpts,
 *     20 pad1[4], 24 name[10], 34 pad2[6], 40 cmd_line[256], 296 elfSize
 *   image data (LOAD_DATA, 992 bytes at 8): 8 dlmHandle, 12 elfBuffSize (at most 984),
 *     16 elfBuffer[984]
 *   reply (LOAD_REPLY at 8): 8 ccode, 12 dlmHandle, 16 flags, 17 pad[3], 20 unresList[980];
 *     the reply sent is the header and LOAD_STD_REPLY (20 bytes), or the whole LOAD_REPLY when
 *     it names unresolved symbols
 */
#ifndef QZ_LOADMSG_H
#define QZ_LOADMSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LOAD_MSG_REQUEST 1u
#define LOAD_MSG_REPLY 2u
#define LOAD_DATA_MODULE_INFO 1u
#define LOAD_DATA_IMAGE 2u

#define LOAD_HDR_SIZE 8u
#define LOAD_CMD_SIZE 1000u
#define LOAD_DATA_INFO_SIZE 292u
#define LOAD_DATA_SIZE 992u
#define LOAD_BLOCK_MAX 984u
#define LOAD_STD_REPLY_SIZE 12u
#define LOAD_REPLY_SIZE 992u
#define LOAD_UNRES_LIST_SIZE 980u
#define LOAD_NAME_LEN 10u
#define LOAD_CMDLINE_LEN 256u
/* The 20-byte reply every request gets; with unresolved names the whole LOAD_REPLY. */
#define LOAD_SHORT_REPLY_LEN (LOAD_HDR_SIZE + LOAD_STD_REPLY_SIZE)
#define LOAD_FULL_REPLY_LEN (LOAD_HDR_SIZE + LOAD_REPLY_SIZE)
#define LOAD_INFO_MSG_LEN (LOAD_HDR_SIZE + LOAD_DATA_INFO_SIZE)

/* Offsets inside a message. */
#define LOAD_HDR_MSG_TYPE 0u
#define LOAD_HDR_DATA_TYPE 1u
#define LOAD_HDR_AVAIL 2u
#define LOAD_HDR_DATA_SIZE 4u
#define LOAD_INFO_PRIORITY 8u
#define LOAD_INFO_STACK_SIZE 12u
#define LOAD_INFO_EXE_OPTS 16u
#define LOAD_INFO_NAME 24u
#define LOAD_INFO_CMD_LINE 40u
#define LOAD_INFO_ELF_SIZE 296u
#define LOAD_DATA_HANDLE 8u
#define LOAD_DATA_BUFF_SIZE 12u
#define LOAD_DATA_BUFFER 16u
#define LOAD_REPLY_CCODE 8u
#define LOAD_REPLY_HANDLE 12u
#define LOAD_REPLY_FLAGS 16u
#define LOAD_REPLY_UNRES 20u

typedef struct LOAD_HDR {
    uint8_t msg_type;  /* LOAD_MSG_* */
    uint8_t data_type; /* LOAD_DATA_* */
    uint16_t avail;
    uint32_t data_size; /* bytes following the header */
} LOAD_HDR;

/* The module information record. */
typedef struct LOAD_DATA_INFO {
    uint32_t priority;
    uint32_t stackSize;
    uint32_t exeOpts;
    char name[LOAD_NAME_LEN + 1];    /* terminated here even when the record is not */
    char cmd_line[LOAD_CMDLINE_LEN]; /* likewise */
    uint32_t elfSize;
} LOAD_DATA_INFO;

/* The head of an image data record; elfBuffSize bytes follow at LOAD_DATA_BUFFER. */
typedef struct LOAD_DATA_HDR {
    uint32_t dlmHandle;
    uint32_t elfBuffSize;
} LOAD_DATA_HDR;

/* The unresolved names of a full reply stay in the message at LOAD_REPLY_UNRES. */
typedef struct LOAD_STD_REPLY {
    uint32_t ccode;
    uint32_t dlmHandle;
    uint8_t flags;
} LOAD_STD_REPLY;

/* Each put writes its record (reserved bytes 0) and answers the bytes it covers from the start of
 * the message; each get answers 0 when len is below that and leaves *out alone then. */
uint32_t loadPutHdr(uint8_t *m, const LOAD_HDR *h);
uint32_t loadGetHdr(const uint8_t *m, uint32_t len, LOAD_HDR *out);
/* The name and command line are cut to leave room for their NUL in the record. */
uint32_t loadPutInfo(uint8_t *m, const LOAD_DATA_INFO *info);
uint32_t loadGetInfo(const uint8_t *m, uint32_t len, LOAD_DATA_INFO *out);
uint32_t loadPutDataHdr(uint8_t *m, const LOAD_DATA_HDR *d);
uint32_t loadGetDataHdr(const uint8_t *m, uint32_t len, LOAD_DATA_HDR *out);
uint32_t loadPutStdReply(uint8_t *m, const LOAD_STD_REPLY *r);
uint32_t loadGetStdReply(const uint8_t *m, uint32_t len, LOAD_STD_REPLY *out);

/* ---- the image identity record ----------------------------------------------------------
 * 256 bytes: the section ".rkoinfo" of the kernel image, the exported object `mhinfo` of every
 * task module, and each flash section's record. Byte fields only, so the record reads the same
 * on every build; the image header's numbers are big-endian (QZID_* accessors below). */

typedef struct QZID_HTIME {
    uint8_t hh, mm, ss;
} QZID_HTIME;

typedef struct QZID_HDATE {
    uint8_t mm, dd, yy; /* yy: years since 1900 */
} QZID_HDATE;

typedef struct QZID_HDR {
    uint8_t bcount; /* 48 */
    uint8_t rectyp; /* 50 */
    char mname[10]; /* short image name */
    uint8_t vnum;
    uint8_t rnum;
    uint8_t lang;   /* 'E' */
    char sname[24]; /* file name */
    QZID_HTIME ctime;
    QZID_HDATE cdate;
    uint8_t patch;
    uint8_t align[2];
} QZID_HDR;

typedef struct QZID_IMAGEHDR {
    uint8_t imagetype[2]; /* QZID_IMAGE_KERNEL or QZID_IMAGE_MODULE */
    uint8_t cputype[2];   /* QZID_CPU_PPC */
    uint8_t imagesize[4]; /* 0 in the image itself */
} QZID_IMAGEHDR;

typedef struct QZIDREC {
    QZID_HDR idhdr;
    QZID_IMAGEHDR imagehdr;
    char descr[200];
} QZIDREC;

#define QZIDREC_SIZE 256u
#define QZID_HDR_SIZE 48u
#define QZID_RECTYP 50u
#define QZID_LANG 'E'
#define QZID_IMAGE_KERNEL 2u
#define QZID_IMAGE_MODULE 9u
#define QZID_CPU_PPC 2u

/* The image header's numbers. */
uint16_t qzidImageType(const QZIDREC *r);
uint16_t qzidCpuType(const QZIDREC *r);
uint32_t qzidImageSize(const QZIDREC *r);
void qzidSetImageHdr(QZIDREC *r, uint16_t imagetype, uint16_t cputype, uint32_t imagesize);

#ifdef __cplusplus
static_assert(sizeof(QZID_HDR) == QZID_HDR_SIZE, "identity header layout");
static_assert(sizeof(QZIDREC) == QZIDREC_SIZE, "identity record layout");
}
#endif

#endif /* QZ_LOADMSG_H */
