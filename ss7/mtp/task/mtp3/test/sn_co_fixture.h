// A link set of up to four links toward 0x2002 (SLC = link number), carrying numbered user
// traffic to 0x3003, over a fake MTP2 that records what MTP3 asks of it and what it sends.
#pragma once

#include "sn_fixture.h"

#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"

#include <vector>

namespace sntest {

using Bytes = std::vector<U8>;

struct Mtp2Req {
    char kind; // 's' status, 'd' disconnect, 'c' connect
    SpId spId;
    S16 action;
    U32 arg;
    bool operator==(const Mtp2Req &o) const
    {
        return kind == o.kind && spId == o.spId && action == o.action && arg == o.arg;
    }
};

struct Sent {
    SpId spId;
    Bytes msu;
};

struct CoWorld {
    std::vector<Mtp2Req> reqs;
    std::vector<Sent> sent;
};
CoWorld &coWorld();

class SnCoTest : public SnTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // n links in link set 1 (prior 0), routes 0x2002 (combined set 10) and 0x3003 (20) over
    // it, a bound ISUP user.
    void build(int n, U8 lnkType = SN_LT_ITU);
    SnLnkCb *lnk(int n) const { return snLnkLstPtr[n]; }
    // A numbered user message: payload {sls, seq}.
    S16 user(U8 sls, U8 seq);
    // What went to MTP2 on a link since the last clear: SNM heading codes and user payloads.
    std::vector<U8> codes(SpId spId) const;
    std::vector<std::pair<U8, U8>> payloads(SpId spId) const;
    bool decode(const Bytes &msu, PduHdr *h, AllPdus *p) const;
    // A management message from 0x2002 on link `rcv` with SLS `sls`.
    void receive(int rcv, U8 type, U8 sls, const AllPdus &p);
    // Ticks of the link and route queues; a timer of n ticks expires on the (n+1)th.
    void tick(int n = 1) const;
    std::vector<Mtp2Req> &reqs() const { return coWorld().reqs; }
    void clear() const
    {
        coWorld().reqs.clear();
        coWorld().sent.clear();
    }
    U8 lnkType = SN_LT_ITU;
    CmTqFunc savedLnk = nullptr, savedRte = nullptr;
};

} // namespace sntest
