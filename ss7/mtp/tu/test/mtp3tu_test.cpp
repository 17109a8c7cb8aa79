// The MTP3 test user: the bind request it sends, the counts of what MTP3 indicates, the unit
// data it sends spread over the SLS values, and its report to the host.

#include "mtp3tu.h"

#include "ss_boardtest.h"

#include <vector>

namespace {

using Bytes = std::vector<U8>;

class Tu : public sstest::BoardTest {
protected:
    void initLayer() override { tuInit(1); }
    static S16 fromHost(Event ev, const Bytes &b)
    {
        Pst p{};
        p.srcEnt = 7; // the host channel
        p.dstEnt = TU_ENT;
        p.event = ev;
        return tuActv(&p, buf(b));
    }
    // what MTP3 posts to the user: packed here, handed over as the post
    void fromMtp3(const sstest::Posted &post)
    {
        Pst p = post.pst;
        p.srcEnt = 21;
        tuActv(&p, buf(post.content));
    }
    sstest::Posted packed()
    {
        EXPECT_FALSE(rec.posts.empty());
        sstest::Posted p = rec.posts.back();
        rec.posts.pop_back();
        return p;
    }
};

TEST_F(Tu, BindsCountsSendsAndReports)
{
    ASSERT_EQ(fromHost(TU_BIND, {2, 0x85}), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.dstEnt, 21);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNTBNDREQ);
    rec.posts.clear();

    Pst to{};
    to.dstEnt = TU_ENT;
    cmPkSntBndCfm(&to, 0, 0);
    fromMtp3(packed());
    EXPECT_EQ(tuCounts.bound, 1);
    cmPkSntStaInd(&to, 0, 0x2002, 0x1001, 2, 0);
    fromMtp3(packed());
    cmPkSntStaInd(&to, 0, 0x2002, 0x1001, 1, 0);
    fromMtp3(packed());
    EXPECT_EQ(tuCounts.resumes, 1);
    EXPECT_EQ(tuCounts.pauses, 1);
    EXPECT_EQ(tuCounts.lastAdr, 0x2002u);
    EXPECT_TRUE(rec.prints.size() >= 3);

    // unit data in: counted by SLS, the label kept; one without the test user's octet is bad
    for (U8 sls = 0; sls < 4; sls++) {
        cmPkSntUDatInd(&to, 0, 0x2002, 0x1001, 0x85, sls, buf({TU_MAGIC, 0, sls}));
        fromMtp3(packed());
    }
    cmPkSntUDatInd(&to, 0, 0x2002, 0x1001, 0x85, 17, buf({0x77}));
    fromMtp3(packed());
    EXPECT_EQ(tuCounts.rx, 5u);
    EXPECT_EQ(tuCounts.rxSls[1], 2);
    EXPECT_EQ(tuCounts.rxBad, 1u);
    EXPECT_EQ(tuCounts.lastSls, 17);
    EXPECT_EQ(tuCounts.lastOpc, 0x2002u);
    EXPECT_EQ(tuCounts.lastSio, 0x85);
    EXPECT_EQ(tuCounts.rxLate, 0u);
    // numbers per SLS: one below a number already received on its SLS is late, once
    for (U8 n : {17, 1, 33}) {
        cmPkSntUDatInd(&to, 0, 0x2002, 0x1001, 0x85, 1, buf({TU_MAGIC, 0, n}));
        fromMtp3(packed());
    }
    EXPECT_EQ(tuCounts.rxLate, 1u);
    EXPECT_EQ(tuCounts.rx, 8u);

