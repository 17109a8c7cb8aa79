// The TSI FPGA's configuration load through the board CPLD, the boot step of the "TSI" component
// row and the TSI context.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qz9_cpld.h"
#include "plat/regmap/qz9_tsi.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/tsi.h"

// Loads the TSI FPGA byte by byte through CPLD registers, then sets up its first registers and
// builds the context that the other TSI code reaches through tsictx. tsi_init drives it all:
// tsi_program must succeed before the TSI's own registers are written, and tsi_init_ctx comes
// last. The load is a handshake in which tsiConfig bits are set or cleared and check_bits polls
// for the answer, a bounded number of times. A failed step returns at once and leaves the CPLD
// bits for tsi_init to clear.
TSICTX *tsictx;

namespace {

inline void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

UINT8 regRd(UINT32 reg)
{
    return plat_reg_read8(qzGetCPLD() + reg);
}

void regWr(UINT32 reg, UINT8 v)
{
    plat_reg_write8(qzGetCPLD() + reg, v);
    barrier();
    barrier();
    barrier();
}

// A separate read and write with no lock, so two callers changing the same register at once could
// lose a bit.
void SET_BITS(UINT32 reg, UINT8 bits)
{
    regWr(reg, (UINT8)(regRd(reg) | bits));
}

void CLR_BITS(UINT32 reg, UINT8 bits)
{
    regWr(reg, (UINT8)(regRd(reg) & ~bits));
}

const UINT32 kCfg = QZ9_CPLD_OFF(tsiConfig);
const UINT32 kCtl = QZ9_CPLD_OFF(tsiCtl);
const UINT32 kData = QZ9_CPLD_OFF(tsiScratchReg);

// Polls tsiConfig until every bit of `bits` is set (or, low, clear): 1 on time-out.
UINT32 check_bits(UINT8 bits, UINT32 cyc, bool low)
{
    // `cyc` limits the number of reads, with a short wait after each miss, so a dead pin costs a
    // bounded time.
    for (UINT32 i = 0; i < cyc; i++) {
        UINT8 v = regRd(kCfg);
        if (low ? (v & bits) == 0 : (v & bits) == bits)
            return 0;
        tsi_wait(5);
    }
    return 1;
}

UINT32 word_at(const UINT8 *p)
{
    // Assembles big-endian whatever the processor's byte order: 55 99 AA 66 reads as 0x5599AA66.
    return (UINT32)p[0] << 24 | (UINT32)p[1] << 16 | (UINT32)p[2] << 8 | p[3];
}

UINT32 fail(const char *what)
{
    rko_log("tsi_program", "%s", what);
    return TSI_ERR_LOAD;
}


}  // namespace

extern "C" void tsi_wait(UINT32 n)
{
    // a few processor cycles a unit: the load waits between bytes before any timer runs
    for (UINT32 i = 0; i < 16 * n; i++)
        __asm__ __volatile__("" ::: "memory");
}

extern "C" void tsi_reset(void)
{
    CLR_BITS(kCfg, TSI_CPLD_CFG_RUN);
}

extern "C" void tsi_outOfReset(void)
{
    SET_BITS(kCfg, TSI_CPLD_CFG_RUN);
    (void)check_bits(TSI_CPLD_CFG_RUN, 2, false);
}

