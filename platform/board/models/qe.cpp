// The QUICC Engine: the command register completes every command at once (unless a test keeps
// it busy), the instruction RAM stores what the address and data registers write and reads it
// back, the interrupt controller keeps 64 pending vectors and drives the QE's internal
// interrupt line of the PIC, and multi-user RAM is 64 KiB of plain memory. The serial interface
// with its routing RAM and the MCC are the line blocks' (qe_si.cpp, qe_mcc.cpp), which get their
// ranges, the MCC commands and a thread that moves them on while the board runs on the real
// clock. The other register blocks (SDMA, RISC special registers) keep what is written.
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string.h>

#include "models_int.h"
#include "plat/clock.h"
#include "plat/cpu.h"
#include "qe_line_int.h"
#include "qe_ucceth_int.h"
#include "tdm_int.h"
#include "plat/qe_model.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qe.h"

struct QeState {
    PLAT_DEV dev;
    std::mutex mu;  // raise() comes from other threads
    uint32_t cecr, cecdr;
    uint32_t iadd;
    uint32_t iram[QE_IRAM_BYTES / 4];
    uint32_t iram_writes;
    uint32_t fault_index, fault_flip;
    uint32_t pending[2];  // vectors 0-31, 32-63
    uint32_t cimr;
    uint32_t commands, last_cecr, last_cecdr;
    bool stuck;
    uint8_t muram[QE_MURAM_SIZE];
    std::map<uint32_t, uint32_t> plain;  // word-aligned offset -> word
    QeLine *line;
    UccEth *ucceth;  // UCC 1, the Ethernet port
    bool polled;  // the line is moved on by a periodic poll (real clock only)
};

namespace {

QeState *g_qe;

// Index of the instruction RAM word the address register points at, or -1 outside the RAM.
long iram_index(const QeState *s)
{
    uint32_t a = s->iadd & ~QE_IRAM_IADD_AIE;
    if (a < QE_IRAM_BASE || a - QE_IRAM_BASE >= QE_IRAM_BYTES)
        return -1;
    return (long)((a - QE_IRAM_BASE) / 4);
}

void iram_step(QeState *s)
{
    if (s->iadd & QE_IRAM_IADD_AIE)
        s->iadd = QE_IRAM_IADD_AIE | ((s->iadd + 4) & ~QE_IRAM_IADD_AIE);
}

int most_urgent(const QeState *s)
{
    uint32_t enabled[2] = {s->pending[0], s->pending[1] & s->cimr};
    for (unsigned w = 0; w < 2; w++)
        if (enabled[w])
            return (int)(w * 32 + (unsigned)__builtin_clz(enabled[w]));
    return -1;
}

void update_line(QeState *s)
{
    if (most_urgent(s) >= 0)
        plat_irq_raise(PLAT_IRQ_INT(M8568_II_QE_HIGH));
    else
        plat_irq_lower(PLAT_IRQ_INT(M8568_II_QE_HIGH));
}

void level_locked(void *opaque, unsigned vector, int on)
{
    QeState *s = (QeState *)opaque;
    if (vector >= QE_INTC_VECTORS)
        return;
    if (on)
        s->pending[vector / 32] |= QE_INTC_BIT(vector);
    else
        s->pending[vector / 32] &= ~QE_INTC_BIT(vector);
    update_line(s);
}

void command(QeState *s, uint32_t value)
{
    s->cecr = value;
    if (!(value & QE_CECR_FLG))
        return;
    if (s->line)
        qe_line_command(s->line, value);
    if (s->ucceth)
        ucceth_command(s->ucceth, value, s->cecdr);
    s->commands++;
    s->last_cecr = value;
    s->last_cecdr = s->cecdr;
    if (value & QE_CECR_RESET) {
        // the engine's reset: interrupts and the RISC state start again
        s->pending[0] = s->pending[1] = 0;
        s->cimr = 0;
        update_line(s);
    }
    if (!s->stuck)
        s->cecr &= ~QE_CECR_FLG;
}

uint32_t plain_read(QeState *s, uint32_t off, unsigned size)
{
    auto it = s->plain.find(off & ~3u);
    uint32_t word = it == s->plain.end() ? 0 : it->second;
    unsigned shift = (4 - size - (off & 3)) * 8;  // big-endian lanes
    uint32_t mask = size == 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
    return (word >> shift) & mask;
}

void plain_write(QeState *s, uint32_t off, uint32_t value, unsigned size)
{
    uint32_t &word = s->plain[off & ~3u];
    unsigned shift = (4 - size - (off & 3)) * 8;
    uint32_t mask = size == 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
    word = (word & ~(mask << shift)) | ((value & mask) << shift);
}

uint32_t muram_read(const QeState *s, uint32_t off, unsigned size)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++)
        v = v << 8 | s->muram[off + i];
    return v;
}

