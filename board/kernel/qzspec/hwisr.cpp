// Board interrupt numbers onto the MPC8568E interrupt controller: enabling and masking the
// sources of each number, and the external-interrupt dispatcher.
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/qzspec.h"

namespace {

// One interrupt source of the controller: where its registers sit and the two values
// hwisr_enableint writes there. The group is an offset; pic() adds the CCSR base when a register
// is accessed.
struct IsrSource {
    UINT32 group;   // CCSR offset of the source's register group
    UINT32 vpr;
    UINT32 dr;
};

// The sources that make up one board interrupt number. The loops walk src[0] to src[count - 1], so
// count must match the filled entries and cannot exceed 3.
struct BoardIsr {
    UINT32 count;
    IsrSource src[3];
};

const BoardIsr *board_isr(UINT32 isr_num)
{
    // The low digits of each vpr value are the vector the source raises: 0x000E0A01 carries 0xA01.
    // isr_of_vector must map that vector back to the same number, so change both together.
    static const BoardIsr doorbell = {2, {{PIC_MSI(0), 0x000E0A00, PIC_DR_EP | PIC_DR_P0},
                                          {PIC_MSI(1), 0x000E0A01, PIC_DR_P0}}};
    // Transmit, receive and error share vector 0x600, so they reach one handler, which is not told
    // which of the three fired.
    static const BoardIsr etsec1 = {3, {{PIC_II(M8568_II_ETSEC1_TX), 0x008A0600, PIC_DR_P0},
                                        {PIC_II(M8568_II_ETSEC1_RX), 0x008A0600, PIC_DR_P0},
                                        {PIC_II(M8568_II_ETSEC1_ERR), 0x008A0600, PIC_DR_P0}}};
    static const BoardIsr etsec2 = {3, {{PIC_II(M8568_II_ETSEC2_TX), 0x008A0700, PIC_DR_P0},
                                        {PIC_II(M8568_II_ETSEC2_RX), 0x008A0700, PIC_DR_P0},
                                        {PIC_II(M8568_II_ETSEC2_ERR), 0x008A0700, PIC_DR_P0}}};
    static const BoardIsr serial = {1, {{PIC_II(M8568_II_DUART), 0x008E0500, PIC_DR_P0}}};
    static const BoardIsr tsi = {1, {{PIC_EI(M8568_EI_TSI), 0x00430200, PIC_DR_P0}}};
    static const BoardIsr framers = {1, {{PIC_EI(M8568_EI_FRAMER), 0x00020300, PIC_DR_P0}}};
    static const BoardIsr qe = {1, {{PIC_II(M8568_II_QE_HIGH), 0x008B0800, PIC_DR_P0}}};
    static const BoardIsr i2c = {1, {{PIC_II(M8568_II_I2C), 0x00810400, PIC_DR_P0}}};
    // An unknown number yields nullptr, which both callers log and ignore.
    switch (isr_num) {
    case HWISR_HOST_DOORBELL: return &doorbell;
    case HWISR_ETSEC1: return &etsec1;
    case HWISR_ETSEC2: return &etsec2;
    case HWISR_SERIAL: return &serial;
    case HWISR_TSI: return &tsi;
    case HWISR_FRAMERS: return &framers;
    case HWISR_QE: return &qe;
    case HWISR_I2C: return &i2c;
    default: return nullptr;
    }
}

UINT32 pic(UINT32 off)
{
    return M8568_CCSR_BASE + off;
}

// The board interrupt a vector belongs to; -1 for none, -2 for one that is only acknowledged.
int isr_of_vector(UINT32 vector)
{
    switch (vector) {
    case 0x200: return HWISR_TSI;
    case 0x300: return HWISR_FRAMERS;
    case 0x400: return HWISR_I2C;
    case 0x500: return HWISR_SERIAL;
    case 0x600: return HWISR_ETSEC1;
    case 0x700: return HWISR_ETSEC2;
    case 0x800: return HWISR_QE;
    // The doorbell's two sources with the vectors hwisr_enableint gives them; the host rings
    // through the MSI index register into shared message register 1, vector 0xA01.
    case 0xA00: return HWISR_HOST_DOORBELL;
    case 0xA01: return HWISR_HOST_DOORBELL;
    // The dispatcher neither logs nor masks this one; it goes straight to the end-of-interrupt
    // write.
    case 0xA02: return -2;
    default: return -1;
    }
}

// A vector nobody handles would interrupt again at once: mask every source that carries it.
void mask_vector(UINT32 vector)
{
    struct Range {
        UINT32 first;
        UINT32 count;
    };
    // The four kinds of source lie in separate register ranges, with groups 0x20 bytes apart. They
    // are searched completely because several sources may carry the same vector.
    static const Range ranges[] = {{PIC_EI(0), PIC_NUM_EI}, {PIC_II(0), PIC_NUM_II},
                                   {PIC_MI(0), PIC_NUM_MI}, {PIC_MSI(0), PIC_NUM_MSI}};
    for (const Range &r : ranges) {
        for (UINT32 n = 0; n < r.count; n++) {
            UINT32 reg = pic(r.first + n * 0x20 + PIC_VPR);
            UINT32 v = plat_reg_read32(reg);
            // A source that is already masked is left alone. The write keeps its vector and
            // priority, so only the mask changes.
            if (!(v & PIC_VPR_MSK) && (v & PIC_VPR_VECTOR_MASK) == vector)
                plat_reg_write32(reg, (v & ~PIC_VPR_A) | PIC_VPR_MSK);
        }
    }
}

}  // namespace

