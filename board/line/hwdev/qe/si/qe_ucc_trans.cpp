// The transparent UCCs 5 to 8: the spare bits of 56 and 48 kbit/s time slots are routed to them
// (channel selects 1..4), so each runs as a plain transparent receiver and transmitter with one
// 32-byte descriptor each way whose data nobody reads.
#include <stddef.h>

#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/ucceth.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"

namespace {

/* The transparent UCC's parameter RAM (offsets; 16-bit fields noted, the rest 32-bit). */
const UINT32 kRiptr = 0x00;    // 16
const UINT32 kTiptr = 0x02;    // 16
const UINT32 kMrblr = 0x06;    // 16
const UINT32 kRstate = 0x08;
const UINT32 kRbase = 0x0C;
const UINT32 kRdptr = 0x14;
const UINT32 kTstate = 0x18;
const UINT32 kTbase = 0x1C;
const UINT32 kTdptr = 0x24;
const UINT32 kRbptr = 0x28;
const UINT32 kTbptr = 0x2C;
const UINT32 kCmask = 0x40;
const UINT32 kCpres = 0x44;
const UINT32 kPramBytes = 256;

// One descriptor and one 32-byte buffer each way, at offsets 0, 8, 40 and 48, so both descriptors
// stay 8-byte aligned if the area is.
struct UCC_TRANS_BD_AREA {
    UINT8 uccTxBd[8];
    UINT8 uccTxData[32];
    UINT8 uccRxBd[8];
    UINT8 uccRxData[32];
};
static_assert(sizeof(UCC_TRANS_BD_AREA) == 80, "UCC_TRANS_BD_AREA");

// Per-UCC constants for uccTransparentActivate: the two numbers that get the parameter page, and
// the sub-block passed with the init command.
struct Threads {
    UINT32 rx, tx, subBlock;
};

// Fills an 8-byte descriptor in big-endian order byte by byte, so the result does not depend on
// the CPU's byte order. Flags 0x2200 and length 32 give 22 00 00 20, followed by the buffer's
// 32-bit address.
void bd(UINT8 *p, UINT16 flags, UINT16 len, const void *buf)
{
    UINT32 a = plat_ram_addr(buf);
    p[0] = (UINT8)(flags >> 8);
    p[1] = (UINT8)flags;
    p[2] = (UINT8)(len >> 8);
    p[3] = (UINT8)len;
    p[4] = (UINT8)(a >> 24);
    p[5] = (UINT8)(a >> 16);
    p[6] = (UINT8)(a >> 8);
    p[7] = (UINT8)a;
}

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

}  // namespace