    // unit data out: numbered, SLS i mod 16, to the bound SAP
    rec.posts.clear();
    ASSERT_EQ(fromHost(TU_SEND, {0, 0, 0x20, 0x02, 0, 18, 10, 0x85}), ROK);
    ASSERT_EQ(rec.posts.size(), 18u);
    EXPECT_EQ(tuCounts.tx, 18u);
    for (const auto &p : rec.posts)
        EXPECT_EQ(p.pst.event, EVTSNTUDATREQ);
    rec.posts.clear();
    ASSERT_EQ(fromHost(TU_SEND, {0, 0}), ROK); // short: nothing
    EXPECT_TRUE(rec.posts.empty());
    // a stream: 5 every tick until 12 are sent, numbered on from tick to tick
    ASSERT_EQ(fromHost(TU_STREAM, {0, 0, 0x20, 0x02, 0, 12, 10, 0x85, 0, 5}), ROK);
    EXPECT_TRUE(rec.posts.empty());
    for (size_t want : {5u, 10u, 12u, 12u}) {
        tuTick();
        EXPECT_EQ(rec.posts.size(), want);
    }
    EXPECT_EQ(tuCounts.tx, 30u);
    ASSERT_EQ(fromHost(TU_STREAM, {0, 0, 0x20, 0x02, 0, 12, 10, 0x85, 0, 0}), ROK); // none per tick
    tuTick();
    EXPECT_EQ(rec.posts.size(), 12u);
    rec.posts.clear();
    // over three pairs of points: each unit from its OPC to its DPC, each pair's SLS in turn
    ASSERT_EQ(fromHost(TU_STREAM, {0, 0, 0x20, 0x01, 0, 7, 10, 0x85, 0, 7, 0, 0, 0x10, 0x01, 3}),
              ROK);
    tuTick();
    ASSERT_EQ(rec.posts.size(), 7u);
    struct Label {
        Dpc opc, dpc;
        LnkSel sls;
    };
    static std::vector<Label> got;
    got.clear();
    for (sstest::Posted &p : rec.posts)
        cmUnpkSntUDatReq(
            [](Pst *, SpId, Dpc opc, Dpc dpc, SrvInfo, LnkSel sls, Priority, Buffer *m) -> S16 {
                got.push_back({opc, dpc, sls});
                SPutMsg(m);
                return ROK;
            },
            &p.pst, buf(p.content));
    const Label want[] = {{0x1001, 0x2001, 0}, {0x1002, 0x2002, 0}, {0x1003, 0x2003, 0}, {0x1001, 0x2001, 1},
                          {0x1002, 0x2002, 1}, {0x1003, 0x2003, 1}, {0x1001, 0x2001, 2}};
    ASSERT_EQ(got.size(), 7u);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].opc, want[i].opc) << i;
        EXPECT_EQ(got[i].dpc, want[i].dpc) << i;
        EXPECT_EQ(got[i].sls, want[i].sls) << i;
    }
    rec.posts.clear();

    // the report goes back on the host's channel
    ASSERT_EQ(fromHost(TU_REPORT, {}), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.dstEnt, 7);
    EXPECT_EQ(rec.posts[0].pst.event, TU_REPORT);
    const Bytes &r = rec.posts[0].content;
    ASSERT_EQ(r.size(), static_cast<size_t>(TU_REPORT_LEN));
    EXPECT_EQ(r[0], 1);        // bound
    EXPECT_EQ(r[2], 1);        // resumes
    EXPECT_EQ(r[16 + 2 * 1 + 1], 5); // SLS 1 five times (rx at 12..15, the SLS counts after it)
    EXPECT_EQ(r[TU_REPORT_LEN - 1], 1); // one late, the last field
    // logged with the time from the first unit data received to the last
    bool span = false;
    for (const auto &line : rec.prints)
        span |= line.find("MTP3TU: rx span ") != std::string::npos;
    EXPECT_TRUE(span);
    // a raw message: the octets as given, the SIO and SLS from the request
    rec.posts.clear();
    ASSERT_EQ(fromHost(TU_RAW, {0, 0, 0x20, 0x02, 0x85, 7, 0x01, 0x00, 0x12}), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    const Bytes &u = rec.posts[0].content;
    ASSERT_GE(u.size(), 3u);
    EXPECT_EQ(Bytes(u.end() - 3, u.end()), (Bytes{0x01, 0x00, 0x12}));
    ASSERT_EQ(fromHost(TU_CLEAR, {}), ROK);
    EXPECT_EQ(tuCounts.rx, 0u);
}

// pausing and resuming MTP3's indications: a flow control request for the bound SAP; a bad
// action or an empty request is refused and posts nothing. A congestion status shows its level.
TEST_F(Tu, PausesAndResumesIndicationsAndShowsTheCongestionLevel)
{
    ASSERT_EQ(fromHost(TU_BIND, {2, 0x85}), ROK);
    rec.posts.clear();
    struct {
        Bytes body;
        S16 ret;
        S16 action; // -1: nothing posted
    } cases[] = {{{0}, ROK, 0}, {{1}, ROK, 1}, {{2}, RFAILED, -1}, {{}, RFAILED, -1}};
    for (const auto &c : cases) {
        rec.posts.clear();
        EXPECT_EQ(fromHost(TU_FLOW, c.body), c.ret);
        if (c.action < 0) {
            EXPECT_TRUE(rec.posts.empty());
            continue;
        }
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.dstEnt, 21);
        EXPECT_EQ(rec.posts[0].pst.event, EVTSNTFLCREQ);
        // spId then the action, big-endian 16-bit each
        const Bytes &b = rec.posts[0].content;
        ASSERT_GE(b.size(), 4u);
        EXPECT_EQ(b[b.size() - 1] | b[b.size() - 2] << 8, c.action) << b.size();
    }
    Pst to{};
    to.dstEnt = TU_ENT;
    rec.prints.clear();
    cmPkSntStaInd(&to, 0, 0x2002, 0x1001, 3, 2);
    fromMtp3(packed());
    EXPECT_EQ(tuCounts.others, 1);
    EXPECT_EQ(tuCounts.lastStatus, 3);
    bool shown = false;
    for (const auto &p : rec.prints)
        shown = shown || p.find("MTP3TU: status 3 for 0x2002 opc 0x1001 level 2") != std::string::npos;
    EXPECT_TRUE(shown);
}

} // namespace
