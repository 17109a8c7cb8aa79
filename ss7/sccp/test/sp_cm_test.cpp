// What the module keeps beside the common library: hash-list first entry, the shared
// single-ended timer wheel with the layer's fault numbers, the global-title copy and the packed
// party address.
#include "sp_cm.h"
#include "sp_fixture.h"

#include <cstring>

namespace sptest {
namespace {

class SpCm : public SpTest {
protected:
    Bytes packed(const spcm::SpAddr &a, U8 *l = nullptr)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        EXPECT_EQ(spcm::cmPkSpAddr(&a, m, l), ROK);
        return drain(m);
    }
    Bytes drain(Buffer *m)
    {
        MsgLen len = 0;
        SFndLenMsg(m, &len);
        Bytes b(static_cast<size_t>(len));
        MsgLen got = 0;
        if (len > 0)
            SCpyMsgFix(m, 0, len, b.data(), &got);
        SPutMsg(m);
        return b;
    }
    Buffer *msg(const Bytes &b)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
        return m;
    }
};

struct Rec {
    HshLstEnt hl;
    U8 key[4];
};

TEST_F(SpCm, FirstEntryScansEveryBucket)
{
    LstEnt bins[SP_NMB_BINS];
    HshLstCp cp{bins, SP_NMB_BINS, 0, 0, offsetof(Rec, hl), 0, 0};
    cmHshLstInit(&cp);
    EXPECT_EQ(spcm::cmHshLstFirst(&cp, 1, nullptr, 0), nullptr);
    Rec r{};
    r.key[0] = 255; // the sum of its octets: bucket 255
    r.hl.id = r.key;
    r.hl.len = 1;
    EXPECT_EQ(cmHshLstInsertFresh(&cp, reinterpret_cast<U8 *>(&r)), ROK);
    EXPECT_EQ(spcm::cmHshLstFirst(&cp, 1, nullptr, 0), reinterpret_cast<U8 *>(&r));
    EXPECT_EQ(spcm::cmHshLstFirst(&cp, 0, nullptr, 0), nullptr);
}

TEST_F(SpCm, TimerWheelStartsStopsAndTicks)
{
    CmTqCp cp{0, SP_TQ_LEN};
    spcm::CmTqType tq[SP_TQ_LEN] = {};
    CmTimer t[2];
    cmInitTimers(t, 2);
    spcm::CmTmrArg a{&cp, tq, t, 0x55, 7, 3, 0, 2};
    spcm::cmPlcCbTq(&a);
    EXPECT_EQ(errors(17016), 0);
    spcm::cmPlcCbTq(&a); // the same event again: reported, and a second entry runs
    EXPECT_EQ(errors(17016), 1);
    EXPECT_EQ(t[1].tmrEvnt, 7);
    spcm::cmPlcCbTq(&a); // every entry busy
    EXPECT_EQ(errors(17009), 1);
    a.tNum = 1;
    spcm::cmRmvCbTq(&a);
    EXPECT_EQ(t[1].tmrEvnt, CMFAM_TMR_FREE);
    static std::vector<std::pair<PTR, S16>> fired;
    fired.clear();
    auto fn = [](PTR cb, S16 ev) { fired.push_back({cb, ev}); };
    for (int i = 0; i < 3; i++)
        spcm::cmPrcTmr(&cp, tq, fn);
    EXPECT_TRUE(fired.empty());
    spcm::cmPrcTmr(&cp, tq, fn); // tick 3
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 0x55u);
    EXPECT_EQ(t[0].tmrEvnt, CMFAM_TMR_FREE);
    CmTqCp none{9, 0};
    spcm::cmPrcTmr(&none, tq, fn);
    EXPECT_EQ(errors(17007), 1);
    EXPECT_EQ(none.nxtEnt, 9);
    spcm::CmTmrArg b{&none, tq, t, 0, 1, 1, 0, 2};
    spcm::cmPlcCbTq(&b);
    spcm::cmRmvCbTq(&b);
    EXPECT_EQ(errors(17008), 1);
    EXPECT_EQ(errors(17010), 1);
}

// An expiry handler that stops another timer of the same slot (its owner ends) does not make the
// wheel lose the timers behind it.
TEST_F(SpCm, TimerStoppedByAnExpiryInTheSameSlot)
{
    static CmTqCp cp;
    static spcm::CmTqType tq[SP_TQ_LEN];
    static CmTimer t[3]; // a: a round later in the slot; b and c: this tick
    cp = {0, SP_TQ_LEN};
    memset(tq, 0, sizeof tq);
    cmInitTimers(t, 3);
    const U16 waits[3] = {SP_TQ_LEN + 5, 5, 5};
    for (U8 i = 0; i < 3; i++) {
        spcm::CmTmrArg a{&cp, tq, &t[i], PTR(i), S16(i + 1), waits[i], 0, 1};
        spcm::cmPlcCbTq(&a);
    }
    static std::vector<S16> fired;
    fired.clear();
    auto fn = [](PTR, S16 ev) {
        fired.push_back(ev);
        if (ev == 2) { // b's owner stops a
            spcm::CmTmrArg a{&cp, tq, &t[0], 0, 0, 0, 0, 1};
            spcm::cmRmvCbTq(&a);
        }
    };
    for (int i = 0; i < 6; i++)
        spcm::cmPrcTmr(&cp, tq, fn);
    EXPECT_EQ(fired, (std::vector<S16>{2, 3}));
    EXPECT_EQ(t[0].tmrEvnt, CMFAM_TMR_FREE);
}