extern "C" UINT32 tsi_program_image(const UINT8 *image, UINT32 length)
{
    if (image == nullptr || length < 8)
        return TSI_ERR_DATA;
    // Both header words are checked before the first CPLD write, so a wrong image leaves a running
    // design undisturbed.
    UINT32 w0 = word_at(image), w1 = word_at(image + 4);
    if (w0 != TSI_IMAGE_WORD0) {
        rko_log("tsi_program", "Invalid Image at 0x%08X, Exp 0xffffffff Got 0x%08X\n",
                (UINT32)(uintptr_t)image, w0);
        return TSI_ERR_DATA;
    }
    if (w1 != TSI_IMAGE_WORD1) {
        rko_log("tsi_program", "Invalid Image at 0x%08X, Exp 0x5599aa66 Got 0x%08X\n",
                (UINT32)(uintptr_t)(image + 4), w1);
        return TSI_ERR_DATA;
    }
    CLR_BITS(kCfg, 0xFF);
    tsi_wait(1);
    // While the program bit is set, all three status bits must read low; a high one ends the load
    // here. Once the bit is cleared, the program status and init bits must rise before data may
    // follow.
    SET_BITS(kCfg, TSI_CPLD_CFG_PROGRAM);
    if (check_bits(TSI_CPLD_CFG_PROG_STATUS, 10, true))
        return fail("Program pin remain high");
    if (check_bits(TSI_CPLD_CFG_INIT, 10, true))
        return fail("Init pin remain high");
    if (check_bits(TSI_CPLD_CFG_DONE, 10, true))
        return fail("Done pin remain high");
    CLR_BITS(kCfg, TSI_CPLD_CFG_PROGRAM);
    if (check_bits(TSI_CPLD_CFG_PROG_STATUS, 20, false))
        return fail("Program pin remain low");
    if (check_bits(TSI_CPLD_CFG_INIT, 100, false))
        return fail("Init pin remain low");
    SET_BITS(kCtl, TSI_CPLD_CTL_DATAPATH);
    // The whole image is sent, header included. Each byte is followed by a barrier, a wait and two
    // discarded reads of tsiConfig, which space the writes out.
    for (UINT32 i = 0; i < length; i++) {
        plat_reg_write8(qzGetCPLD() + kData, image[i]);
        barrier();
        tsi_wait(5);
        (void)regRd(kCfg);
        (void)regRd(kCfg);
    }
    barrier();
    tsi_wait(5);
    CLR_BITS(kCtl, TSI_CPLD_CTL_DATAPATH);
    // The done bit was seen low before the data went in, so its rise now shows that the image was
    // taken. Only then is the design let run.
    if (check_bits(TSI_CPLD_CFG_DONE, 600, false))
        return fail("Done pin remain low");
    tsi_wait(5);
    tsi_outOfReset();
    tsi_wait(5);
    return 0;
}

extern "C" UINT32 tsi_program(void)
{
    return tsi_program_image(g__bitstream, TSI_BITSTREAM_BYTES);
}

extern "C" UINT32 tsi_init_ctx(void)
{
    TSICTX *c = (TSICTX *)mem_alloc_z(sizeof(TSICTX), 0);
    if (c == nullptr) {
        rko_log("tsi_init", "unable to Allocate TSI Context block");
        return TSI_ERR_NO_MEMORY;
    }
    c->tsi_id = TSI_ID;
    // Every stream starts out as unused, so an entry that hwstream_getinfo does not fill cannot
    // pass for a connected one.
    for (UINT32 i = 0; i < SWIX_LOCAL_STREAMS; i++) {
        c->local.stream[i].connection = SWIX_CONN_UNUSED;
        c->local.stream[i].device_cnt = 0;
    }
    c->local_cnt = hwstream_getcount();
    for (UINT32 i = 0; i < SWIX_LOCAL_STREAMS; i++)
        hwstream_getinfo(i, &c->local.stream[i]);
    c->tsi_endid = TSI_ENDID;
    // Published only once the block is filled, because other code takes a non-null tsictx as ready
    // to use.
    tsictx = c;
    swi_cfb_forget();   // a new context starts the fallback machine afresh
    return 0;
}

extern "C" UINT32 tsi_init(RKOCOMP *)
{
    UINT32 st = tsi_program();
    if (st != 0) {
        rko_log("tsiInit", "** Failed ** 0x%x \n", st);
        // Closes the data path and clears the configuration bits, whichever step the load stopped
        // at.
        CLR_BITS(kCtl, TSI_CPLD_CTL_DATAPATH);
        CLR_BITS(kCfg, 0xFF);
        return st;
    }
    tsi_wait(200);
    UINT16 v = TSI_CLK_ALL;
    tsi_write(TSI_REG_CLOCK, &v, 1);
    // The same value tsi_setStreamRates(3) builds: code 3 in all eight fields.
    v = 0xFFFF;
    tsi_write(TSI_REG_H100_STREAM, &v, 1);
    v = TSI_CS_SNAP;
    tsi_write(TSI_REG_CONTROL_STATUS, &v, 1);
    return tsi_init_ctx();
}
