// The module's build of the common library: hash-list first entry, single-ended timer wheels,
// copy and conversion routines, the string record and the packed party address.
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
    EXPECT_EQ(spcm::cmHshLstInsert(&cp, reinterpret_cast<U8 *>(&r)), ROK);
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

TEST_F(SpCm, AsciiDigitsToBcd)
{
    struct Case {
        const char *in;
        bool hex;
        S16 ret;
        Bytes out;
    } cases[] = {
        {"1a2", true, ROK, {0xA1, 0x02}},
        {"1A23", true, ROK, {0xA1, 0x32}},
        {"1g", true, RFAILED, {}},
        {"123", false, ROK, {0x21, 0x03}},
        {"1a", false, RFAILED, {}},
    };
    for (const Case &c : cases) {
        spcm::LngAddrs in{};
        in.length = static_cast<U8>(strlen(c.in));
        memcpy(in.strg, c.in, in.length);
        spcm::ShrtAddrs out{};
        S16 r = c.hex ? spcm::cmAscHexAdrToBcd(&in, &out) : spcm::cmAscDecAdrToBcd(&in, &out);
        EXPECT_EQ(r, c.ret) << c.in;
        if (r == ROK) {
            EXPECT_EQ(Bytes(out.strg, out.strg + out.length), c.out) << c.in;
        }
    }
    spcm::LngAddrs big{};
    big.length = 65;
    spcm::ShrtAddrs out{};
    EXPECT_EQ(spcm::cmAscDecAdrToBcd(&big, &out), RFAILED);
}

TEST_F(SpCm, StringRecord)
{
    std::string t(120, 'x');
    spcm::StStr s{};
    spcm::cmBldStStr(&s, t.c_str());
    EXPECT_EQ(s.len, 96);
    spcm::StStr abc{};
    spcm::cmBldStStr(&abc, "abc");
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    ASSERT_EQ(spcm::cmPkStStr(&abc, m), ROK);
    EXPECT_EQ(drain(m), (Bytes{0, 3, 'a', 'b', 'c'}));
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    ASSERT_EQ(spcm::cmPkStStr(nullptr, m), ROK);
    EXPECT_EQ(drain(m), (Bytes{0, 0}));
    m = msg({0, 3, 'a', 'b', 'c'});
    spcm::StStr u{};
    EXPECT_EQ(spcm::cmUnpkStStr(&u, m), ROK);
    EXPECT_EQ(u.len, 3);
    EXPECT_EQ(memcmp(u.string, "abc", 3), 0);
    SPutMsg(m);
    m = msg({0, 97});
    EXPECT_EQ(spcm::cmUnpkStStr(&u, m), RFAILED);
    SPutMsg(m);
}

TEST_F(SpCm, CopiesByAlignmentAndGlobalTitles)
{
    alignas(4) U8 src[16], dst[16];
    for (int i = 0; i < 16; i++)
        src[i] = static_cast<U8>(i + 1);
    for (int from : {0, 1, 2}) {
        memset(dst, 0xEE, sizeof dst);
        spcm::cmCopy(src + from, dst + from, 11);
        EXPECT_EQ(memcmp(dst + from, src + from, 11), 0) << from;
        EXPECT_EQ(dst[from + 11], 0xEE) << from;
        spcm::cmZero(dst + from, 7);
        EXPECT_EQ(dst[from + 6], 0) << from;
        EXPECT_EQ(dst[from + 7], src[from + 7]) << from;
    }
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
    spcm::SpAddr out{};
    out.pres = 1;
    out.gt.format = 3;
    spcm::cmCopySpAddr(nullptr, &out);
    EXPECT_EQ(out.pres, 0);
    EXPECT_EQ(out.gt.format, 0);
}

