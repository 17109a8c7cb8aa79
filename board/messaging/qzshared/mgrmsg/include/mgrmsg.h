/*
 * Board manager messages: the one codec of the requests a host tool sends to "$manager" and of
 * the manager's replies and progress messages. Built into the board image and into the host
 * tools. Every multi-byte field is big-endian on the wire; the structs below are each end's own
 * decoded copy and are never laid over a message.
 *
 * A message is the 8-byte MGR_CMDHDR followed by a body whose layout depends on category and
 * command. The decoders take the message length and answer 0 when the message is shorter than
 * the fixed part of its body; bytes beyond it (data) stay in the message at the *_DATA offsets.
 */
#ifndef QZ_MGRMSG_H
#define QZ_MGRMSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MGR_VERSION 2u
#define MGR_SUBVER 1u
#define MGR_DIR_REQUEST 1u
#define MGR_DIR_REPLY 2u
#define MGR_DIR_PROGRESS 3u
#define MGR_BOARD_OLDER 4u /* boardType of an older-family board (system ids QZ70..QZ73) */

enum { MGR_CAT_FLASH = 1, MGR_CAT_EEPROM = 2, MGR_CAT_LED = 3, MGR_CAT_NMI = 4, MGR_CAT_TEST = 5 };
enum {
    MGR_FLASH_READ = 1,
    MGR_FLASH_WRITE = 2,
    MGR_FLASH_NOP = 3,
    MGR_FLASH_BURN = 0x80, /* also the progress after each group of programmed sectors */
    MGR_FLASH_IDREC = 0x81,
    MGR_FLASH_INIT_UPDATE = 0x82,
    MGR_FLASH_UPDATE = 0x83,
    MGR_FLASH_UPDATE_DONE = 0x84,
    MGR_PROGRESS_ERASE = 0x85,
    MGR_PROGRESS_VERIFY = 0x86,
    MGR_FLASH_READ_IMAGE = 0x87,
};
#define MGR_EEPROM_READ 1u
#define MGR_LED_TOGGLE_ALL 0x80u /* blinks all LEDs */
#define MGR_NMI_ENTER 0x88u
#define MGR_TEST_GET_RESULTS 1u

/* Completion codes of the replies (beside them, the flash burn's own codes). */
#define MGR_ERR_NO_FLASH 0x13000001u   /* no flash, or no staging buffer for update data */
#define MGR_ERR_CATEGORY 0x13000002u
#define MGR_ERR_COMMAND 0x13000003u
#define MGR_ERR_OFFSET 0x13000004u     /* beyond the flash or the EEPROM data */
#define MGR_ERR_NOT_STAGED 0x13000005u /* section not in use, or nothing staged */
#define MGR_ERR_NO_MEMORY 0x13000006u  /* also: no table of contents, no reply frame */
#define MGR_ERR_IMAGE_TYPE 0x13000008u
#define MGR_ERR_SEQUENCE 0x13000009u
#define MGR_ERR_LENGTH 0x1300000Au
#define MGR_ERR_CHECKSUM 0x1300000Bu
#define MGR_ERR_SHORT 0x01000006u      /* request shorter than its format */
#define MGR_ERR_BUSY 0x01000007u       /* LED toggle busy or ended abnormally; no test results */
#define MGR_ERR_PARAM 0x01000008u

#define MGR_IDREC_SIZE 256u /* the image identity record carried by begin update and idrec */
#define MGR_MAX_DATA 1024u  /* the most data of one read reply */

/* Sizes of the fixed parts, header included, and where the data behind them starts. */
#define MGR_HDR_SIZE 8u
#define MGR_DATA_REQ_SIZE 16u
#define MGR_WRITE_REQ_SIZE 16u
#define MGR_WRITE_DATA 16u
#define MGR_STD_REPLY_SIZE 16u
#define MGR_REPLY_DATA 16u
#define MGR_IDREC_REQ_SIZE 12u
#define MGR_INIT_UPDATE_SIZE (18u + MGR_IDREC_SIZE)
#define MGR_INIT_UPDATE_IDREC 18u
#define MGR_UPDATE_SIZE 22u
#define MGR_UPDATE_DATA 22u
#define MGR_UPDATE_DONE_SIZE 16u
#define MGR_READ_IMAGE_SIZE 20u
#define MGR_READ_IMAGE_DATA 20u
#define MGR_LED_TOGGLE_SIZE 24u
#define MGR_TEST_REQ_SIZE 40u

typedef struct MGR_CMDHDR {
    uint8_t version;   /* MGR_VERSION; a request with another one is dropped */
    uint8_t subver;    /* MGR_SUBVER in replies and progress messages */
    uint8_t category;
    uint8_t command;
    uint8_t dir;       /* MGR_DIR_* */
    uint8_t boardType; /* replies: MGR_BOARD_OLDER or 0 */
    uint16_t avail;
} MGR_CMDHDR;

