// Level 1 of the host link on the board: osapi, window layout, doorbell and host interrupt.
#include "hcommlev1.h"

#include <string.h>

#include "plat/be.h"
#include "plat/dev.h"
#include "plat/hostwin.h"
#include "plat/ram.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/cpu.h"
#include "rko/gpmem.h"
#include "rko/hbus.h"
#include "rko/klog.h"
#include "rko/qzspec.h"

TASK_SQE *hcommLev1ServiceEvent;
TASK_SQE *hcommLev1ErrorEvent;

namespace {

// Everything of the link runs in "$hbus": the mutexes have nothing to exclude.
void *const kBoardMutex = reinterpret_cast<void *>(static_cast<uintptr_t>(0xAABBCCDDu));

const UINT32 kMsgEnableBit = 0x8;      // message register 3's interrupt enable
const UINT32 kMsgHostInt = 0x8024;     // word the DMA carries to the host for INTx
const UINT32 kDmaAttr = 0x40000;
const UINT32 kDmaMode = 0x2B204;
const UINT8 kIntxMarker = 'i';

void *osCreateMutex(void *, const char *, uint32_t, uint32_t) { return kBoardMutex; }
uint32_t osLockMutex(void *, void *, uint32_t) { return 0; }
uint32_t osUnlockMutex(void *, void *) { return 0; }
void osDestroyMutex(void *, void *) {}
void osConfigMutex(void *, void *, uint32_t, uint32_t, uint32_t) {}
void osCopyToIO(void *, const void *source, void *destination, uint32_t length)
{
    memcpy(destination, source, length);
}
void *osAllocateMem(void *, uint32_t size) { return mem_alloc(size, 0); }
void osFreeMem(void *, void *block) { free_mem(block); }
void osPrintf(void *, const char *, va_list) {}

const QZWD_OSAPI kBoardOsapi = {
    nullptr,     osCreateMutex, osLockMutex,   osUnlockMutex, osDestroyMutex, osConfigMutex,
    osCopyToIO,  osAllocateMem, osFreeMem,     osPrintf,      nullptr,
};

UINT32 ccsr(UINT32 off)
{
    return qzspec_getM8568Base() + off;
}

}  // namespace

extern "C" const QZWD_OSAPI *hcommBoardOsapi(void)
{
    return &kBoardOsapi;
}

extern "C" UINT8 *hcommWindow(void)
{
    if (!plat_ram_contains(qzGetPEX(), QZWD_WINDOW_SIZE))
        return nullptr;
    return static_cast<UINT8 *>(plat_ram_ptr(qzGetPEX()));
}

// The whole host window, where it is board memory (the wake-up flags sit in its second half).
static UINT8 *wholeWindow(void)
{
    if (!plat_ram_contains(qzGetPEX(), HOSTWIN_SIZE))
        return nullptr;
    return static_cast<UINT8 *>(plat_ram_ptr(qzGetPEX()));
}

extern "C" UINT32 m8568_pciexpress_init(void)
{
    UINT8 *window = hcommWindow();
    if (window != nullptr)
        wdInitWindow(window);
    hostwin_awake_set(wholeWindow(), HOSTWIN_AWAKE_BOARD, 0);
    UINT32 status = register_isr(hcommLev1Isr, qzGetPEX(), HWISR_HOST_DOORBELL);
    if (status != 0)
        rko_log("m8568_pciexpress_init", "Error [0x%08X]: Unable to register PCI Express ISR",
                status);
    return status;
}

extern "C" UINT32 hcommLev1Init(UINT32, QZWDLE_CTL *ctl, TASK_SQE *serviceEvent,
                                TASK_SQE *errorEvent)
{
    UINT8 *window = hcommWindow();
    UINT32 code = window != nullptr ? wdInitCtl(ctl, window, QZWD_BOARD, &kBoardOsapi) : QZWD_BAD_CTL;
    if (code == 0) {
        hcommLev1ServiceEvent = serviceEvent;
        hcommLev1ErrorEvent = errorEvent;
    }
    // The interrupt towards the host: message register 3 carries the INTx word, DMA channel 0
    // copies it into the outbound window.
    UINT32 mer = plat_reg_read32(ccsr(PIC_MSGSR));
    plat_reg_write32(ccsr(PIC_MSGSR), mer & ~kMsgEnableBit);
    plat_reg_write32(ccsr(PIC_MSGR(3)), kMsgHostInt);
    UINT32 dma = ccsr(M8568_DMA_CHAN_OFF(0));
    plat_reg_write32(dma + DMA_SATR, kDmaAttr);
    plat_reg_write32(dma + DMA_SAR, ccsr(PIC_MSGR(3)));
    plat_reg_write32(dma + DMA_DATR, kDmaAttr);
    plat_reg_write32(dma + DMA_DAR, qzGetPEXOut());
    plat_reg_write32(dma + DMA_MR, kDmaMode);
    return code;
}

