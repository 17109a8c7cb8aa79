// The MCC and serial-interface accessors: channel parameter areas placed in MURAM on first
// use, the time stamp, the MCC command busy check and the routing-RAM tables.
#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"

namespace {

// Gives the SS7 side its addresses and controls for the MCC and the serial interface. Four MURAM
// areas have fixed offsets but are claimed only when first asked for, through place(), which
// remembers the result until qe_mcc_forget_areas. The qeOffset functions return offsets within
// MURAM, and their qeGet counterparts turn these into board addresses. The remaining functions
// read or set registers, or return constants of this board.
const UINT32 kTstampEnable = 0x04000000u;
const UINT32 kTstampShift = 16;
const UINT32 kTstampMask = 0x3FFu << kTstampShift;
const UINT32 kTstampDefault = 398;

// An area of MURAM at a fixed offset, placed on first use.
struct Placed {
    const char *caller;
    UINT32 at, size, align;
    bool made;
    UINT32 offset;
};

// The fixed ranges must not overlap, since the allocator does not check areas against each other.
// With rounding they cover 0x0000-0x3FFF, 0x6A40-0x6C3F, 0x8700-0x87FF (100 bytes rounded up to
// 256) and 0x8800-0x8FFF; qeSdmaInit holds 0x4000-0x4FFF.
Placed g_pram = {"qeOffsetMccChPram", 0x0000, 256 * 64, 256, false, 0};
Placed g_super = {"qeOffsetSuperChTbl", 0x6A40, 512, 8, false, 0};
Placed g_global = {"qeGetMccGlobal", 0x8700, 100, 256, false, 0};
Placed g_xtra = {"qeOffsetMccChXtra", 0x8800, 256 * 8, 8, false, 0};

UINT32 place(Placed *p)
{
    if (!p->made) {
        // This moves the one bump base all MURAM users share, and it stays behind this area
        // afterwards. Code that allocates at a place of its own has to set the base first, as is
        // done here.
        qe_muram_alloc_base = p->at;
        UINT32 off = qe_muram_alloc(p->caller, p->size, p->align);
        if (off == QE_MURAM_NONE)
            return QE_MURAM_NONE;  // logged by the allocator; tried again next time
        p->offset = off;
        p->made = true;
    }
    return p->offset;
}

UINT32 channel_offset(const char *fn, Placed *p, UINT32 mccNum, UINT32 channel, UINT32 stride)
{
    if (mccNum != 0) {
        rko_log_exc(fn, "MCC number %u out of range", mccNum);
        return 0;
    }
    if (channel >= QE_MCC_CHANNELS) {
        rko_log_exc(fn, "HDLC channel number %u out of range", channel);
        return 0;
    }
    // Channels lie at a fixed stride from the area's start: channel 5 is at 0x140 in the parameter
    // area (stride 64) and at 0x8828 in the extra area (stride 8). A bad number or a failed
    // placement yields 0.
    UINT32 base = place(p);
    return base == QE_MURAM_NONE ? 0 : base + channel * stride;
}

UINT32 cp(UINT32 off)
{
    return mpcGetCP() + off;
}

void sync()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

}  // namespace

// A new QE start-up (m8568_qe_init clears MURAM) places the areas again.
extern "C" void qe_mcc_forget_areas(void)
{
    g_pram.made = g_super.made = g_global.made = g_xtra.made = false;
}

extern "C" UINT32 qeGetMccCount(void) { return 1; }
extern "C" UINT32 qeGetMccChCount(void) { return QE_MCC_CHANNELS; }
extern "C" UINT32 qeGetMccRelChan(UINT32 mccChan) { return mccChan; }
// The channel is in bits 6 to 13 of the interrupt word: 0x145 gives channel 5.
extern "C" UINT32 qeMccChanFromInt(UINT32, UINT32 currInt) { return (currInt >> 6) & 0xFFu; }
extern "C" UINT32 qeGetMccMcodeRev(void) { return plat_reg_read32(cp(QE_CP_MCODE_REV)); }
extern "C" UINT32 qeGetMccTstamp(void) { return plat_reg_read32(cp(QE_CP_TSTAMP)); }

