// The buffer-descriptor rings of the Ethernet controllers' DMA: descriptors of 8 bytes (flag,
// length, buffer address; big-endian) in board RAM, read and written where the chips would.
#include <string.h>

#include "eth_int.h"
#include "plat/be.h"
#include "plat/ram.h"
#include "plat/regmap/etsec.h"

namespace {

// A ring of more than this many descriptors without a wrap bit is taken as broken.
const unsigned kMaxRing = 4096;

// Board RAM as the controller's DMA reaches it (the devices' view: see plat/ram.h).
uint8_t *ram(uint32_t addr, uint32_t len)
{
    // Null when the range does not lie in RAM; callers report that as a bus error or leave the
    // access out.
    return plat_ram_contains(addr, len) ? static_cast<uint8_t *>(plat_ram_dev_ptr(addr, len))
                                        : nullptr;
}

// Keeps the address with the fields, so that the descriptor can be written back without knowing
// the ring.
bool read_bd(uint32_t addr, EthBd *bd)
{
    const uint8_t *p = ram(addr, FSBD_SIZE);
    if (p == nullptr)
        return false;
    bd->addr = addr;
    // the flag first: the descriptor's owner publishes the rest before it
    bd->flag = (uint16_t)(__atomic_load_n(&p[FSBD_FLAG], __ATOMIC_ACQUIRE) << 8 |
                          __atomic_load_n(&p[FSBD_FLAG + 1], __ATOMIC_ACQUIRE));
    bd->length = be_get16(p + FSBD_LENGTH);
    bd->buf = be_get32(p + FSBD_BUFPTR);
    return true;
}

}  // namespace

// Walks from the current descriptor, since a wrap bit is found only by reading each one. With base
// 0x1000, index 2 and a wrap bit in descriptor 3, ahead 0, 1 and 2 reach 0x1010, 0x1018 and
// 0x1000.
bool eth_ring_peek(const EthRing &r, unsigned ahead, EthBd *bd)
{
    if (r.base == 0)
        return false;
    uint32_t addr = r.base + r.index * FSBD_SIZE;
    for (unsigned i = 0;; i++) {
        if (!read_bd(addr, bd))
            return false;
        if (i == ahead)
            return true;
        addr = (bd->flag & FSBD_WRAP) ? r.base : addr + FSBD_SIZE;
    }
}

void eth_ring_complete(const EthBd &bd, uint16_t flag, uint16_t length)
{
    uint8_t *p = ram(bd.addr, FSBD_SIZE);
    if (p == nullptr)
        return;
    be_put16(p + FSBD_LENGTH, length);
    // Without this fence another thread could see the new flag together with the old length.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    be_put16(p + FSBD_FLAG, flag);
}

void eth_ring_advance(EthRing &r, const EthBd &bd)
{
    // A ring without a wrap bit restarts after index 4095, which keeps the index bounded.
    if ((bd.flag & FSBD_WRAP) || r.index + 1 >= kMaxRing)
        r.index = 0;
    else
        r.index++;
}

// Works in two passes: the first checks the descriptors and buffers, the second writes. A frame
// refused by the first leaves RAM and ring as they were.
EthRxResult eth_ring_receive(EthRing &r, uint32_t mrblr, const uint8_t *frame, uint32_t len,
                             uint16_t status, unsigned *buffers, bool *intr)
{
    *buffers = 0;
    *intr = false;
    // A zero size would divide by zero below.
    if (mrblr == 0)
        return ETH_RX_NO_BUFFER;
    // Rounded up: 3000 bytes in 1536-byte buffers need 2, the second holding 1464. An empty frame
    // still uses one descriptor to report its status.
    unsigned need = len == 0 ? 1 : (len + mrblr - 1) / mrblr;
    std::vector<EthBd> bds(need);
    for (unsigned i = 0; i < need; i++) {
        if (!eth_ring_peek(r, i, &bds[i]))
            return ETH_RX_BUS_ERROR;
        // On a receive ring this bit marks an empty buffer that the controller may fill.
        if (!(bds[i].flag & FSBD_READY))
            return ETH_RX_NO_BUFFER;
        uint32_t chunk = i + 1 < need ? mrblr : len - i * mrblr;
        if (ram(bds[i].buf, chunk) == nullptr)
            return ETH_RX_BUS_ERROR;
    }
    for (unsigned i = 0; i < need; i++) {
        const EthBd &bd = bds[i];
        bool last = i + 1 == need;
        uint32_t chunk = last ? len - i * mrblr : mrblr;
        memcpy(ram(bd.buf, chunk), frame + i * mrblr, chunk);
        // Leaving out the ready bit hands the buffer to the driver; the wrap and interrupt bits
        // are the driver's settings and have to survive.
        uint16_t keep = bd.flag & (FSBD_WRAP | FSBD_INTR);
        uint16_t flag = last ? (uint16_t)(keep | FSBD_LAST | status) : keep;
        if (bd.flag & FSBD_INTR)
            *intr = true;
        // In the example above the lengths written are 1536 and 3000; the last buffer's share
        // follows by subtraction.
        eth_ring_complete(bd, flag, (uint16_t)(last ? len : mrblr));
        eth_ring_advance(r, bd);
    }
    *buffers = need;
    return ETH_RX_DONE;
}

// Collects a frame without moving the ring or changing its descriptors, so a half-queued frame is
// simply read again next time, and a complete one too until eth_ring_done. On false, *f may hold
// part of a frame.
bool eth_ring_take(const EthRing &r, EthTxFrame *f, bool *bus_error)
{
    *bus_error = false;
    f->bds.clear();
    f->data.clear();
    f->intr = false;
    // Bounds the search when the descriptors are all ready and none is the last.
    for (unsigned i = 0; i < kMaxRing; i++) {
        EthBd bd;
        // Without a ring (base 0) this is no error; with one, it means a descriptor outside RAM.
        if (!eth_ring_peek(r, i, &bd)) {
            *bus_error = r.base != 0;
            return false;
        }
        if (!(bd.flag & FSBD_READY))
            return false;
        const uint8_t *p = ram(bd.buf, bd.length);
        if (p == nullptr) {
            *bus_error = true;
            return false;
        }
        f->bds.push_back(bd);
        f->data.insert(f->data.end(), p, p + bd.length);
        if (bd.flag & FSBD_INTR)
            f->intr = true;
        if (bd.flag & FSBD_LAST)
            return true;
    }
    return false;
}

void eth_ring_done(EthRing &r, const EthTxFrame &f, uint16_t status)
{
    for (size_t i = 0; i < f.bds.size(); i++) {
        const EthBd &bd = f.bds[i];
        uint16_t flag = (uint16_t)(bd.flag & ~FSBD_READY);
        if (i + 1 == f.bds.size())
            flag |= status;
        // The length stays as the driver wrote it, even if the frame was padded when sent.
        eth_ring_complete(bd, flag, bd.length);
        eth_ring_advance(r, bd);
    }
}

bool eth_is_broadcast(const uint8_t *dst)
{
    static const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return memcmp(dst, all, 6) == 0;
}

bool eth_is_multicast(const uint8_t *dst)
{
    // The low bit of the first octet marks a group address. Broadcast has it too and is excluded,
    // so a frame counts as one or the other.
    return (dst[0] & 1) != 0 && !eth_is_broadcast(dst);
}
