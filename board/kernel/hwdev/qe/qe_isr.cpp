// The QE's interrupt dispatch: 64 handlers by QE vector behind board interrupt 17, and the QE
// interrupt mask of the two vectors the drivers switch.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/qe.h"
#include "rko/qzspec.h"

namespace {

QE_ISR_ENTRY *g_table;
bool g_hooked;   // qeIsr is on the board interrupt

UINT32 intc(UINT32 off)
{
    return mpcGetINTC() + off;
}

UINT32 mask_bit(UINT32 isrNum)
{
    return isrNum == QE_VEC_UCC_ETH || isrNum == QE_VEC_MCC ? QE_INTC_BIT(isrNum) : 0;
}

void hook_dispatcher(void)
{
    UINT32 st = register_isr(qeIsr, 0, HWISR_QE);
    if (st != 0)
        rko_log_exc("qe_register_isr", "Error: 0x%08X Registering ISR", st);
    hwisr_enableint(HWISR_QE);
    g_table[QE_VEC_ERROR].isr = qeErrorIsr;
    g_table[QE_VEC_ERROR].isr_key = 0;
    g_hooked = true;
}

}  // namespace

extern "C" UINT32 qeIntcInit(void)
{
    plat_reg_write32(intc(QE_INTC_CIPNR_H), 0xFFFFFFFFu);
    g_hooked = false;
    UINT32 st = 0;
    // The handler table: 64 entries, 512 bytes on the board.
    g_table = static_cast<QE_ISR_ENTRY *>(mrg_create(sizeof(QE_ISR_ENTRY) * QE_NUM_VECTORS,
                                                     MEM_TYPE_GENERAL, RGD_FLAG_STATIC,
                                                     "QE_ISR_TBL", &st));
    if (g_table == nullptr) {
        rko_log_exc("qeIntcInit", "Unable to allocate ISR Table");
        return QE_ERR_NO_MEMORY;
    }
    nobj_create(NOBJ_MEMORY, g_table, "QE ISR Table");
    memset(g_table, 0, sizeof(QE_ISR_ENTRY) * QE_NUM_VECTORS);
    return 0;
}

extern "C" QE_ISR_ENTRY *qe_isr_table(void)
{
    return g_table;
}

extern "C" UINT32 qe_register_isr(ISR_FUNC isr, UINT32 isr_key, UINT32 isr_num)
{
    if (isr_num >= QE_NUM_VECTORS)
        return QE_ERR_RANGE;
    if (g_table == nullptr)
        return QE_ERR_NO_MEMORY;
    if (!g_hooked)
        hook_dispatcher();
    QE_ISR_ENTRY *e = &g_table[isr_num];
    if (e->isr != nullptr)
        return QE_ERR_IN_USE;
    e->isr_key = isr_key;
    e->isr = isr;
    return 0;
}

extern "C" UINT32 qe_unregister_isr(UINT32 isr_key, UINT32 isr_num)
{
    if (isr_num >= QE_NUM_VECTORS)
        return QE_ERR_RANGE;
    if (g_table == nullptr || g_table[isr_num].isr == nullptr)
        return QE_ERR_EMPTY;
    if (g_table[isr_num].isr_key != isr_key)
        return QE_ERR_KEY;
    g_table[isr_num].isr = nullptr;
    g_table[isr_num].isr_key = 0;
    return 0;
}

extern "C" void qeIsr(UINT32)
{
    UINT32 vector = plat_reg_read32(intc(QE_INTC_CIVEC)) >> 26;
    QE_ISR_ENTRY *e = g_table != nullptr ? &g_table[vector] : nullptr;
    if (e != nullptr && e->isr != nullptr) {
        e->isr(e->isr_key);
        return;
    }
    rko_log_exc("qeIsr", "unknown interrupt %d received", (int)vector);
    // Nobody serves it: it would interrupt again at once. Mask it (or drop it, for the
    // vectors the mask does not cover).
    if (vector >= 32) {
        UINT32 m = intc(QE_INTC_CIMR);
        plat_reg_write32(m, plat_reg_read32(m) & ~QE_INTC_BIT(vector));
    } else {
        plat_reg_write32(intc(QE_INTC_CIPNR_L), QE_INTC_BIT(vector));
    }
}

extern "C" void qeErrorIsr(UINT32)
{
    // Error vector: nothing to do; its pending bit goes so that it does not repeat.
    plat_reg_write32(intc(QE_INTC_CIPNR_L), QE_INTC_BIT(QE_VEC_ERROR));
}

extern "C" void qe_enableint(UINT32 isrNum)
{
    UINT32 bit = mask_bit(isrNum);
    if (bit == 0) {
        rko_log_exc("qe_enableint", "[isr_num = %u] Unknown QE ISR", isrNum);
        return;
    }
    UINT32 m = intc(QE_INTC_CIMR);
    plat_reg_write32(m, plat_reg_read32(m) | bit);
}

extern "C" void qe_disableint(UINT32 isrNum)
{
    UINT32 bit = mask_bit(isrNum);
    if (bit == 0) {
        rko_log_exc("qe_disableint", "[isr_num = %u] Unknown QE ISR", isrNum);
        return;
    }
    UINT32 m = intc(QE_INTC_CIMR);
    plat_reg_write32(m, plat_reg_read32(m) & ~bit);
}
