// Links in service end to end inside MTP3: a direct MTP2 that records every request, links of
// one link set toward adjacent point 0x2002 (route over combined set 10), a bound user, and
// messages from the adjacent point built with the link's own codec.
#pragma once

#include "sn_fixture.h"

#include "mtp3/sn_codec.h"

#include <string>
#include <vector>

namespace sntest {

using Bytes = std::vector<U8>;

struct Req {
    char kind; // 'c' connect, 'd' disconnect, 's' status, 'u' unbind, 'x' data
    SpId spId;
    U32 arg;
    Bytes msu;
};

struct Decoded {
    PduHdr h;
    AllPdus p;
};

struct StaSeen {
    Dpc adr, opc;
    Status status;
};

class SnSvc : public SnTest {
public:
    static std::vector<Req> reqs;

protected:
    void SetUp() override;
    void TearDown() override;
    // gen, link set 1 (minimum `minAct`) and routes, n links of the variant, a bound user
    void build(int n, U16 minAct = 2, U8 lnkType = SN_LT_ITU, U8 dpcLen = SN_DPC14);
    // bind confirm, connect confirm (the first SLTM on non-Japanese links)
    void connect(int n);
    // a message from the adjacent point over link n, through MTP2's data indication
    void fromAdj(int n, Dpc opc, Dpc dpc, U8 si, U8 sls, U8 code, const AllPdus &p, U8 ssf = 2);
    void slta(int n, const U8 *tst, U8 len, Dpc opc = 0x2002, U8 sls = 0xFF);
    void bringUp(int n); // connected and answered with the right SLTA
    // the data requests of the code (any when 0xFF) sent so far, decoded for their link
    std::vector<Decoded> sentOf(U8 si, U8 code, SpId spId = -1) const;
    std::vector<StaSeen> statuses() const;
    static void tick(int n);
    SnRteCb *adjRoute() const;
    SnLnkSetCb *set1() const;
    CmTqFunc saved[SN_NUM_TQ] = {};
};

} // namespace sntest
