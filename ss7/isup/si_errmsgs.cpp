/* The layer's error texts by error number, as the runtime's SError prints them. The ISUP layer
 * raises only entry 0; the table is shared with the SCCP layer, whose texts fill the other entries
 * (entries 2, 20, 155, 156, 157, 374 and 392 stay without text). */
#include "si.h"

const char *const SiErrMsgs[SI_MAX_EVNT_ERRS] = {
    "Internal Error [%d]\n",
};
