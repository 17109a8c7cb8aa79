// What the MTP1 tests share: an owner that records every callback, a channel configuration as
// the level-1 glue fills it, and a TSA port on the H.100 bus.
#pragma once
#include <string.h>

#include <vector>

#include "linefx.h"
#include "mtp1_int.h"
#include "mtp1comm.h"
#include "rko/mtp1info.h"
#include "rko/ss7lev1.h"
#include "rko/vsock.h"
#include "rko/gpmem.h"
#include "rko/rxtxd.h"
#include "rko/tsa.h"

namespace mtp1test {

struct Note {
    void *chan;
    UINT32 status;
    UINT32 tag;      // userArea[0] of the descriptor
    UINT32 len;
    UINT8 first;     // first octet of the unit
};

inline MTP1CFG Config(UINT32 port, void *pool)
{
    MTP1CFG c;
    memset(&c, 0, sizeof c);
    c.spId = port;
    c.portNumber = port;
    c.flags = MTP1_FISU | MTP1_SUFILTER;
    c.buflen = 400;
    c.rxthresh = 16;
    c.sigthresh = 256;
    c.ermthresh = 64;
    memset(c.sufmask, 0xFF, sizeof c.sufmask);
    c.mtp3LabelSize = 4;
    c.rxpool = pool;
    return c;
}

// One 64 kbit/s slot of the H.100 bus for the port.
inline UINT32 DefinePort(UINT32 port)
{
    return tsaDefinePort(port, TSA_BUS_H100, 0, port, TSA_SPEED_64K);
}

// An MTP1 owner; Attach and Open run in the owner task.
struct Owner {
    MTP1_ATTACH_CTL ctl;
    void *pool = nullptr;
    std::vector<Note> rx, tx;
    int suerm = 0, aerm = 0;
    void *lastChan = nullptr;
    bool keepRx = false;            // keep the received descriptors (pool exhaustion tests)
    std::vector<char> *order = nullptr;   // when set: 's', 'a', 'r', 't' in callback order

    void Mark(char c)
    {
        if (order != nullptr)
            order->push_back(c);
    }

    static Owner *Of(void *key) { return static_cast<Owner *>(key); }
    static Note Make(void *chan, RXTXD *d, UINT32 status)
    {
        return {chan, status, d->userArea[0], d->length, d->length ? d->pData[0] : (UINT8)0};
    }
    static void Rx(void *chan, void *key, RXTXD *d, UINT32 status)
    {
        Of(key)->rx.push_back(Make(chan, d, status));
        Of(key)->Mark('r');
        if (!Of(key)->keepRx)
            free_mem(d);
    }
    static void Tx(void *chan, void *key, RXTXD *d, UINT32 status)
    {
        Of(key)->tx.push_back(Make(chan, d, status));
        Of(key)->Mark('t');
        free_mem(d);
    }
    static void Suerm(void *chan, void *key)
    {
        Of(key)->suerm++;
        Of(key)->Mark('s');
        Of(key)->lastChan = chan;
    }
    static void Aerm(void *chan, void *key)
    {
        Of(key)->aerm++;
        Of(key)->Mark('a');
        Of(key)->lastChan = chan;
    }

    UINT32 Attach()
    {
        memset(&ctl, 0, sizeof ctl);
        ctl.suermNotif = Suerm;
        ctl.aermNotif = Aerm;
        ctl.rxNotif = Rx;
        ctl.txNotif = Tx;
        if (pool == nullptr && rxtxd_pool_create(&pool, 300, nullptr, const_cast<char *>("mtp1 test")) != 0)
            return 0xFFFFFFFFu;
        return mtp1CommAttach(&ctl);
    }
    // Create, configure and enable the port's channel (its key is this owner); NULL on failure.
    void *Open(UINT32 port)
    {
        void *c = mtp1CommCreateChan(this, port);
        if (c == nullptr)
            return nullptr;
        MTP1CFG cfg = Config(port, pool);
        if (mtp1CommConfigChan(c, &cfg) != 0 || mtp1CommEnableChan(c) != 0)
            return nullptr;
        return c;
    }
    // A unit of `len` octets tagged `tag`; NULL when the pool is empty.
    RXTXD *Unit(UINT32 len, UINT32 tag, bool repeat = false)
    {
        RXTXD *d = rxtxd_allocate(pool);
        if (d == nullptr)
            return nullptr;
        for (UINT32 i = 0; i < len; i++)
            d->pData[i] = (UINT8)(i == 2 ? (len > 3 ? len - 3 : 0) : 0x80 + i);
        d->length = len;
        d->userArea[0] = tag;
        rxtxd_set_protocol(d, RXTXD_PROT_TYPE_SS7);
        d->protSpec.prot.ss7.flags = repeat ? RXTXD_SS7_REPEAT : 0;
        return d;
    }
};

// A booted board with the line interfaces and the socket layer, MTP1 not yet owned. Steps run in
// the worker task (linefx::in_task), which then owns MTP1 and serves its callbacks.
class Mtp1Test : public linefx::LineTest {
protected:
    Owner o;
    void SetUp() override
    {
        mtp1InfoForget();
        ss7Lev1Forget();
        mtp1CommForget();
        linefx::LineTest::SetUp();
    }
    void TearDown() override
    {
        linefx::LineTest::TearDown();
        mtp1InfoForget();
        ss7Lev1Forget();
        mtp1CommForget();
    }
    void board() override { ASSERT_EQ(vsock_init(), 0u); }
};

}  // namespace mtp1test