// A stop leaves the entry free even when its slot no longer holds it (the slots were cleared
// under it): before, the entry stayed marked running and its owner could never start it again.
TEST_F(SpCm, StopFreesAnEntryItsSlotLost)
{
    CmTqCp cp{0, SP_TQ_LEN};
    spcm::CmTqType tq[SP_TQ_LEN] = {};
    CmTimer t[1];
    cmInitTimers(t, 1);
    spcm::CmTmrArg a{&cp, tq, t, 0x55, 7, 3, 0, 1};
    spcm::cmPlcCbTq(&a);
    memset(tq, 0, sizeof tq);
    spcm::cmRmvCbTq(&a);
    EXPECT_EQ(t[0].tmrEvnt, CMFAM_TMR_FREE);
    spcm::cmPlcCbTq(&a);
    EXPECT_EQ(errors(17009), 0);
    EXPECT_EQ(tq[3].first, &t[0]);
}

// A handler that starts its timer again for the tick being processed (a wait of 65535) ends
// the tick: before, the walk took the new entry again and again and never returned.
TEST_F(SpCm, ExpiryRestartedForTheSameTickEndsTheTick)
{
    static CmTqCp cp;
    static spcm::CmTqType tq[SP_TQ_LEN];
    static CmTimer t[1];
    static int fired;
    cp = {0, SP_TQ_LEN};
    memset(tq, 0, sizeof tq);
    cmInitTimers(t, 1);
    fired = 0;
    spcm::CmTmrArg a{&cp, tq, t, 1, 4, 2, 0, 1};
    spcm::cmPlcCbTq(&a);
    auto fn = [](PTR, S16) {
        fired++;
        spcm::CmTmrArg again{&cp, tq, t, 1, 4, 0xFFFF, 0, 1};
        spcm::cmPlcCbTq(&again);
    };
    for (int i = 0; i < 3; i++)
        spcm::cmPrcTmr(&cp, tq, fn);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(t[0].tmrEvnt, 4); // running again, for the same tick a whole turn of the counter on
    EXPECT_EQ(t[0].tqExpire, 2);
}

TEST_F(SpCm, PartyAddressPackedForms)
{
    spcm::SpAddr absent{};
    U8 l = 0;
    EXPECT_EQ(packed(absent, &l), (Bytes{0x01, 0x00}));
    EXPECT_EQ(l, 2);

    spcm::SpAddr ssn{};
    ssn.pres = 1;
    ssn.sw = 1;
    ssn.rtgInd = 1;
    ssn.ssnInd = 1;
    ssn.ssn = 8;
    EXPECT_EQ(packed(ssn, &l), (Bytes{0x05, 0x01, 0x00, 0x01, 0x42, 0x08}));
    EXPECT_EQ(l, 6);

    spcm::SpAddr f1 = ssn;
    f1.ssnInd = 0;
    f1.gt.format = 1;
    f1.gt.gt[0] = 1; // oddEven
    f1.gt.gt[1] = 4; // natAddr
    f1.gt.addr.length = 2;
    f1.gt.addr.strg[0] = 0x21;
    f1.gt.addr.strg[1] = 0x43;
    EXPECT_EQ(packed(f1), (Bytes{0x08, 0x01, 0x00, 0x01, 0x44, 0x84, 0x02, 0x21, 0x43}));
    spcm::SpAddr ansi = f1;
    ansi.sw = 2;
    ansi.gt.gt[0] = 9;  // tType
    ansi.gt.gt[1] = 1;  // numPlan
    ansi.gt.gt[2] = 2;  // encSch
    EXPECT_EQ(packed(ansi), (Bytes{0x09, 0x01, 0x00, 0x02, 0x44, 0x09, 0x12, 0x02, 0x21, 0x43}));

    // each form read back as it was packed
    for (spcm::SpAddr a : {ssn, f1, ansi}) {
        a.pcInd = 1;
        a.pc = 0x123456;
        Buffer *m = msg(packed(a));
        spcm::SpAddr u{};
        EXPECT_EQ(spcm::cmUnpkSpAddr(&u, m), ROK);
        SPutMsg(m);
        EXPECT_EQ(u.sw, a.sw);
        EXPECT_EQ(u.pc, 0x123456u);
        EXPECT_EQ(u.ssnInd, a.ssnInd);
        EXPECT_EQ(u.gt.format, a.gt.format);
        EXPECT_EQ(u.gt.addr.length, a.gt.addr.length);
        EXPECT_EQ(memcmp(u.gt.gt, a.gt.gt, spcm::cmGtOctets(a.gt.format, a.sw)), 0);
    }
    // a digit count above 32 is refused
    Buffer *m = msg({0x26, 0x01, 0x00, 0x01, 0x08, 0x07, 33});
    spcm::SpAddr u{};
    EXPECT_EQ(spcm::cmUnpkSpAddr(&u, m), RFAILED);
    SPutMsg(m);
    // a length of 1 stops after pres
    m = msg({0x01, 0x01, 0x55});
    EXPECT_EQ(spcm::cmUnpkSpAddr(&u, m), ROK);
    MsgLen left = 0;
    SFndLenMsg(m, &left);
    EXPECT_EQ(left, 1);
    SPutMsg(m);
}

TEST_F(SpCm, GlobalTitleCopiedByFormat)
{
    spcm::GlbTi g{};
    g.format = 2;
    g.gt[0] = 5;
    g.gt[1] = 6;
    g.addr.length = 1;
    g.addr.strg[0] = 0x99;
    spcm::GlbTi d{};
    memset(d.gt, 0xEE, 4);
    spcm::cmCopyGt(1, &g, &d);
    EXPECT_EQ(d.gt[0], 5);
    EXPECT_EQ(d.gt[1], 0xEE); // format 2 carries only the translation type
    EXPECT_EQ(d.addr.strg[0], 0x99);
}

} // namespace
} // namespace sptest
