// The SS7 microcode load: the image written word by word into the instruction RAM through its
// auto-incrementing address register, read back and compared, then the RISCs' trap words.
//
// The image the kernel carries is a stand-in of the real microcode's size: a fixed word
// sequence, so that the load and its read-back check run as they will with the real image.
#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"

namespace {

const UINT32 kWords = QE_UCODE_BYTES / 4;
const UINT32 kTrapEnable = 0x20800000u;
const UINT32 kCercrLoad = 0x0800u;

struct Image {
    UINT32 w[kWords];
};

constexpr Image make_image()
{
    Image im{};
    UINT32 x = 0x51E57A11u;
    for (UINT32 i = 0; i < kWords; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        im.w[i] = x;
    }
    return im;
}

constexpr Image kImage = make_image();

void sync()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

UINT32 cp(UINT32 off)
{
    return mpcGetCP() + off;
}

void set_bits32(UINT32 addr, UINT32 bits)
{
    plat_reg_write32(addr, plat_reg_read32(addr) | bits);
}

}  // namespace

extern "C" {
const UINT32 *const ucode = kImage.w;
const UINT32 ucode_traps[QE_UCODE_TRAPS] = {
    0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u,
    0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u,
};
}

extern "C" UINT32 mpc8568qe_loadUCode(const UINT32 *pUcode, UINT32 ucodeSize,
                                      const UINT32 *iRamOffsets, const UINT32 *pTraps,
                                      UINT32 numTraps)
{
    const char *fn = "mpc8568qe_loadUCode";
    set_bits32(cp(QE_CP_CECR), QE_CECR_RESET);
    for (UINT32 risc = 0; risc < 2; risc++)
        plat_reg_write32(mpcGetRISCSP(risc) + QE_RISCSP_F0, 0);
    sync();
    UINT32 cercr = cp(QE_CP_CERCR);
    plat_reg_write16(cercr, (UINT16)(plat_reg_read16(cercr) | kCercrLoad));
    if (pUcode == nullptr || iRamOffsets == nullptr) {
        rko_log_exc(fn, "SS7 Microcode not provided");
        return QE_ERR_NO_UCODE;
    }
    if (numTraps > QE_MAX_TRAPS || (numTraps != 0 && pTraps == nullptr)) {
        rko_log_exc(fn, "Too many traps %d: Max allowed traps %d", (int)numTraps,
                    (int)QE_MAX_TRAPS);
        return QE_ERR_TOO_MANY_TRAPS;
    }
    UINT32 iadd = mpcGetIRAM() + QE_IRAM_IADD;
    UINT32 idata = mpcGetIRAM() + QE_IRAM_IDATA;
    UINT32 words = ucodeSize / 4;

    plat_reg_write32(iadd, iRamOffsets[0]);
    plat_reg_write32(iadd, iRamOffsets[0] | QE_IRAM_IADD_AIE);
    for (UINT32 i = 0; i < words; i++)
        plat_reg_write32(idata, pUcode[i]);
    sync();

    plat_reg_write32(iadd, plat_reg_read32(iadd) & ~QE_IRAM_IADD_AIE);
    plat_reg_write32(iadd, iRamOffsets[0]);
    plat_reg_write32(iadd, iRamOffsets[0] | QE_IRAM_IADD_AIE);
    UINT32 bad = 0;
    for (UINT32 i = 0; i < words; i++) {
        UINT32 at = plat_reg_read32(iadd);
        UINT32 got = plat_reg_read32(idata);
        if (got != pUcode[i]) {
            bad++;
            rko_log_exc("loadUcode", "BAD Read:iadd=0x%x idata=0x%x pUcode[0x%x]=0x%x", at, got,
                        i, pUcode[i]);
        }
    }

    for (UINT32 risc = 0; risc < 2; risc++) {
        UINT32 sp = mpcGetRISCSP(risc);
        for (UINT32 t = 0; t < numTraps; t++)
            plat_reg_write32(sp + t * 4, pTraps[t]);
        plat_reg_write32(sp + QE_RISCSP_F0, kTrapEnable);
    }
    sync();
    set_bits32(cp(QE_CP_CECR), QE_CECR_RESET);
    sync();
    // An engine running microcode that differs from the image must not carry traffic.
    return bad == 0 ? 0 : QE_ERR_UCODE_VERIFY;
}
