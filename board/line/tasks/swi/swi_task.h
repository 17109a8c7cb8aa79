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

/* Serves the channel 9 request (byte-wide switching) the same way; the reply's length. */
UINT32 swi_mvip_serve(UINT8 *buf, UINT32 length, UINT32 size);

#ifdef __cplusplus
}
#endif
