// The board manager's protocol: maintenance requests of a host tool (flash read and write,
// staged update and burn of an image, identity records, EEPROM data, self-test results),
// handled one request at a time; the answers go out through the transport's send function.
#pragma once
#include "mgrmsg.h"
#include "rko/flash.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

#define MGR_FRAME_SIZE 1064u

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
