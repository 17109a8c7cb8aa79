// Test ends of the link: an osapi per end that records what the layer asks of it, and helpers
// that play board and host over one window in one process.
#pragma once

#include "wdctl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace wdtest {

// boardStyle: the board's no-op mutexes behind the fixed handle 0xAABBCCDD; otherwise real
// mutexes as on the host. Lock use is checked either way: every lock is released before the
// layer returns, and TX is never taken while RX is held.
struct TestOs {
    QZWD_OSAPI api{};
    bool boardStyle = false;
    int failCreate = 0; // fail the n-th mutex creation (1-based); 0: never
    int creates = 0;
    int destroys = 0;
    std::vector<std::string> mutexNames;
    std::vector<uint32_t> mutexIds;
    std::vector<uint32_t> configMasks;
    std::atomic<int> signals{0};
    std::atomic<int> orderViolations{0};
    std::atomic<int> unbalanced{0};
    std::atomic<int> allocs{0};
    std::atomic<int> frees{0};

    std::mutex mu; // guards log and tags
    std::vector<std::string> log;
    std::set<uint32_t> tags;

    size_t logCount();
    bool logged(const std::string &needle);
};

void testOsInit(TestOs *os, bool boardStyle);
// Locks the calling thread holds now, through any TestOs.
int heldLocks();

struct Window {
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[QZWD_WINDOW_SIZE]};
    uint8_t *p() const { return bytes.get(); }
    uint8_t *h2t(uint32_t i) const { return p() + QZWD_OFF_WD_H2T + QZWD_ENTRY_SIZE * (i & QZWD_RING_MASK); }
    uint8_t *t2h(uint32_t i) const { return p() + QZWD_OFF_WD_T2H + QZWD_ENTRY_SIZE * (i & QZWD_RING_MASK); }
    uint8_t *plH2T(uint32_t j) const { return p() + QZWD_OFF_PL_H2T + QZWD_SLOT_SIZE * j + QZWD_PL_BANNER; }
    uint8_t *plT2H(uint32_t j) const { return p() + QZWD_OFF_PL_T2H + QZWD_SLOT_SIZE * j + QZWD_PL_BANNER; }
};

struct End {
    std::unique_ptr<QZWDLE_CTL> ctl{new QZWDLE_CTL()};
    TestOs os;
    uint32_t owner = 0;
};

// One result of wdReceive, with the payload copied out of the window.
struct Got {
    uint32_t code;
    QZWD_RXTXD r;
    std::vector<uint8_t> bytes;
};

uint32_t transmit(End &end, uint32_t srcChan, uint32_t dstChan, const std::vector<uint8_t> &data,
                  uintptr_t key);
// wdReceive until it answers QZWD_EMPTY (or limit results), refusals included.
std::vector<Got> receiveAll(End &end, size_t limit = 100000);

std::vector<uint8_t> pattern(uint32_t length, uint32_t seed);

// Writes an entry into a ring as the other end would, big-endian, workReady last.
void putRawEntry(uint8_t *entry, uint32_t wdid, uint32_t msgAck, uint32_t index, uint32_t srcChan,
                 uint32_t dstChan, uint32_t payloadLen, uint32_t ccode);
// The eight words of an entry in the end's own order.
QZWD readRawEntry(const uint8_t *entry);

} // namespace wdtest