// The number is checked before anything is taken: an invalid UCC costs no multi-user RAM.
extern "C" UINT32 uccTransparentActivate(UINT32 ucc)
{
    static const char fn[] = "uccTransparentActivate";
    static const Threads threads[4] = {{0x40, 0x41, 0x00800000u}, {0x50, 0x51, 0x00A00000u},
                                       {0x60, 0x61, 0x00C00000u}, {0x70, 0x71, 0x00E00000u}};
    if (ucc < 5 || ucc > 8) {
        rko_log(fn, "invalid transparent UCC number [%u]", ucc);
        return 1;
    }
    // UCC 5 takes row 0 and UCC 8 row 3; the range check above keeps the index inside the table.
    const Threads &t = threads[ucc - 5];
    UINT32 base = mpcGetQE() + QE_UCC_OFF(ucc);
    UINT32 pram = qe_muram_alloc("uccTransAct(1)", kPramBytes, 256);
    if (pram == QE_MURAM_NONE) {
        rko_log(fn, "cannot allocate memory for UCC %u parameter RAM", ucc);
        return 1;
    }
    UINT32 p = qe_muram_addr(pram);
    // The block is cleared in full, since only some of its fields are set below.
    for (UINT32 i = 0; i < kPramBytes; i += 4)
        plat_reg_write32(p + i, 0);
    plat_reg_write8(base + UCC_GUEMR, plat_reg_read8(base + UCC_GUEMR) | UCC_GUEMR_FAST);
    // The receive and the transmit side share one parameter page.
    qeAssignPage(t.rx, pram);
    qeAssignPage(t.tx, pram);
    plat_reg_write16(base + UCC_UTPT, 0xFFFF);
    // The UCC is polled by nobody and raises no interrupts: its mask is zero, and the old events
    // are cleared by writing ones.
    plat_reg_write32(base + UCC_UCCM, 0);
    plat_reg_write32(base + UCC_UCCE, 0xFFFF);
    UINT32 rxf = qe_muram_alloc("uccTransAct(2)", 32, 8);
    if (rxf == QE_MURAM_NONE) {
        rko_log(fn, "cannot allocate memory for Rx VFIFO of UCC %u", ucc);
        return 1;
    }
    plat_reg_write32(base + UCC_URFB, rxf);
    // The size must match the 32 bytes allocated above; the threshold is half of it.
    plat_reg_write16(base + UCC_URFS, 32);
    plat_reg_write16(base + UCC_URFET, 16);
    UINT32 txf = qe_muram_alloc("uccTransAct(3)", 32, 8);
    if (txf == QE_MURAM_NONE) {
        rko_log(fn, "cannot allocate memory for Tx VFIFO of UCC %u", ucc);
        return 1;
    }
    plat_reg_write32(base + UCC_UTFB, txf);
    plat_reg_write16(base + UCC_UTFS, 32);
    plat_reg_write16(base + UCC_UTFET, 16);
    plat_reg_write16(base + UCC_UTFTT, 8);
    // Mode without the receive enable, which is added at the very end.
    plat_reg_write32(base + UCC_GUMR, 0x18806980u);
    plat_reg_write16(base + UCC_UDSR, 0xFFFF);
    UINT32 ri = qe_muram_alloc("uccTransAct(4)", 32, 8);
    UINT32 ti = qe_muram_alloc("uccTransAct(5)", 32, 8);
    // The hardware keeps using this memory after the function returns, so it must stay allocated
    // for as long as the UCC runs. No pointer to it is kept.
    UCC_TRANS_BD_AREA *area =
        static_cast<UCC_TRANS_BD_AREA *>(mem_alloc_z(sizeof(UCC_TRANS_BD_AREA), MEM_TYPE_GENERAL));
    if (ri == QE_MURAM_NONE || ti == QE_MURAM_NONE || area == nullptr) {
        rko_log(fn, "cannot allocate the descriptors of UCC %u", ucc);
        return 1;
    }
    // These fields are 16 bits wide, so they take the offset within multi-user RAM and not the
    // full address.
    plat_reg_write16(p + kRiptr, (UINT16)ri);
    plat_reg_write16(p + kTiptr, (UINT16)ti);
    // Equals the size of uccRxData, so a receive cannot write beyond its buffer.
    plat_reg_write16(p + kMrblr, 32);
    // The two flag words differ in the top bit alone, which is set for the receive descriptor.
    bd(area->uccTxBd, 0x2200, 32, area->uccTxData);
    bd(area->uccRxBd, 0xA200, 32, area->uccRxData);
    UINT32 rx = plat_ram_addr(area->uccRxBd);
    UINT32 tx = plat_ram_addr(area->uccTxBd);
    // With a single descriptor each way, the base and both working pointers all start at the same
    // address.
    static const UINT32 rxPtrs[] = {kRbase, kRbptr, kRdptr};
    static const UINT32 txPtrs[] = {kTbase, kTbptr, kTdptr};
    for (UINT32 off : rxPtrs)
        plat_reg_write32(p + off, rx);
    for (UINT32 off : txPtrs)
        plat_reg_write32(p + off, tx);
    plat_reg_write32(p + kRstate, 0);
    plat_reg_write32(p + kTstate, 0);
    plat_reg_write32(p + kCmask, 0xDEBB20E3u);
    plat_reg_write32(p + kCpres, 0xFFFFFFFFu);
    // The command makes the engine take up the parameter RAM, so it comes after every write to it
    // and before the receiver is enabled.
    qeIssueCmd(QE_CMD_INIT_TX_RX, t.subBlock, 0, 0);
    barrier();
    barrier();
    plat_reg_write32(base + UCC_GUMR, plat_reg_read32(base + UCC_GUMR) | UCC_GUMR_ENR);
    return 0;
}
