// A loopback resource type for tests: what one socket transmits is received by the socket of
// the same resource whose demultiplexing value equals the frame's dstDemux (a copy into the
// resource's own descriptor pool, with srcDemux set to the sender's first value), and the
// sender's transmission completes with 0. A resource can hold transmitted frames instead, so
// that tests see the transmit window and completions at a time of their choosing.
//
// A socket attached with an address that uses no value is the resource's default socket: it
// gets the frames no other socket's address matches.
//
// All calls run in the owner task: the task that called loopback_register for the type.
#pragma once
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOOP_ERR_NO_MEMORY RKO_STATUS(0x0C, 0x01)
#define LOOP_ERR_STATE RKO_STATUS(0x0C, 0x05)

/* Per-resource settings, given to loopback_create. */
typedef struct LOOPCFG {
    UINT32 payloadSize;          /* payload of the received copies; 0: 2048 */
    UINT32 holdTx;               /* 1: keep transmitted frames until loopback_release */
    UINT32 reflect;              /* 1: a copy comes from the device it was sent to (srcDevice
                                    and dstDevice swapped), as the addressee would send it */
} LOOPCFG;

/* Registers resType (1-126) with the calling task as owner. */
UINT32 loopback_register(UINT32 resType);
/* Creates resource resName of the type and attaches it (state 1, Disable); cfg may be NULL. */
UINT32 loopback_create(UINT32 resType, const char *resName, const LOOPCFG *cfg,
                       UINT32 *hResource);
/* Detaches and destroys a resource that has no socket attached. */
UINT32 loopback_destroy(UINT32 hResource);
/* Holds (1) or passes (0) transmitted frames from now on. */
void loopback_hold(UINT32 hResource, UINT32 hold);
/* Frames held now. */
UINT32 loopback_held(UINT32 hResource);
/* Delivers up to `count` held frames, oldest first, and completes them with `status` (a
 * non-zero status completes without delivering); the number released. */
UINT32 loopback_release(UINT32 hResource, UINT32 count, UINT32 status);
/* A frame received from the outside: `len` bytes to the socket demultiplexed by dstDemux, with
 * the resource's status `rxStatus`. When rxack is set the frame asks for the receive-taken
 * answer, which loopback_rx_taken then counts. */
UINT32 loopback_inject(UINT32 hResource, UINT32 dstDemux, UINT32 srcDemux, const void *data,
                       UINT32 len, UINT32 rxStatus, UINT32 rxack);
/* The same from device `srcDevice` (the far end's address), status 0, no receive-taken. */
UINT32 loopback_inject_from(UINT32 hResource, UINT32 srcDevice, UINT32 dstDemux,
                            UINT32 srcDemux, const void *data, UINT32 len);
/* The far end a test plays: the oldest held frame's bytes (at most `size`) are copied to `buf`,
 * its length to *len and its dstDemux to *dstDemux (either may be NULL), and it completes with
 * 0 without being delivered. LOOP_ERR_STATE when none is held. */
UINT32 loopback_take(UINT32 hResource, void *buf, UINT32 size, UINT32 *len, UINT32 *dstDemux);
/* Receive-taken answers seen by the resource, and the status of the last one. */
UINT32 loopback_rx_taken(UINT32 hResource, UINT32 *lastStatus);
/* Received frames for which no socket was found. */
UINT32 loopback_rx_dropped(UINT32 hResource);

#ifdef __cplusplus
}
#endif
