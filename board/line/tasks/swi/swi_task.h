// "$swi"'s request handling: the switch-code map to MVIP-95 result codes and the request
// servers of host channels 3, 9 and 10. A server works on one request in its descriptor's
// buffer and builds the reply in place; the transport (sockets, descriptors) is the task's.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MVIP-95 result codes */
#define MVIP_SUCCESS 0
#define MVIP_ERR_INVALID_COMMAND 200
#define MVIP_ERR_DEVICE_ERROR 202
#define MVIP_ERR_NO_RESOURCES 204
#define MVIP_MISSING_PARAMETER 212
#define MVIP_UNSUPPORTED_MODE 224
#define MVIP_CARRIER_RANGE 225

/* 0 for 0, the map's code for a known switch code, else 202. */
INT16 swi_mvip95_ccode(UINT32 status);

#define SWI_API_MAX 2032u   /* one host-link payload */

/* Serves the channel 3 request of `length` bytes at buf (a buffer of `size` bytes): the reply's
 * length, built at buf; 0 when nothing is to be sent (a message that is not a request). */
UINT32 swi_api_serve(UINT8 *buf, UINT32 length, UINT32 size);

/* ---- host channel 10 and the trunk notifications of host channel 11 ---- */
#define SWI_CARRIERS 16u
#define SWI_T1E1_NONE 0x100u   /* nothing forwarded since the registration */
typedef struct SWI_T1E1_REG {
    UINT32 registered;
    UINT32 mask;        /* bit 0 status, 1 alarm, 2 15-minute, 3 24-hour */
    UINT32 channel;     /* the registering host channel */
    UINT32 lastStatus;  /* the last forwarded sync state */
    UINT32 lastAlarm;   /* the last forwarded alarm state */
} SWI_T1E1_REG;

/* Serves the channel 10 request from host channel `source`; the reply's length. */
UINT32 swi_t1e1_serve(UINT8 *buf, UINT32 length, UINT32 size, UINT32 source);
/* A carrier's registration (forgets the last forwarded status and alarm). */
void swi_t1e1_register(UINT32 carrier, UINT8 mask, UINT32 channel);
const SWI_T1E1_REG *swi_t1e1_registration(UINT32 carrier);
void swi_t1e1_reset(void);
/* The console set "t1e1" reaches the switch layer through this task's local-stream entry. */
void swi_t1e1_console_install(void);
/* Whether a framer notification goes to host channel 11: the number of bytes to send (the
 * alarm's copy gets its previous state in lastAlmState), 0 when it stays. A forwarded status or
 * alarm becomes the carrier's last one only through swi_t1e1_sent, once it has left: a
 * notification dropped for want of a descriptor goes out with the next one. */
UINT32 swi_t1e1_forward(UINT8 *msg, UINT32 length, UINT32 *state);
void swi_t1e1_sent(const UINT8 *msg);

/* Serves the channel 9 request (byte-wide switching) the same way; the reply's length. */
UINT32 swi_mvip_serve(UINT8 *buf, UINT32 length, UINT32 size);

/* The host channels of "$swi"'s sockets. */
#define SWI_CHANNEL_API 3u
#define SWI_CHANNEL_MVIP 9u
#define SWI_CHANNEL_T1E1 10u
#define SWI_CHANNEL_NOTIF 11u

/* Sends a notification of `length` bytes to host channel `channel`; 0 when it has gone, else
 * it was dropped (no descriptor). */
typedef UINT32 (*SWI_NOTIF_TX)(const UINT8 *msg, UINT32 length, UINT32 channel);
/* Dispatches a trunk notification of "$framer": fallback events for a status, forwarding under
 * the carrier's registration; the bytes sent, 0 when none. */
UINT32 swi_framer_dispatch(UINT8 *msg, UINT32 length, SWI_NOTIF_TX tx);
/* Notifications dropped for want of a descriptor. */
UINT32 swi_t1e1_dropped(void);

struct RXTXD;
/* Serves the request in a descriptor received on `channel` and turns the descriptor into its
 * reply, addressed back; the reply's length, 0 when nothing is to be sent (free it). */
UINT32 swi_rxtxd_reply(struct RXTXD *d, UINT32 channel);

#ifdef __cplusplus
}
#endif