/* Flash and EEPROM read requests. */
typedef struct MGR_DATA_REQ {
    uint32_t offset;
    uint16_t len;
} MGR_DATA_REQ;

/* Flash write: len data bytes follow at MGR_WRITE_DATA. */
typedef struct MGR_WRITE_REQ {
    uint32_t offset;
    uint16_t len;
} MGR_WRITE_REQ;

/* ccode: the code's low 16 bits; result: the full code of an error, or the command's value. */
typedef struct MGR_STD_REPLY {
    int16_t ccode;
    uint32_t result;
} MGR_STD_REPLY;

typedef struct MGR_IDREC_REQ {
    uint32_t imagetype;
} MGR_IDREC_REQ;

typedef struct MGR_INIT_UPDATE {
    uint32_t imagetype;
    uint32_t imagesize;
    uint16_t startseqno;
    uint8_t idrec[MGR_IDREC_SIZE];
} MGR_INIT_UPDATE;

/* Update data: len bytes follow at MGR_UPDATE_DATA. */
typedef struct MGR_UPDATE {
    uint32_t imagetype;
    uint32_t offset;
    uint32_t len;
    uint16_t seqno;
} MGR_UPDATE;

typedef struct MGR_UPDATE_DONE {
    uint32_t imagetype;
    uint16_t imagechksum;
    uint16_t seqno;
} MGR_UPDATE_DONE;

/* Read image request, and its answer with len bytes at MGR_READ_IMAGE_DATA. */
typedef struct MGR_READ_IMAGE {
    uint32_t imagetype;
    uint32_t offset;
    uint32_t len;
} MGR_READ_IMAGE;

typedef struct MGR_LED_TOGGLE {
    uint32_t holdtime; /* milliseconds */
    uint32_t passes;
} MGR_LED_TOGGLE;

typedef struct MGR_TEST_REQ {
    uint8_t testcmd;
} MGR_TEST_REQ;

/* Each put writes the fixed part (header excepted, reserved bytes zeroed) and answers its size;
 * each get answers 0 when len is below that size and leaves *out alone then. */
uint32_t mgrPutHdr(uint8_t *m, const MGR_CMDHDR *h);
uint32_t mgrGetHdr(const uint8_t *m, uint32_t len, MGR_CMDHDR *out);
/* The header of a request, a reply or a progress message: version 2, subver 1, the rest 0. */
void mgrHeader(MGR_CMDHDR *h, uint8_t category, uint8_t command, uint8_t dir);

uint32_t mgrPutDataReq(uint8_t *m, const MGR_DATA_REQ *r);
uint32_t mgrGetDataReq(const uint8_t *m, uint32_t len, MGR_DATA_REQ *out);
uint32_t mgrPutWriteReq(uint8_t *m, const MGR_WRITE_REQ *r);
uint32_t mgrGetWriteReq(const uint8_t *m, uint32_t len, MGR_WRITE_REQ *out);
uint32_t mgrPutStdReply(uint8_t *m, const MGR_STD_REPLY *r);
uint32_t mgrGetStdReply(const uint8_t *m, uint32_t len, MGR_STD_REPLY *out);
uint32_t mgrPutIdrecReq(uint8_t *m, const MGR_IDREC_REQ *r);
uint32_t mgrGetIdrecReq(const uint8_t *m, uint32_t len, MGR_IDREC_REQ *out);
uint32_t mgrPutInitUpdate(uint8_t *m, const MGR_INIT_UPDATE *r);
uint32_t mgrGetInitUpdate(const uint8_t *m, uint32_t len, MGR_INIT_UPDATE *out);
uint32_t mgrPutUpdate(uint8_t *m, const MGR_UPDATE *r);
uint32_t mgrGetUpdate(const uint8_t *m, uint32_t len, MGR_UPDATE *out);
uint32_t mgrPutUpdateDone(uint8_t *m, const MGR_UPDATE_DONE *r);
uint32_t mgrGetUpdateDone(const uint8_t *m, uint32_t len, MGR_UPDATE_DONE *out);
uint32_t mgrPutReadImage(uint8_t *m, const MGR_READ_IMAGE *r);
uint32_t mgrGetReadImage(const uint8_t *m, uint32_t len, MGR_READ_IMAGE *out);
uint32_t mgrPutLedToggle(uint8_t *m, const MGR_LED_TOGGLE *r);
uint32_t mgrGetLedToggle(const uint8_t *m, uint32_t len, MGR_LED_TOGGLE *out);
uint32_t mgrPutTestReq(uint8_t *m, const MGR_TEST_REQ *r);
uint32_t mgrGetTestReq(const uint8_t *m, uint32_t len, MGR_TEST_REQ *out);

/* The update checksum: every big-endian 16-bit word added to start, an odd last byte added as
 * 0..255, carries folded back in; not complemented. Both ends sum the update data chunk by
 * chunk with it. */
uint16_t mgrChkSum(uint16_t start, const uint8_t *buf, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif /* QZ_MGRMSG_H */