extern "C" void qeSetMccTstampCtl(UINT32 preScaler)
{
    UINT32 reg = cp(QE_CP_TSTAMP_CTL);
    // The counter is stopped before its prescaler changes and started again by the last write; the
    // fences keep the three writes in order.
    UINT32 v = plat_reg_read32(reg) & ~kTstampEnable;
    plat_reg_write32(reg, v);
    sync();
    if (preScaler == 0)
        preScaler = kTstampDefault;
    // Only ten bits fit, so a larger prescaler loses its upper bits: 1025 is stored as 1. The
    // default 398 becomes 0x018E0000.
    v = (v & ~kTstampMask) | ((preScaler << kTstampShift) & kTstampMask);
    plat_reg_write32(reg, v);
    sync();
    plat_reg_write32(reg, v | kTstampEnable);
}

extern "C" UINT32 qeGetMccTstampCtl(void)
{
    UINT32 v = plat_reg_read32(cp(QE_CP_TSTAMP_CTL));
    // 0 means the time stamp is off, whatever prescaler the register still holds.
    return (v & kTstampEnable) ? (v & kTstampMask) >> kTstampShift : 0;
}

extern "C" UINT32 mccWaitCommandCheck(void *, UINT32)
{
    // Non-zero means busy. Both arguments go unused; they are there for the callback form
    // rko_task_wait takes.
    return (plat_reg_read32(cp(QE_CP_CECR)) & QE_CECR_FLG) ? 1 : 0;
}

extern "C" UINT32 qeEnableMcc(void)
{
    qe_enableint(QE_VEC_MCC);
    return 0;
}

extern "C" UINT32 qeDisableMcc(void)
{
    qe_disableint(QE_VEC_MCC);
    return 0;
}

extern "C" UINT32 qeOffsetMccChPram(UINT32 mccNum, UINT32 channel)
{
    return channel_offset("qeGetMccChPram", &g_pram, mccNum, channel, 64);
}

extern "C" UINT32 qeGetMccChPram(UINT32 mccNum, UINT32 channel)
{
    return qe_muram_addr(qeOffsetMccChPram(mccNum, channel));
}

extern "C" UINT32 qeOffsetMccChXtra(UINT32 mccNum, UINT32 channel)
{
    return channel_offset("qeOffsetMccChXtra", &g_xtra, mccNum, channel, 8);
}

extern "C" UINT32 qeGetMccChXtra(UINT32 mccNum, UINT32 channel)
{
    return qe_muram_addr(qeOffsetMccChXtra(mccNum, channel));
}

extern "C" UINT32 qeGetMccGlobal(UINT32)
{
    UINT32 off = place(&g_global);
    return qe_muram_addr(off == QE_MURAM_NONE ? 0 : off);
}

extern "C" UINT32 qeGetMccGeneral(UINT32) { return mpcGetMCC(); }

extern "C" UINT32 qeGetSiMax(void) { return 0; }
extern "C" UINT32 qeSiRamEntryCount(void) { return 256; }
extern "C" UINT32 qeGetSiRam(void) { return mpcGetSirt(); }
// The four routing tables follow each other 0x200 bytes apart: transmit, its shadow, receive, its
// shadow.
extern "C" UINT32 qeGetSiRamTxBase(void) { return mpcGetSirt(); }
extern "C" UINT32 qeGetSiRamTxShadow(void) { return mpcGetSirt() + 0x200; }
extern "C" UINT32 qeGetSiRamRxBase(void) { return mpcGetSirt() + 0x400; }
extern "C" UINT32 qeGetSiRamRxShadow(void) { return mpcGetSirt() + 0x600; }

extern "C" UINT32 qeOffsetSuperChTbl(void)
{
    UINT32 off = place(&g_super);
    // 0 cannot be mistaken for a real place here, as the table's own offset is 0x6A40.
    return off == QE_MURAM_NONE ? 0 : off;
}

extern "C" UINT32 qeGetSuperChTbl(void) { return qe_muram_addr(qeOffsetSuperChTbl()); }
extern "C" UINT32 qeGetSiCommon(void) { return mpcGetSI(); }
