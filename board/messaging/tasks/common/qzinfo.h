// The information server "$info": which board this is and how it is doing, for a host on
// channel 241 and UDP port 50005.
#pragma once
#include "qzinfomsg.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

typedef struct QZINFO_ERROR_INFO {
    UINT32 total;
    UINT32 ccode;
    UINT32 msgfunc;
    UINT32 param;
} QZINFO_ERROR_INFO;

typedef struct QZINFO_VSOCK {
    UINT32 ifIndex;          /* 0 host channel, 1 UDP */
    UINT32 chan;
    const char *name;
    UINT32 resType;
    const char *resName;
    UINT32 vsockHandle;
    UINT32 rxRequests;
    UINT32 txResponses;
    UINT32 txNotifs;
    QZINFO_ERROR_INFO rxError;
    QZINFO_ERROR_INFO txError;
} QZINFO_VSOCK;

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the 552-byte answer to a request of `len` bytes into rsp; 0 when it is to be sent,
 * else the receive error to record (and *param its parameter); no answer then. */
UINT32 qzinfo_system_info(const UINT8 *req, UINT32 len, UINT8 *rsp, UINT32 *param);
void tsk_info(void);
void qzinfo_vsock_notif(UINT32 attachKey, UINT32 notifType, RXTXD *rxtxd, UINT32 status);

#ifdef __cplusplus
}
#endif
