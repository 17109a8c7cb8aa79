// The board mailbox: resource type 16 with the one resource "MailBox", owned by "$mailbox".
// A task creates a socket named after its mailbox, attaches it to "MailBox" and enables it; the
// socket is then a named object (type VSOCK) that others find by name. A sender puts the
// destination socket's handle in the frame's dstDevice and transmits on its own mailbox socket;
// the payload buffer moves to the receiver's task without copy, and the sender's TX COMPLETE
// (descriptor without payload) comes once the receiver took it.
#pragma once
#include "gplq.h"
#include "rko/restype.h"
#include "rko/rxtxd.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAIL_RES_NAME "MailBox"
#define MAIL_INFO_ID "MAILInfo"
#define MAIL_POOL_NAME "Mailbox Rxtxd Pool"
#define MAIL_CMPLT_MASK 2u

#define MAIL_ERR_NO_MEMORY RKO_STATUS(0x16, 0x01)
#define MAIL_ERR_STATE RKO_STATUS(0x16, 0x03)

/* The task's information block (rkoctx.rkomailinfo, pMailInfo). */
typedef struct MAILINFO {
    char mailInfoID[8];          /* "MAILInfo", no terminator */
    GPLQ mailResList;            /* the type's resource queue */
    GPLQ mailVsockList;          /* the type's socket queue */
} MAILINFO;

typedef struct MAILCFG {
    UINT32 filler;
} MAILCFG;

typedef struct MAILPRIV {
    MAILCFG mailCfg;
} MAILPRIV;

extern MAILINFO *pMailInfo;

/* Entry of "$mailbox". */
void tsk_mail(void);
/* Create function of type 16. */
UINT32 mailCreate(void *res, void *param);
void mailTx(UINT32 hResource, RXTXD *pRxtxd, UINT32 *status);
void mailAttach(UINT32 hResource, char *resName, RESADDR *pAddr, UINT32 *hAttach,
                UINT32 *status);
void mailDetach(UINT32 hResource, UINT32 hAttach, UINT32 *status);
void mailEnable(UINT32 hResource, UINT32 *status);
void mailDisable(UINT32 hResource, UINT32 *status);
void mailDestroy(UINT32 hResource, UINT32 *status);
void mailEnableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);
void mailDisableVSock(UINT32 hResource, UINT32 hVSock, UINT32 *status);
void mailCmpltVSock(UINT32 hResource, UINT32 hVSock, UINT32 typeCmplt, UINT32 userkey,
                    UINT32 status);
/* Completes a sender's transmission once its receiver took the frame. */
void mailRxComplete(UINT32 hResource, RXTXD *pRxtxd, UINT32 status);
/* Registers the console set "mail". */
UINT32 mail_cmds(void);

#ifdef __cplusplus
}
#endif
