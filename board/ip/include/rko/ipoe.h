// The IP-over-Ethernet resource (type 1, "IP_Over_Eth-n") between "IP_Router" and a link's
// Ethernet resource.
#pragma once
#include "rko/restype.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IPETHCFG {
    UINT32 lowerResType;         /* the Ethernet resource type to attach to */
} IPETHCFG;

typedef struct IPETHPRIV {
    IPETHCFG cfg;
    UINT32 link;                 /* the link of the lower Ethernet resource */
} IPETHPRIV;

UINT32 ipethCreate(void *res, void *param);
void ipethTx(UINT32 hResource, RXTXD *pRxtxd, UINT32 *status);
void ipethAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach,
                 UINT32 *status);
void ipethDetach(UINT32 hResource, UINT32 hAttach, UINT32 *status);
void ipethEnable(UINT32 hResource, UINT32 *status);
void ipethDisable(UINT32 hResource, UINT32 *status);
void ipethDestroy(UINT32 hResource, UINT32 *status);
void ipethEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);
void ipethDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);

#ifdef __cplusplus
}
#endif
