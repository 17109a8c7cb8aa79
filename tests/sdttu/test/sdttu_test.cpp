// The MTP2 test SDT user: the packed requests it posts to MTP2 for each host request, the lines
// and counts of MTP2's indications, the responses that end their repetitions, and its report.

#include "sdttu.h"

#include "mtp2/sdt.h"
#include "ss_boardtest.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

// Runs the layer as board instance 1 and plays both its neighbours by calling sdtTuActv directly.
// What the layer posts and prints is collected in rec: posted() empties the posts as it reads
// them, while the prints pile up over a whole test.
class SdtTu : public sstest::BoardTest {
protected:
    void initLayer() override { sdtTuInit(1); }
    static S16 fromHost(Event ev, const Bytes &b)
    {
        // The layer takes each source entity but 22 as the host; 7 is also where the report must
        // go back to.
        Pst p{};
        p.srcEnt = 7; // the host channel
        p.dstEnt = SDTTU_ENT;
        p.event = ev;
        return sdtTuActv(&p, buf(b));
    }
    // a primitive as MTP2 posts it, packed
    static S16 fromMtp2(const SdtPrim &pr, const Bytes &msu = {})
    {
        // The MSU goes in first and sdtPack adds the primitive's fields to the same message, so
        // that unpacking in the layer leaves the MSU alone in it.
        Buffer *m = buf(msu);
        EXPECT_EQ(sdtPack(&pr, m), ROK);
        Pst p{};
        p.srcEnt = 22;
        p.dstEnt = SDTTU_ENT;
        p.event = pr.event;
        return sdtTuActv(&p, m);
    }
    static SdtPrim prim(Event e, S16 id)
    {
        SdtPrim p{};
        p.event = e;
        p.id = id;
        return p;
    }
    // the requests posted to MTP2 since the last call, unpacked (their MSUs in `msus`)
    std::vector<SdtPrim> posted(std::vector<Bytes> *msus = nullptr)
    {
        // Also checks the addressing of each post: to entity 22, from the test user, selector 0. A
        // report goes to the host and would fail these checks, so its test reads rec.posts itself.
        std::vector<SdtPrim> out;
        for (const sstest::Posted &p : rec.posts) {
            EXPECT_EQ(p.pst.dstEnt, 22);
            EXPECT_EQ(p.pst.srcEnt, SDTTU_ENT);
            EXPECT_EQ(p.pst.selector, 0);
            Buffer *m = buf(p.content);
            SdtPrim r{};
            EXPECT_EQ(sdtUnpack(p.pst.event, m, &r), ROK) << p.pst.event;
            if (msus != nullptr)
                msus->push_back(sstest::content(m));
            SPutMsg(m);
            out.push_back(r);
        }
        // Without this the next call would return these requests again.
        rec.posts.clear();
        return out;
    }
    // Looks through the prints of the whole test so far, so a text proves something only if no
    // earlier step could have printed it.
    bool printed(const std::string &text) const
    {
        for (const std::string &p : rec.prints)
            if (p.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Each request must become exactly one primitive. All the fields are compared, also those expected
// to be 0, so a value put into the wrong field shows.
TEST_F(SdtTu, HostRequestsBecomePackedSdtRequests)
{
    struct ReqCase {
        const char *what;
        Event ev;
        Bytes body;
        SdtPrim want;
    };
    auto p = [](Event e, S16 id) { return prim(e, id); };
    SdtPrim bnd = p(EVTSDTBNDREQ, 3);
    bnd.id2 = 3;
    SdtPrim con = p(EVTSDTCONREQ, 3);
    con.status = 4;
    SdtPrim disc = p(EVTSDTDISCREQ, 3);
    disc.reason = 10;
    SdtPrim ret = p(EVTSDTSTAREQ, 3);
    ret.action = 2;
    ret.sta = 0x45;
    // Left all zero on purpose: action 0 with sta 0 is the order for local processor outage.
    SdtPrim lpo = p(EVTSDTSTAREQ, 3);
    SdtPrim flc = p(EVTSDTFLCREQ, 3);
    flc.level = 1;
    SdtPrim ubnd = p(EVTSDTUBNDREQ, 3);
    ubnd.reason = 1;
    const ReqCase cases[] = {
        {"bind", SDTTU_BIND, {0, 3}, bnd},
        {"connect", SDTTU_CONNECT, {0, 3, 4}, con},
        {"disconnect with level 1", SDTTU_DISC, {0, 3, 0, 10}, disc},
        {"retrieval from FSN 0x45", SDTTU_STATUS, {0, 3, 0, 2, 0, 0, 0, 0x45}, ret},
        {"local processor outage", SDTTU_STATUS, {0, 3, 0, 0, 0, 0, 0, 0}, lpo},
        {"flow control level 1", SDTTU_FLOW, {0, 3, 1}, flc},
        {"removal", SDTTU_UNBIND, {0, 3, 0, 1}, ubnd},
    };
    for (const ReqCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fromHost(c.ev, c.body), ROK);
        std::vector<SdtPrim> v = posted();
        ASSERT_EQ(v.size(), 1u);
        const SdtPrim &g = v[0];
        EXPECT_EQ(g.event, c.want.event);
        EXPECT_EQ(g.id, c.want.id);
        EXPECT_EQ(g.id2, c.want.id2);
        EXPECT_EQ(g.reason, c.want.reason);
        EXPECT_EQ(g.status, c.want.status);
        EXPECT_EQ(g.action, c.want.action);
        EXPECT_EQ(g.level, c.want.level);
        EXPECT_EQ(g.sta, c.want.sta);
    }
    // short requests post nothing
    for (Event ev : {SDTTU_BIND, SDTTU_CONNECT, SDTTU_DISC, SDTTU_SEND, SDTTU_STATUS}) {
        // One octet is too short even for the link, so these fail at the length check the requests
        // share, before their own.
        EXPECT_EQ(fromHost(ev, {0}), RFAILED);
        EXPECT_TRUE(posted().empty());
    }
}

TEST_F(SdtTu, SendsNumberedMsusCountedOnFromRequestToRequest)
{
    // Link 2, three MSUs of 6 octets.
    ASSERT_EQ(fromHost(SDTTU_SEND, {0, 2, 0, 3, 6}), ROK);
    ASSERT_EQ(fromHost(SDTTU_SEND, {0, 2, 0, 2, 1}), ROK); // length raised to 4
    std::vector<Bytes> msus;
    std::vector<SdtPrim> v = posted(&msus);
    ASSERT_EQ(v.size(), 5u);
    // i runs across both requests: the first sends numbers 0 to 2, the second goes on with 3 and 4
    // instead of starting over.
    for (size_t i = 0; i < v.size(); i++) {
        EXPECT_EQ(v[i].event, EVTSDTDATREQ);
        EXPECT_EQ(v[i].id, 2);
        ASSERT_EQ(msus[i].size(), i < 3 ? 6u : 4u);
        EXPECT_EQ(Bytes(msus[i].begin(), msus[i].begin() + 4), (Bytes{SDTTU_SIO, SDTTU_MAGIC, 0, static_cast<U8>(i)}));
    }
    EXPECT_EQ(sdtTuCounts[2].tx, 5u);
}

// One link is taken through its indications in sequence, and the counts carry over from step to
// step except where the test clears them.
TEST_F(SdtTu, IndicationsAreLoggedCountedAndAnswered)
{
    // numbered MSUs in: in order, one again (late), one skipped (gap), one not ours
    for (U8 n : {0, 1, 2, 2, 4})
        ASSERT_EQ(fromMtp2(prim(EVTSDTDATIND, 1), {SDTTU_SIO, SDTTU_MAGIC, 0, n}), ROK);
    // Neither long enough nor with the right SIO, so it raises rxBad and leaves rx and rxNext as
    // they were.
    ASSERT_EQ(fromMtp2(prim(EVTSDTDATIND, 1), {0x85, 1, 2}), ROK);
    // A reference into the layer's own table, so the checks below see each later change, the clear
    // included.
    const SdtTuCounts &c = sdtTuCounts[1];
    EXPECT_EQ(c.rx, 5u);
    EXPECT_EQ(c.rxLate, 1u);
    EXPECT_EQ(c.rxGap, 1u);
    EXPECT_EQ(c.rxNext, 5u);
    EXPECT_EQ(c.rxBad, 1u);
    EXPECT_TRUE(printed("SDTTU: DatInd 1 msu 0"));
    // cleared, the numbers go on from where they are
    ASSERT_EQ(fromHost(SDTTU_CLEAR, {}), ROK);
    // The first MSU after the clear sets the position: 9 is no gap although 5 was expected before,
    // and 10 then follows in order.
    for (U8 n : {9, 10})
        ASSERT_EQ(fromMtp2(prim(EVTSDTDATIND, 1), {SDTTU_SIO, SDTTU_MAGIC, 0, n}), ROK);
    EXPECT_EQ(c.rx, 2u);
    EXPECT_EQ(c.rxGap + c.rxLate, 0u);
    EXPECT_EQ(c.rxNext, 11u);

    // retrieved MSUs: each logged with its status, their numbers in order
    for (U8 n : {7, 8, 9}) {
        SdtPrim d = prim(EVTSDTDATCFM, 1);
        // 1 for the last MSU only, so the logged line checked below shows that the status is
        // passed through.
        d.status = n == 9;
        ASSERT_EQ(fromMtp2(d, {SDTTU_SIO, SDTTU_MAGIC, 0, n}), ROK);
    }
    EXPECT_EQ(c.cfm, 3u);
    EXPECT_EQ(c.cfmFirst, 7u);
    EXPECT_EQ(c.cfmLast, 9u);
    EXPECT_EQ(c.cfmLate, 0u);
    EXPECT_TRUE(printed("SDTTU: DatCfm 1 msu 9 status 1"));

    struct IndCase {
        const char *what;
        SdtPrim in;
        const char *text;
        Event answer; // 0: none
    };
    SdtPrim disc = prim(EVTSDTDISCIND, 1);
    disc.reason = 8;
    SdtPrim flc = prim(EVTSDTFLCIND, 1);
    flc.level = 2;
    SdtPrim sta = prim(EVTSDTSTAIND, 1);
    sta.status = 0;
    // The line prints the status in decimal, so 0x33 appears as 51 in the table below.
    SdtPrim bsnt = prim(EVTSDTSTACFM, 1);
    bsnt.action = 1;
    bsnt.sta = 0x33;
    const IndCase cases[] = {
        {"bind confirmed", prim(EVTSDTBNDCFM, 1), "SDTTU: BndCfm 1", 0},
        {"connected", prim(EVTSDTCONCFM, 1), "SDTTU: ConCfm 1", 0},
        {"T6", disc, "SDTTU: DiscInd 1 reason 8", EVTSDTDISCRSP},
        {"congestion level 2", flc, "SDTTU: FlcInd 1 action 0 level 2", EVTSDTFLCRSP},
        {"remote processor outage", sta, "SDTTU: StaInd 1 status 0 value 0", EVTSDTSTARSP},
        {"BSNT", bsnt, "SDTTU: StaCfm 1 action 1 status 51", 0},
        {"disconnect confirmed", prim(EVTSDTDISCCFM, 1), "SDTTU: DiscCfm 1", 0},
    };
    for (const IndCase &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(fromMtp2(k.in), ROK);
        EXPECT_TRUE(printed(k.text));
        // Fetched for every case, also those without an answer, so that each case sees its own
        // posts only.
        std::vector<SdtPrim> v = posted();
        if (k.answer == 0) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].event, k.answer);
        EXPECT_EQ(v[0].id, 1);
    }
    // The loop's indications have left their values in the counts; later cases do not overwrite
    // them.
    EXPECT_EQ(c.lastDisc, 8);
    EXPECT_EQ(c.flcLevel, 2);
    EXPECT_EQ(c.bsnt, 0x33u);
    EXPECT_EQ(c.conCfm, 1u);
    EXPECT_EQ(c.bound, 1);
    // a link outside the test user's table is refused
    EXPECT_EQ(fromMtp2(prim(EVTSDTCONCFM, SDTTU_LINKS)), RFAILED);
}