extern "C" void hbusTrace(UINT32 hop, UINT32 tag)
{
    // only where the whole host window is board memory, as on a board with its host
    if (plat_ram_contains(qzGetPEX(), HOSTWIN_SIZE))
        hostwin_trace(static_cast<UINT8 *>(plat_ram_ptr(qzGetPEX())), HOSTWIN_TRACE_BOARD, hop, tag);
}

extern "C" UINT32 hbusTraceTag(const void *payload, UINT32 length)
{
    return payload != nullptr && length >= 4 ? be_get32(static_cast<const UINT8 *>(payload)) : 0;
}

extern "C" void hcommLev1Isr(UINT32)
{
    hbusTrace(HOSTWIN_HOP_BOARD_ISR, 0);
    (void)plat_reg_read32(ccsr(PIC_MSISR));
    (void)plat_reg_read32(ccsr(PIC_MSIR(1)));  // the read clears the doorbell
    if (hcommLev1ServiceEvent != nullptr)
        task_triggerevt(hcommLev1ServiceEvent);
}

extern "C" void hcommLev1Intr(UINT32 mode)
{
    if (mode == HCOMM_INT_INTX) {
        // Channel 0 carries message register 3's word into the outbound window: the host's
        // interrupt, once the marker is in place.
        UINT32 dma = ccsr(M8568_DMA_CHAN_OFF(0));
        plat_reg_write32(dma + DMA_BCR, 4);
        UINT32 mode = plat_reg_read32(dma + DMA_MR) & ~DMA_MR_CS;
        plat_reg_write32(dma + DMA_MR, mode);
        plat_reg_write32(dma + DMA_SR, plat_reg_read32(dma + DMA_SR));
        UINT8 *window = hcommWindow();
        if (window != nullptr)
            window[QZWD_OFF_RAW] = kIntxMarker;
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        plat_reg_write32(dma + DMA_MR, mode | DMA_MR_CS);
        return;
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    plat_reg_write32(ccsr(PIC_MSIIR), 0);
}

extern "C" UINT32 hcommLev1Enable(void)
{
    hwisr_enableint(HWISR_HOST_DOORBELL);
    return 0;
}

extern "C" UINT32 hcommLev1Disable(void)
{
    hwisr_disableint(HWISR_HOST_DOORBELL);
    return 0;
}

extern "C" void hcommLev1Poll(QZWDLE_CTL *ctl)
{
    if (wdHasWork(ctl) && hcommLev1ServiceEvent != nullptr)
        rko_trigger_event(hcommLev1ServiceEvent);
}

extern "C" void hcommLev1Awake(UINT32 on)
{
    hostwin_awake_set(wholeWindow(), HOSTWIN_AWAKE_BOARD, on);
}

extern "C" UINT32 hcommLev1HostAwake(void)
{
    return hostwin_awake_get(wholeWindow(), HOSTWIN_AWAKE_HOST);
}

extern "C" UINT32 hcommLev1GetConfig(HCOMM_CONFIG *)
{
    return HBUS_ERR_UNSUPPORTED;
}

extern "C" UINT32 hcommLev1GetStatus(HCOMM_STATUS *)
{
    return HBUS_ERR_UNSUPPORTED;
}

extern "C" void nmi_clr_int(void)
{
    (void)plat_reg_read32(ccsr(PIC_MSIR(2)));
    UINT32 reset = qzGetCPLD() + QZ9_CPLD_OFF(mpcReset);
    plat_reg_write8(reset, (UINT8)(plat_reg_read8(reset) & ~QZ9_MPCRESET_HOST_EN));
}
