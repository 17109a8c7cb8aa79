// The board's level 1 of the host link: the work-descriptor layer's operating-system services on
// the board, the window's start-up layout, the doorbell interrupt from the host and the interrupt
// towards the host (PCI Express endpoint of the MPC8568E).
#pragma once
#include "rko/svcq.h"
#include "rko/types.h"
#include "wdctl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HCOMM_INT_INTX 1u   /* hcommLev1Intr modes */
#define HCOMM_INT_MSI 0u

/* PCI identity and status records that a level-1 query would fill (unsupported on this board). */
typedef struct HCOMM_CONFIG {
    UINT32 vendorId, deviceId, command, baseClass, subClass, progIface, revisionId, subsystemId,
        subVendorId, interLine, interPin;
} HCOMM_CONFIG;

typedef struct HCOMM_STATUS {
    UINT32 errorDetect, interStatus, errorCapture, captureOrig, captureSource, captureCount;
    UINT32 capture[8];
} HCOMM_STATUS;

/* The board's osapi: no-op mutexes (everything runs in "$hbus"), plain copies, kernel memory. */
const QZWD_OSAPI *hcommBoardOsapi(void);
/* The window in board memory (the start of the PCI Express inbound window), or NULL when this
 * board has no memory there. */
UINT8 *hcommWindow(void);

/* Component start-up: lays out the window and registers the doorbell handler. */
UINT32 m8568_pciexpress_init(void);
UINT32 hcommLev1Init(UINT32 attachKey, QZWDLE_CTL *ctl, TASK_SQE *serviceEvent,
                     TASK_SQE *errorEvent);
void hcommLev1Isr(UINT32 key);
void hcommLev1Intr(UINT32 mode);
UINT32 hcommLev1Enable(void);
UINT32 hcommLev1Disable(void);
void hcommLev1Poll(QZWDLE_CTL *ctl);
/* The wake-up flags of the host window (plat/hostwin.h), where the whole window is board memory
 * (elsewhere the board is never awake and the host never is either: every signal goes). */
void hcommLev1Awake(UINT32 on);
UINT32 hcommLev1HostAwake(void);
UINT32 hcommLev1GetConfig(HCOMM_CONFIG *config);
UINT32 hcommLev1GetStatus(HCOMM_STATUS *status);
/* NMI handling: clears the host's NMI request and the CPLD's NMI-enable bit. */
void nmi_clr_int(void);

extern TASK_SQE *hcommLev1ServiceEvent;
extern TASK_SQE *hcommLev1ErrorEvent;

#ifdef __cplusplus
}
#endif
