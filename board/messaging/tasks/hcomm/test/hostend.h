// The host's end of the link for kernel-level tests of the board end: the work-descriptor layer
// as the driver runs it (owner "HOST", real mutexes) over the board's window in board memory, the
// driver's answers to BOARD READY and GET TIME, and the doorbell into the board's interrupt
// controller. Test code calls it between runs of the board.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "hcommlev1.h"
#include "kfixture.h"
#include "plat/be.h"
#include "plat/models.h"
#include "rko/hbus.h"

namespace hostend {

struct Msg {
    uint32_t msgAck;
    uint32_t ccode;
    uint32_t srcChan;
    uint32_t dstChan;
    uint32_t key;
    std::string data;
};

inline void *createMutex(void *, const char *, uint32_t, uint32_t) { return new std::mutex; }
inline uint32_t lockMutex(void *, void *h, uint32_t)
{
    static_cast<std::mutex *>(h)->lock();
    return 0;
}
inline uint32_t unlockMutex(void *, void *h)
{
    static_cast<std::mutex *>(h)->unlock();
    return 0;
}
inline void destroyMutex(void *, void *h) { delete static_cast<std::mutex *>(h); }
inline void copyToIO(void *, const void *s, void *d, uint32_t n) { memcpy(d, s, n); }

inline int &interrupts()
{
    static int n;
    return n;
}
inline void countInterrupt(void *, unsigned) { interrupts()++; }

struct HostEnd {
    QZWD_OSAPI os{};
    QZWDLE_CTL *ctl = nullptr;
    std::vector<Msg> got;             // messages and acknowledgements in arrival order
    std::vector<uint32_t> refused;    // codes of entries the host's layer refused
    bool autoDriver = true;           // answer BOARD READY and GET TIME
    bool autoAck = true;              // acknowledge board messages at once with 0
    uint32_t cpNum = 3;
    int readyAcks = 0;

    void init()
    {
        os.osapiCreateMutex = createMutex;
        os.osapiLockMutex = lockMutex;
        os.osapiUnlockMutex = unlockMutex;
        os.osapiDestroyMutex = destroyMutex;
        os.osapiCopyToIO = copyToIO;
        ctl = new QZWDLE_CTL{};
        ASSERT_EQ(wdInitCtl(ctl, hcommWindow(), QZWD_HOST, &os), 0u);
        interrupts() = 0;
        plat_host_interrupt_hook(countInterrupt, nullptr);
    }
    void term()
    {
        plat_host_interrupt_hook(nullptr, nullptr);
        if (ctl != nullptr) {
            wdTermCtl(ctl);
            delete ctl;
        }
        ctl = nullptr;
    }
    void bell() { plat_pic_msi_signal(1, 1); }

    void readyAck(uint32_t key)
    {
        uint8_t m[QZDRV_BOARD_READY_ACK_LEN] = {};
        be_put32(m, QZDRV_MSG_BOARD_READY_ACK);
        be_put32(m + 4, 1);
        be_put32(m + 8, 1);
        be_put32(m + 12, cpNum);
        uint32_t t[8] = {2026, 12, 16, 17, 5, 0, 0, 1797440700u};
        for (int i = 0; i < 8; i++)
            be_put32(m + 16 + 4 * i, t[i]);
        QZWD_RXTXD r{};
        r.data = m;
        r.dataLen = sizeof m;
        r.srcChan = r.dstChan = QZDRV_CHAN;
        r.key = key;
        EXPECT_EQ(wdTransmit(ctl, &r), 0u);
        readyAcks++;
    }

    // Takes everything the board has put into the ring.
    void drain()
    {
        for (;;) {
            QZWD_RXTXD r{};
            uint32_t code = wdReceive(ctl, &r);
            if (code == QZWD_EMPTY)
                return;
            if (code != 0) {
                refused.push_back(code);
                continue;
            }
            Msg m{r.msgAck, r.ccode, r.srcChan, r.dstChan, (uint32_t)r.key, {}};
            if (r.data != nullptr)
                m.data.assign(static_cast<const char *>(r.data), r.dataLen);
            got.push_back(m);
            if (r.msgAck != QZWD_MSG)
                continue;
            if (r.dstChan == QZDRV_CHAN && autoDriver) {
                uint32_t type = be_get32(r.data);
                if (type == QZDRV_MSG_BOARD_READY)
                    wdEnable(ctl);
                EXPECT_EQ(wdAcknowledge(ctl, (uint32_t)r.key, 0), 0u);
                if (type == QZDRV_MSG_BOARD_READY)
                    readyAck(0);
                bell();
            } else if (r.dstChan != QZDRV_CHAN && autoAck) {
                EXPECT_EQ(wdAcknowledge(ctl, (uint32_t)r.key, 0), 0u);
                bell();
            }
        }
    }

    // Lets the board run, then takes what it sent, until nothing moves.
    void settle()
    {
        for (int i = 0; i < 50; i++) {
            size_t before = got.size();
            kfx::run();
            drain();
            if (got.size() == before) {
                kfx::run();
                drain();
                if (got.size() == before)
                    return;
            }
        }
    }

    uint32_t send(uint32_t src, uint32_t dst, const std::string &data, uintptr_t key)
    {
        QZWD_RXTXD r{};
        r.data = data.data();
        r.dataLen = (uint32_t)data.size();
        r.srcChan = src;
        r.dstChan = dst;
        r.key = key;
        uint32_t code = wdTransmit(ctl, &r);
        if (code == 0)
            bell();
        return code;
    }

    // Messages (not acknowledgements) that arrived for channel dst.
    std::vector<Msg> messagesTo(uint32_t dst) const
    {
        std::vector<Msg> v;
        for (const Msg &m : got)
            if (m.msgAck == QZWD_MSG && m.dstChan == dst)
                v.push_back(m);
        return v;
    }
    // The acknowledgement of the host message sent with key, or nullptr.
    const Msg *ackOf(uint32_t key) const
    {
        for (const Msg &m : got)
            if (m.msgAck == QZWD_ACK && m.key == key && m.dstChan != QZDRV_CHAN)
                return &m;
        return nullptr;
    }
};

}  // namespace hostend