void muram_write(QeState *s, uint32_t off, uint32_t value, unsigned size)
{
    for (unsigned i = 0; i < size; i++)
        s->muram[off + i] = (uint8_t)(value >> (8 * (size - 1 - i)));
}

// Units the line blocks queued for beyond the QE go once the lock is released (declared before
// the lock, it runs after it).
struct FlushAfter {
    ~FlushAfter()
    {
        if (qe_line_has_output())
            qe_line_flush();
    }
};

uint32_t qe_read(void *opaque, uint32_t off, unsigned size)
{
    QeState *s = (QeState *)opaque;
    if (off & (size - 1))
        return 0;  // misaligned: the engine's bus does not decode it
    FlushAfter flush;
    std::lock_guard<std::mutex> l(s->mu);
    if (off >= QE_MURAM_OFF)
        return muram_read(s, off - QE_MURAM_OFF, size);
    uint32_t lv;
    if (s->line && qe_line_read(s->line, off, size, &lv))
        return lv;
    if (s->ucceth && ucceth_read(s->ucceth, off, size, &lv))
        return lv;
    if (size == 4) {
        switch (off) {
        case QE_IRAM_OFF + QE_IRAM_IADD:
            return s->iadd;
        case QE_IRAM_OFF + QE_IRAM_IDATA: {
            long i = iram_index(s);
            uint32_t v = i < 0 ? 0 : s->iram[i];
            if (i >= 0 && (uint32_t)i == s->fault_index)
                v ^= s->fault_flip;
            iram_step(s);
            return v;
        }
        case QE_INTC_OFF + QE_INTC_CIVEC: {
            int v = most_urgent(s);
            return v < 0 ? 0 : (uint32_t)v << 26;
        }
        case QE_INTC_OFF + QE_INTC_CIPNR_L:
            return s->pending[0];
        case QE_INTC_OFF + QE_INTC_CIPNR_H:
            return s->pending[1];
        case QE_INTC_OFF + QE_INTC_CIMR:
            return s->cimr;
        case QE_CP_OFF + QE_CP_CECR:
            return s->cecr;
        case QE_CP_OFF + QE_CP_CECDR:
            return s->cecdr;
        default:
            break;
        }
    }
    return plain_read(s, off, size);
}

void qe_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    QeState *s = (QeState *)opaque;
    if (off & (size - 1))
        return;
    FlushAfter flush;
    std::lock_guard<std::mutex> l(s->mu);
    if (off >= QE_MURAM_OFF) {
        muram_write(s, off - QE_MURAM_OFF, value, size);
        return;
    }
    if (s->line && qe_line_write(s->line, off, value, size))
        return;
    if (s->ucceth && ucceth_write(s->ucceth, off, value, size))
        return;
    if (size == 4) {
        switch (off) {
        case QE_IRAM_OFF + QE_IRAM_IADD:
            s->iadd = value;
            return;
        case QE_IRAM_OFF + QE_IRAM_IDATA: {
            long i = iram_index(s);
            if (i >= 0) {
                s->iram[i] = value;
                s->iram_writes++;
            }
            iram_step(s);
            return;
        }
        case QE_INTC_OFF + QE_INTC_CIPNR_L:
            s->pending[0] &= ~value;
            update_line(s);
            return;
        case QE_INTC_OFF + QE_INTC_CIPNR_H:
            s->pending[1] &= ~value;
            update_line(s);
            return;
        case QE_INTC_OFF + QE_INTC_CIMR:
            s->cimr = value;
            update_line(s);
            return;
        case QE_CP_OFF + QE_CP_CECR:
            command(s, value);
            return;
        case QE_CP_OFF + QE_CP_CECDR:
            s->cecdr = value;
            return;
        default:
            break;
        }
    }
    plain_write(s, off, value, size);
}

