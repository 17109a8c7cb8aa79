// The SS7 channels' shared memory with the QUICC Engine: one record, made on first use, that
// places the receive and transmit descriptor areas and the interrupt rings in one snoop-memory
// block, plus the channels' per-port areas.
#include "rko/gpmem.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/qe.h"

namespace {

// Null until ss7HwQeCommCtl(0) first succeeds, then the same record is handed to later callers
// until ss7_qe_comm_forget clears it.
SS7_QE_COMM_CTL *g_ctl;

template <typename T>
T *at(UINT8 *base, UINT32 off)
{
    return reinterpret_cast<T *>(base + off);
}

// Returns null, with nothing left allocated, if the descriptor block or the record itself cannot
// be had.
SS7_QE_COMM_CTL *make(void)
{
    UINT8 *area = static_cast<UINT8 *>(mem_alloc_z(SS7_QE_BD_AREA_BYTES, MEM_TYPE_SNOOP));
    if (area == nullptr)
        return nullptr;
    auto *c = static_cast<SS7_QE_COMM_CTL *>(
        mem_alloc_z(sizeof(SS7_QE_COMM_CTL), MEM_TYPE_GENERAL));
    if (c == nullptr) {
        free_mem(area);
        return nullptr;
    }
    c->bd_area = area;
    // The offsets leave no gap after the transmit area: tint's 8192 words take 0x8000 bytes, so
    // 0xC000 runs up to rint0 at 0x14000, and rint0 up to rint1 at 0x1C000. Change a count and the
    // later offsets must move too.
    c->rxbd = at<FSBD_U32>(area, 0);
    c->rxbd_count = 32;
    c->txbd = at<FSBD_U32>(area, 0x8000);
    c->txbd_count = 16;
    c->tint = at<UINT32>(area, 0xC000);
    c->tint_count = 8192;
    c->rint0 = at<UINT32>(area, 0x14000);
    c->rint0_count = 8192;
    c->rint1 = at<UINT32>(area, 0x1C000);
    c->rint1_count = 1;
    c->rint2 = at<UINT32>(area, 0x1C004);
    c->rint2_count = 1;
    c->rint3 = at<UINT32>(area, 0x1C008);
    c->rint3_count = 1;
    c->cport_count = SS7_QE_CPORTS;
    c->ss7mem_flags = 0;
    c->rt_area = static_cast<SS7_RT_AREA *>(
        mem_alloc_z(SS7_QE_RT_AREAS * SS7_RT_AREA_BYTES, MEM_TYPE_SNOOP));
    // Not fatal: the record is still returned, with rt_area null, so users of rt_area must check
    // it.
    if (c->rt_area == nullptr)
        rko_log("ss7HwQeCommCtl", "unable to allocate rt_area");
    return c;
}

}  // namespace

extern "C" SS7_QE_COMM_CTL *ss7HwQeCommCtl(UINT32 mccNum)
{
    if (mccNum != 0)
        return nullptr;
    // A failed make leaves g_ctl null, so the next call tries again.
    if (g_ctl == nullptr)
        g_ctl = make();
    return g_ctl;
}

extern "C" void *ss7HwQeCommCtlQeV(UINT32 mccNum, UINT32 qeCommAreaID)
{
    // A lookup only; it does not create the record.
    if (mccNum != 0 || g_ctl == nullptr)
        return nullptr;
    switch (qeCommAreaID) {
    case 1: return g_ctl->rxbd;
    case 2: return g_ctl->tint;
    case 3: return g_ctl->rint0;
    case 4: return g_ctl->rint1;
    case 5: return g_ctl->rint2;
    case 6: return g_ctl->rint3;
    default: return nullptr;
    }
}

extern "C" void ss7_qe_comm_forget(void)
{
    // Drops the pointer without freeing the memory; the next ss7HwQeCommCtl(0) builds a new
    // record.
    g_ctl = nullptr;
}

extern "C" UINT32 ss7HwCportCount(void) { return SS7_QE_CPORTS; }
extern "C" UINT32 qzspec_mcc_getInterrupt(UINT32) { return QE_VEC_MCC; }
extern "C" UINT32 qzspec_mcc_getGroups(void) { return 8; }