TEST_F(SpCm, GeneralPackersWireOrder)
{
    Buffer *m = nullptr;
    auto fresh = [&]() {
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        return m;
    };
    EntityId e{30, 3, 9, 9};
    ASSERT_EQ(spcm::cmPkEntityId(&e, fresh()), ROK);
    EXPECT_EQ(drain(m), (Bytes{30, 3})); // two octets in this build

    Header h{};
    h.msgLen = 0x102;
    h.msgType = 1;
    h.version = 2;
    h.seqNmb = 0x304;
    h.entId = {30, 3, 0, 0};
    h.elmId = {1, 2, 3, 4};
    ASSERT_EQ(spcm::cmPkHeader(&h, fresh()), ROK);
    Bytes hb = drain(m);
    EXPECT_EQ(hb, (Bytes{1, 2, 1, 2, 3, 4, 30, 3, 0, 1, 0, 2, 0, 3, 0, 4}));
    Header hu{};
    Buffer *r = msg(hb);
    EXPECT_EQ(spcm::cmUnpkHeader(&hu, r), ROK);
    SPutMsg(r);
    EXPECT_EQ(hu.seqNmb, 0x304);
    EXPECT_EQ(hu.elmId.elmntInst3, 4);

    Pst p{};
    p.selector = 1;
    p.dstProcId = 0x1234;
    p.dstEnt = 21;
    p.srcEnt = 30;
    p.event = 4;
    ASSERT_EQ(spcm::cmPkPst(&p, fresh()), ROK);
    EXPECT_EQ(drain(m), (Bytes{1, 0, 0, 0, 0, 0x12, 0x34, 21, 0, 0, 0, 30, 0, 4}));

    spcm::TknStrS s{};
    s.pres = 1;
    s.len = 3;
    s.val[0] = 'a';
    s.val[1] = 'b';
    s.val[2] = 'c';
    ASSERT_EQ(spcm::cmPkTknStrS(&s, fresh()), ROK);
    Bytes sb = drain(m);
    EXPECT_EQ(sb, (Bytes{1, 3, 'c', 'b', 'a'}));
    spcm::TknStrS su{};
    r = msg(sb);
    EXPECT_EQ(spcm::cmUnpkTknStrS(&su, r), ROK);
    SPutMsg(r);
    EXPECT_EQ(memcmp(su.val, "abc", 3), 0);
    r = msg({0});
    su.len = 9;
    EXPECT_EQ(spcm::cmUnpkTknStrS(&su, r), ROK); // absent: length 0
    SPutMsg(r);
    EXPECT_EQ(su.len, 0);
    r = msg({1, 25});
    EXPECT_EQ(spcm::cmUnpkTknStrS(&su, r), RFAILED); // above the capacity of 24
    SPutMsg(r);

    spcm::TknU16 t{1, 0xABCD};
    ASSERT_EQ(spcm::cmPkTknU16(&t, fresh()), ROK);
    EXPECT_EQ(drain(m), (Bytes{1, 0xAB, 0xCD}));
    spcm::TknU32 absent{0, 5};
    ASSERT_EQ(spcm::cmPkTknU32(&absent, fresh()), ROK);
    EXPECT_EQ(drain(m), (Bytes{0}));
    r = msg({1, 0xAB}); // short
    EXPECT_EQ(spcm::cmUnpkTknU16(&t, r), RFAILED);
    SPutMsg(r);

    spcm::TmrCfg tc{1, 300};
    ASSERT_EQ(spcm::cmPkTmrCfg(&tc, fresh()), ROK);
    EXPECT_EQ(drain(m), (Bytes{1, 1, 0x2C}));
    spcm::Addrs a{};
    a.length = 21;
    EXPECT_EQ(spcm::cmPkAddrs(&a, fresh()), RFAILED);
    SPutMsg(m);
    r = msg({33});
    spcm::ShrtAddrs sa{};
    EXPECT_EQ(spcm::cmUnpkShrtAddrs(&sa, r), RFAILED);
    SPutMsg(r);
    spcm::SmCfg sm{1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(spcm::cmPkSmCfg(&sm, fresh()), ROK);
    EXPECT_EQ(drain(m), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

} // namespace
} // namespace sptest