// Puts a few counts in place, then checks the report's address, length and some octets, and that a
// clear zeroes the counts.
TEST_F(SdtTu, ReportGoesBackOnTheHostsChannel)
{
    ASSERT_EQ(fromHost(SDTTU_SEND, {0, 1, 0, 2, 4}), ROK);
    // Drops the two data requests so that the report is the first post.
    rec.posts.clear();
    ASSERT_EQ(fromMtp2(prim(EVTSDTDATIND, 1), {SDTTU_SIO, SDTTU_MAGIC, 0, 0}), ROK);
    ASSERT_EQ(fromHost(SDTTU_REPORT, {0, 1}), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.dstEnt, 7);
    EXPECT_EQ(rec.posts[0].pst.event, SDTTU_REPORT);
    const Bytes &r = rec.posts[0].content;
    ASSERT_EQ(r.size(), static_cast<size_t>(SDTTU_REPORT_LEN));
    // Each count is a big-endian word, so a small value sits in its last octet: tx is word 0
    // (octet 3), rx word 2 (octet 11), rxNext word 5 (octet 23).
    EXPECT_EQ(r[3], 2);  // tx
    EXPECT_EQ(r[11], 1); // rx
    EXPECT_EQ(r[23], 1); // rxNext
    EXPECT_TRUE(printed("SDTTU: report link 1 rx 1 late 0 gap 0 next 1 tx 2 cfm 0 first 0 late 0"));
    rec.posts.clear();
    ASSERT_EQ(fromHost(SDTTU_CLEAR, {}), ROK);
    EXPECT_EQ(sdtTuCounts[1].rx, 0u);
    // SDTTU_LINKS is 16, the first number past the table, whose links are 0 to 15.
    EXPECT_EQ(fromHost(SDTTU_REPORT, {0, SDTTU_LINKS}), RFAILED);
}

} // namespace
