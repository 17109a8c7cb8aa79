// The layer between a stand-in entity 21 below (frames on the layer's mailbox, packed with the
// common SNT packers) and a host user above: binding, statuses and ISUP messages handed in, and
// what the layer sends to entity 21 read back.
#pragma once

#include "si_con.h"
#include "si_fixture.h"

#include <cstring>

namespace sitest {

// a decoded body, large: kept off the tests' stacks
inline SiAllPdus &scratch()
{
    static SiAllPdus p;
    return p;
}

constexpr U32 kMtp3 = 0x921; // the mailbox of entity 21
constexpr Dpc kOwn = 0x10, kFar = 0x20;

struct Post {
    U8 event;
    Bytes data; // after the event
};

class SiLiTest : public SiTest {
public: // the tests' tables of cases call these through the fixture
    using SiTest::answers;
    Pst user{};
    void SetUp() override
    {
        SiTest::SetUp();
        ssfake::board().mailboxes["MAILBOX_21"] = kMtp3;
        Image g = genImage();
        g.rec()[21] = 1;              // ituUCICs
        siImgSetU32(g.rec(), 128, 0); // no message traces: they are tested on their own
        configure(g);
        addDatabase("ITU97");
        request(SI_EV_CFGREQ, nsapImage(0, SI_SW_ITU97));
        request(SI_EV_CFGREQ, usapImage(0, SI_SW_ITU97));
        answers();
        user.srcEnt = kLm; // a host user
        user.srcInst = 0;
    }
    // the layer started again with both SAPs in variant `sw` (database `db`)
    void restart(S16 sw, const char *db, U32 nmbCir = 10)
    {
        siReset();
        siActvInit(ENTSI, kBoard, 0, 1);
        Image g = genImage(2, 2, nmbCir);
        g.rec()[21] = 1;              // ituUCICs
        siImgSetU32(g.rec(), 128, 0); // no message traces: they are tested on their own
        configure(g);
        addDatabase(db);
        request(SI_EV_CFGREQ, nsapImage(0, sw));
        request(SI_EV_CFGREQ, usapImage(0, sw));
        answers();
        swtch = sw;
    }
    S16 swtch = SI_SW_ITU97;
    void addCir(U32 id, U32 cic)
    {
        Image c = cirImage(id, cic, kFar);
        siImgSetU16(c.rec(), 8, static_cast<U16>(swtch));
        request(SI_EV_CFGREQ, c);
        answers();
    }
    void addCirs(std::initializer_list<U32> ids)
    {
        for (U32 id : ids) {
            Image c = cirImage(id, 0x100 + id, kFar);
            c.rec()[26] = 3; // ssf: answers on the circuit carry it
            request(SI_EV_CFGREQ, c);
        }
        answers();
    }
    // frames the layer put on its mailbox toward entity 21 (completed), and those toward
    // itself given back to it as entity 21's
    std::vector<Post> toMtp3()
    {
        std::vector<Post> out;
        ssfake::Sock *s = ssfake::board().byName("MAILBOX_20");
        for (int guard = 0; guard < 16; guard++) {
            ssRtServePass();
            if (s->sent.empty())
                break;
            while (!s->sent.empty()) {
                RXTXD *f = s->sent.front();
                Bytes w = ssfake::window(f);
                U32 to = f->dstDevice;
                ssfake::complete(*s, 0);
                if (to == s->h) { // packed by the test as entity 21: in again
                    w[6] = ENTSN;
                    RXTXD *rx = ssfake::rxFrame(w);
                    rx->srcDevice = kMtp3;
                    ssPortNotif(s->key, SS_NT_RX, rx, 0);
                    continue;
                }
                size_t at = kPstSz + kChainSz;
                size_t st = size_t(w[at] << 8 | w[at + 1]), en = size_t(w[at + 2] << 8 | w[at + 3]);
                out.push_back({w[10], Bytes(w.begin() + long(kMboxHdr + st),
                                            w.begin() + long(kMboxHdr + en))});
            }
        }
        return out;
    }
    // a post structure of entity 21 toward the layer (sent to the layer's own mailbox)
    Pst fromMtp3()
    {
        Pst p{};
        p.srcEnt = ENTSI; // the layer's own port carries it; toMtp3() marks it as entity 21's
        p.srcInst = kBoard;
        p.dstEnt = ENTSI;
        p.dstInst = kBoard;
        p.region = 0;
        p.pool = 0;
        return p;
    }
    void bind()
    {
        ASSERT_EQ(SiUiSitBndReq(&user, 3, 0), ROK);
        std::vector<Post> p = toMtp3();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].event, EVTSNTBNDREQ);
        U8 sio = 2 << 6 | (siIsBicc(swtch) ? 13 : 5);
        EXPECT_EQ(p[0].data, (Bytes{sio, 0, 7, 0, 0})); // srvInfo, spId 7, suId 0
        Pst m = fromMtp3();
        cmPkSntBndCfm(&m, 0, 0);
        EXPECT_TRUE(toMtp3().empty());
    }
    // a status of entity 21, and what the layer sent to it in answer
    std::vector<Post> status(Status st)
    {
        Pst m = fromMtp3();
        cmPkSntStaInd(&m, 0, kFar, kOwn, st, 0);
        return toMtp3();
    }
    // a message from `from` to `to` handed in by entity 21
    void message(const Bytes &b, Dpc from = kFar, Dpc to = kOwn)
    {
        Buffer *mb = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &mb), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), mb);
        Pst m = fromMtp3();
        cmPkSntUDatInd(&m, 0, from, to, 2 << 6 | 5, 9, mb);
    }
    // status indications the user got: {circuit, event type, range}
    std::vector<std::vector<int>> staInds()
    {
        std::vector<std::vector<int>> out;
        for (const Answer &a : answers()) {
            if (a.event != SI_IND_STAIND)
                continue;
            Buffer *m = nullptr;
            EXPECT_EQ(SGetMsgIdx(0, 0, &m, 0), ROK);
            SAddPstMsgMult(a.data.data() + a.start + 1, static_cast<MsgLen>(a.end - a.start - 1),
                           m);
            SiReqHdr h{};
            SiAllPdus &back = scratch();
            memset(&back, 0, sizeof back);
            EXPECT_EQ(siUnpkInd(SI_IND_STAIND, m, &h, &back), ROK);
            SPutMsg(m);
            const SiRangStat &r = back.m.cirGrpRes.rangStat;
            out.push_back({int(h.circuit), int(h.evntType), r.eh.pres ? int(r.range.val) : -1});
        }
        return out;
    }
};

} // namespace sitest
