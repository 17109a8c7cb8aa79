// The board manager's protocol: maintenance requests of a host tool (flash read and write,
// staged update and burn of an image, identity records, EEPROM data, self-test results),
// handled one request at a time; the answers go out through the transport's send function.
#pragma once
#include "rko/flash.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

#define MGR_VERSION 2u
#define MGR_SUBVER 1u
#define MGR_DIR_REQUEST 1u
#define MGR_DIR_REPLY 2u
#define MGR_DIR_PROGRESS 3u
#define MGR_HDR_SIZE 8u
#define MGR_STD_REPLY_SIZE 16u
#define MGR_MAX_DATA 1024u
#define MGR_FRAME_SIZE 1064u

enum { MGR_CAT_FLASH = 1, MGR_CAT_EEPROM = 2, MGR_CAT_LED = 3, MGR_CAT_NMI = 4, MGR_CAT_TEST = 5 };
enum {
    MGR_FLASH_READ = 1,
    MGR_FLASH_WRITE = 2,
    MGR_FLASH_NOP = 3,
    MGR_FLASH_BURN = 0x80,
    MGR_FLASH_IDREC = 0x81,
    MGR_FLASH_INIT_UPDATE = 0x82,
    MGR_FLASH_UPDATE = 0x83,
    MGR_FLASH_UPDATE_DONE = 0x84,
    MGR_PROGRESS_ERASE = 0x85,
    MGR_PROGRESS_VERIFY = 0x86,
    MGR_FLASH_READ_IMAGE = 0x87,
};

#define MGR_ERR_NO_FLASH RKO_STATUS(0x13, 0x01)
#define MGR_ERR_CATEGORY RKO_STATUS(0x13, 0x02)
#define MGR_ERR_COMMAND RKO_STATUS(0x13, 0x03)
#define MGR_ERR_OFFSET RKO_STATUS(0x13, 0x04)
#define MGR_ERR_NOT_STAGED RKO_STATUS(0x13, 0x05)
#define MGR_ERR_NO_MEMORY RKO_STATUS(0x13, 0x06)
#define MGR_ERR_IMAGE_TYPE RKO_STATUS(0x13, 0x08)
#define MGR_ERR_SEQUENCE RKO_STATUS(0x13, 0x09)
#define MGR_ERR_LENGTH RKO_STATUS(0x13, 0x0A)
#define MGR_ERR_CHECKSUM RKO_STATUS(0x13, 0x0B)
#define MGR_ERR_SHORT RKO_STATUS(0x01, 0x06)
#define MGR_ERR_BUSY RKO_STATUS(0x01, 0x07)
#define MGR_ERR_PARAM RKO_STATUS(0x01, 0x08)
#define MGR_LED_TOGGLE 0x80u
#define MGR_NMI_ENTER 0x88u

/* Sends one message (reply or progress) back to the requester; the bytes are copied. */
typedef void (*MGR_SEND)(void *key, const UINT8 *msg, UINT32 len);

typedef struct MGR_CTX {
    UINT32 ctxId;                 /* "!MGR" */
    MGR_SEND send;
    void *sendKey;
    UINT8 *flash_shadow;          /* staging buffer, NULL when none */
    UINT32 shadow_size;           /* bytes of the staging buffer */
    UINT8 *eep_shadow;
    UINT32 imageType;
    UINT32 imageSize;
    UINT32 imageAt;               /* where the image goes in the staging buffer */
    UINT32 legacy;                /* the staged section is a legacy one (whole-flash copy) */
    INT32 sizeLeft;
    UINT16 nextSeqNum;
    UINT16 checkSum;
    QZIDREC idrec;
    struct GPTIMER *led_timer;    /* created by the task; NULL: no LED toggle */
    UINT32 led_stage;             /* 0 idle, 2 about to switch on, 1 about to switch off */
    UINT32 led_pending;           /* a toggle request waits for its reply */
    UINT8 led_response[24];
    UINT32 led_holdtime;
    UINT32 led_passes;
} MGR_CTX;

#define MGR_CTX_ID RKO_ID('!', 'M', 'G', 'R')

#ifdef __cplusplus
extern "C" {
#endif

UINT16 chkSum(UINT16 startCS, const UINT8 *pBuf, UINT32 length);
QZFLASH_TOC_SECTION *mgr_flash_get_section(UINT32 imagetype, UINT32 *status);
/* Handles one request of `len` bytes; requests that are not version 2 requests are dropped.
 * Answers go to ctx->send. */
void mgr_handle_request(MGR_CTX *ctx, const UINT8 *req, UINT32 len);
/* The manager whose requests the progress of a burn goes to. */
void mgr_set_current(MGR_CTX *ctx);
/* Frees the staging buffers. */
void mgr_release(MGR_CTX *ctx);
/* Timer function of the LED toggle; userkey is the manager's context. */
void mgr_led_timer(struct GPTIMER *timer, void *userkey);
/* Entry of "$manager"; never returns. */
void tsk_mgr(void);
void mgr_vsock_notif(UINT32 attachKey, UINT32 notifType, RXTXD *pRxtxd, UINT32 status);

#ifdef __cplusplus
}
#endif