extern "C" void hwisr_enableint(UINT32 isr_num)
{
    const BoardIsr *b = board_isr(isr_num);
    if (b == nullptr) {
        rko_log_exc("hwisr_enableint", "Unsupported ISR number [%u]", isr_num);
        return;
    }
    for (UINT32 i = 0; i < b->count; i++) {
        // The destination goes in before the vector/priority register, because the vpr values have
        // the mask bit clear and writing one lets the source interrupt.
        plat_reg_write32(pic(b->src[i].group + PIC_DR), b->src[i].dr);
        plat_reg_write32(pic(b->src[i].group + PIC_VPR), b->src[i].vpr);
    }
    // For these two numbers the processor's task priority in the controller is also lowered to 0,
    // so that it holds back no source with a priority above 0.
    if (isr_num == HWISR_SERIAL || isr_num == HWISR_I2C)
        plat_reg_write32(pic(PIC_CTPR), 0);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

extern "C" void hwisr_disableint(UINT32 isr_num)
{
    const BoardIsr *b = board_isr(isr_num);
    if (b == nullptr) {
        rko_log_exc("hwisr_disableint", "Unsupported ISR number [%u]", isr_num);
        return;
    }
    // The whole register is replaced by the mask bit, so vector and priority are lost.
    // hwisr_enableint writes them again in full.
    for (UINT32 i = 0; i < b->count; i++)
        plat_reg_write32(pic(b->src[i].group + PIC_VPR), PIC_VPR_MSK);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

extern "C" void hwisr_vectorint(void)
{
    // Reading this register acknowledges the interrupt as well as naming its vector, so it is read
    // once per dispatch.
    UINT32 vector = plat_reg_read32(pic(PIC_IACK)) & PIC_VPR_VECTOR_MASK;
    // A spurious vector put nothing into service, so it gets no end-of-interrupt write.
    if (vector == PIC_SPURIOUS_VECTOR)
        return;
    int isr = isr_of_vector(vector);
    if (isr == -1) {
        rko_log_exc("hwisr_vectorint", "Unsupported interrupt vector [0x%X]", vector);
        mask_vector(vector);
    } else if (isr >= 0) {
        // A missing table counts like an empty entry: the number is then disabled.
        ISR_TABLE *t = isr_table();
        ISR_ENTRY *e = t != nullptr ? &t->entry[isr] : nullptr;
        if (e != nullptr && e->isr_func != nullptr)
            e->isr_func(e->isr_key);
        else
            hwisr_disableint((UINT32)isr);  // nobody to serve it: it must not fire again
    }
    // This comes after the handler, so that interrupts of the same or lower priority stay held
    // back until it has returned.
    plat_reg_write32(pic(PIC_EOI), 1);
}