// The line's blocks move on every millisecond of host time.
const uint64_t kLinePollNs = 1000000;

void poll_line(void *arg)
{
    QeState *s = static_cast<QeState *>(arg);
    {
        std::lock_guard<std::mutex> l(s->mu);
        if (s->line)
            qe_line_poll(s->line, plat_clock_ns());
    }
    if (qe_line_has_output())
        qe_line_flush();
}

}  // namespace

QeState *qe_create(void)
{
    QeState *s = new (std::nothrow) QeState{};
    if (!s)
        return nullptr;
    s->dev.name = "qe";
    s->dev.base = M8568_CCSR_BASE + M8568_QE_OFF;
    s->dev.size = QE_BLOCK_SIZE;
    s->dev.read = qe_read;
    s->dev.write = qe_write;
    s->dev.opaque = s;
    s->fault_index = 0xFFFFFFFFu;
    s->line = qe_line_create(QeLineHost{s->muram, level_locked, s});
    g_qe = s;
    s->ucceth = ucceth_create(s->muram, level_locked, s);
    if (!plat_clock_is_virtual())
        s->polled = plat_cpu_poll_add(poll_line, s, kLinePollNs) == 0;
    return s;
}

void qe_free(QeState *s)
{
    if (s->polled)
        plat_cpu_poll_remove(poll_line, s);
    qe_line_free(s->line);
    ucceth_free(s->ucceth);
    if (g_qe == s) {
        g_qe = nullptr;
        plat_irq_lower(PLAT_IRQ_INT(M8568_II_QE_HIGH));
    }
    delete s;
}

const PLAT_DEV *qe_dev(QeState *s)
{
    return &s->dev;
}

extern "C" void plat_qe_raise(unsigned vector)
{
    QeState *s = g_qe;
    if (!s || vector >= QE_INTC_VECTORS)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->pending[vector / 32] |= QE_INTC_BIT(vector);
    update_line(s);
}

extern "C" uint32_t plat_qe_iram_word(uint32_t index)
{
    QeState *s = g_qe;
    if (!s || index >= QE_IRAM_BYTES / 4)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->iram[index];
}

extern "C" uint32_t plat_qe_iram_writes(void)
{
    QeState *s = g_qe;
    if (!s)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    return s->iram_writes;
}

extern "C" uint32_t plat_qe_commands(uint32_t *last_cecr, uint32_t *last_cecdr)
{
    QeState *s = g_qe;
    if (!s)
        return 0;
    std::lock_guard<std::mutex> l(s->mu);
    if (last_cecr)
        *last_cecr = s->last_cecr;
    if (last_cecdr)
        *last_cecdr = s->last_cecdr;
    return s->commands;
}

extern "C" void plat_qe_set_stuck(int stuck)
{
    QeState *s = g_qe;
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->stuck = stuck != 0;
    if (!s->stuck)
        s->cecr &= ~QE_CECR_FLG;
}

extern "C" void plat_qe_iram_fault(uint32_t index, uint32_t flip)
{
    QeState *s = g_qe;
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->mu);
    s->fault_index = flip ? index : 0xFFFFFFFFu;
    s->fault_flip = flip;
}

void qe_line_lock(void)
{
    if (g_qe)
        g_qe->mu.lock();
}

void qe_line_unlock(void)
{
    if (g_qe)
        g_qe->mu.unlock();
}
