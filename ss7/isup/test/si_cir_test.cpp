// Circuit, group and instance lists, link selection and the route table.
#include "si_fixture.h"

#include <cstring>

namespace sitest {
namespace {

// Every test starts on a freshly configured layer with no circuits; the tests add circuits, groups
// and instances themselves.
class SiCir : public SiTest {
protected:
    void SetUp() override
    {
        SiTest::SetUp();
        configure();
    }
    // Sends a real configuration request, so the returned block belongs to the layer and is not a
    // local copy. The answers are taken here so that a later read does not see them. The result is
    // null if no circuit was made, hence the asserts in the callers.
    SiCirCb *addCir(U32 id, U32 cic, U32 dpc, U32 opc)
    {
        Image c = cirImage(id, cic, dpc, opc);
        request(SI_EV_CFGREQ, c);
        answers();
        return siFindCirById(id);
    }
};

TEST_F(SiCir, LookupsByIdCicAndRelation)
{
    SiCirCb *a = addCir(1, 5, 0x20, 0x11);
    SiCirCb *b = addCir(2, 5, 0x20, 0x12); // same CIC and DPC, another OPC
    SiCirCb *c = addCir(3, 5, 0x20, 0x11); // same CIC, OPC and DPC as a
    SiCirCb *d = addCir(4, 6, 0x20, 0x11);
    ASSERT_TRUE(a && b && c && d);
    SiCirKey k{};
    // The key is filled in the order CIC, OPC, DPC, while addCir takes DPC before OPC.
    k.k2 = {5, 0x12, 0x20};
    SiCirCb *got = nullptr;
    // The last argument picks the key: 1 searches by CIC, OPC and DPC, 2 by the OPC and DPC
    // relation. The one before it is the position among equal matches, counted from 0.
    siFindCir(&siCirCp, &got, &k, 0, 1);
    EXPECT_EQ(got, b);
    k.k2 = {5, 0x11, 0x20};
    siFindCir(&siCirCp, &got, &k, 0, 1);
    EXPECT_EQ(got, a); // the first of two equal keys
    // the relation 0x11 -> 0x20, each circuit once
    k.k3 = {0x11, 0x20};
    std::vector<SiCirCb *> rel;
    // Raising the position walks all matches until the result comes back null. Circuit b has OPC
    // 0x12 and must not turn up; the others come in the order they were added.
    for (U16 i = 0;; i++) {
        siFindCir(&siCirCp, &got, &k, i, 2);
        if (got == nullptr)
            break;
        rel.push_back(got);
    }
    EXPECT_EQ(rel, (std::vector<SiCirCb *>{a, c, d}));
    clearAlarms();
    // The loop above left got null, so it is set to a to show that an unknown key type leaves the
    // output as it was.
    got = a;
    siFindCir(&siCirCp, &got, &k, 0, 3);
    EXPECT_EQ(got, a);
    EXPECT_EQ(logs("siFindCir() Failed, invalid search key"), 1);
    // c has the same CIC, OPC and DPC as a, so the removal must take out this very record and not
    // the first one with an equal key.
    siDelCir(&siCirCp, c);
    k.k2 = {5, 0x11, 0x20};
    siFindCir(&siCirCp, &got, &k, 0, 1);
    EXPECT_EQ(got, a);
    siAddCir(&siCirCp, c); // back, for the layer's own release
}

TEST_F(SiCir, GroupKeyComparesItsSpareOctet)
{
    SiGrpKey k{};
    k.cic = 10;
    k.dpc = 0x20;
    k.opc = 0x10;
    k.range = 3;
    SiCirGrp *g = siAddGrp(&k);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(siFindGrp(&k), g);
    SiGrpKey other = k;
    // The spare octet takes part in the comparison, so a key must be zeroed before its fields are
    // filled, as k{} does above; stray padding would make an existing group impossible to find.
    other.align1 = 1;
    EXPECT_EQ(siFindGrp(&other), nullptr);
    EXPECT_EQ(siAddGrp(&k), nullptr); // one procedure per key
    SiGrpKey k2 = k;
    k2.cic = 11;
    ASSERT_NE(siAddGrp(&k2), nullptr);
    // Both groups hold OPC 0x10, yet a call with OPC 0 removes them: 0 stands for any OPC here.
    siDelGrpbyDpcOpc(0x20, 0);
    EXPECT_EQ(siFindGrp(&k), nullptr);
    EXPECT_EQ(siFindGrp(&k2), nullptr);
}

TEST_F(SiCir, InstanceIdsNextFit)
{
    // nmbCalRef 3 in the general configuration
    SiCon cons[3];
    U32 ids[3];
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(siGetInstId(&ids[i]), ROK);
        EXPECT_EQ(ids[i], static_cast<U32>(i + 1));
        memset(&cons[i], 0, sizeof cons[i]);
        // The list is searched by spInstId, so the id has to be in the record before it is added.
        // Being listed is also what makes the id count as taken.
        cons[i].key.spInstId = ids[i];
        ASSERT_EQ(siAddInst(&siInstCp, &cons[i]), ROK);
    }
    U32 id = 0;
    EXPECT_EQ(siGetInstId(&id), RFAILED);
    // Ids 1 and 3 stay in use, so 2 is the one id the next request can return.
    siDelInst(&siInstCp, &cons[1]);
    EXPECT_EQ(siGetInstId(&id), ROK);
    EXPECT_EQ(id, 2u);
    // a record listed twice, or deleted when not listed: logged, the layer runs on
    clearAlarms();
    EXPECT_NE(siAddInst(&siInstCp, &cons[0]), ROK);
    EXPECT_EQ(siDelInst(&siInstCp, &cons[1]), ROKDNA);
    EXPECT_EQ(logs("cmHshLstInsert returned RFAILED"), 1);
    EXPECT_EQ(logs("cmHshLstDelete returned ROKDNA"), 1);
    EXPECT_EQ(ssfake::board().holds, 0);
    // The records live on this test's stack and must be off the list before it returns; cons[1]
    // has already left it.
    siDelInst(&siInstCp, &cons[0]);
    siDelInst(&siInstCp, &cons[2]);
    // all taken, then the next request starts at 1 again
    siResetInstIds();
}

TEST_F(SiCir, InstanceIdsStartAgainAtOneAfterAllTaken)
{
    SiCon cons[3];
    for (int i = 0; i < 3; i++) {
        memset(&cons[i], 0, sizeof cons[i]);
        ASSERT_EQ(siGetInstId(&cons[i].key.spInstId), ROK);
        siAddInst(&siInstCp, &cons[i]);
    }
    U32 id = 0;
    EXPECT_EQ(siGetInstId(&id), RFAILED);
    // The failed request has gone through all ids. Once id 1 is free, the search has to wrap round
    // to find it.
    siDelInst(&siInstCp, &cons[0]);
    EXPECT_EQ(siGetInstId(&id), ROK);
    EXPECT_EQ(id, 1u);
    siDelInst(&siInstCp, &cons[1]);
    siDelInst(&siInstCp, &cons[2]);
}

TEST_F(SiCir, CallOnACircuit)
{
    SiCirCb *cir = addCir(1, 5, 0x20, 0x11);
    ASSERT_NE(cir, nullptr);
    SiCb cb{};
    // Direction 1 makes an outgoing call: the outgoing leg gets the circuit id, and cb is stored
    // as tCallCb.
    SiCon *con = siGetCon(cir, &cb, 1);
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->id, SI_OUT_ID);
    EXPECT_EQ(con->outC.id, SI_CON_ID);
    EXPECT_EQ(con->tCallCb, &cb);
    EXPECT_EQ(con->outC.cirId, 1u);
    EXPECT_EQ(siGetCon(cir, &cb, 0), con); // the call that is there
    // Listed by hand so that the lookup below can show that siRelCon also takes the call off the
    // instance list. con is not used after the release.
    con->key.spInstId = 1;
    siAddInst(&siInstCp, con);
    siRelCon(con);
    EXPECT_EQ(cir->siCon, nullptr);
    SiCon *found = nullptr;
    siFindInst(&siInstCp, &found, 1);
    EXPECT_EQ(found, nullptr);
}

TEST_F(SiCir, LinkSelection)
{
    SiCb cb{};
    // 0xEE matches none of the results expected below, so an output that was not written can be
    // recognised.
    LnkSel sel = 0xEE;
    cb.cbCfg.swtch = SI_SW_ITU97;
    siGetLnkSel(&cb, &sel, 0x1234);
    EXPECT_EQ(sel, 0x34);
    cb.cbCfg.swtch = SI_SW_ANSI92;
    // This variant ignores the CIC and counts up modulo 32. Seventy calls pass the wrap twice:
    // calls 32 and 64 give 0, and the last, 69, gives 5.
    for (int i = 0; i < 70; i++) {
        siGetLnkSel(&cb, &sel, 0x1234);
        EXPECT_EQ(sel, i % 32);
    }
    // With this flag on, the same variant takes the low octet of the CIC instead, 0x1234 giving
    // 0x34.
    siCp.genCfg.slsFromCICs = 1;
    siGetLnkSel(&cb, &sel, 0x1234);
    EXPECT_EQ(sel, 0x34);
    siCp.genCfg.slsFromCICs = 0;
    clearAlarms();
    // These variants get no selection: sel keeps 0xEE and each call logs once, which makes the
    // three lines counted below.
    for (S16 sw : {S16(SI_SW_TEST), S16(SI_SW_JTTC), S16(14)}) {
        cb.cbCfg.swtch = sw;
        sel = 0xEE;
        siGetLnkSel(&cb, &sel, 0x1234);
        EXPECT_EQ(sel, 0xEE);
    }
    EXPECT_EQ(logs("siGetLnkSel() Failed, invalid search key"), 3);
}

TEST_F(SiCir, DigitsAndMasks)
{
    // Filled with 0xAA to show that the unused half octet is cleared. Digits are packed low half
    // first: "12a" becomes 0x21, then 0x0A with a zero upper half.
    U8 bcd[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    siAscAdrToBcd(reinterpret_cast<const U8 *>("12a"), bcd);
    EXPECT_EQ(bcd[0], 0x21);
    EXPECT_EQ(bcd[1], 0x0A);
    U8 mask[10] = {};
    // Each character becomes a half octet, 1 giving F and 0 giving 0, low half first. So "10"
    // packs to 0x0F and "01" to 0xF0.
    siAscMaskToBcd(reinterpret_cast<const U8 *>("1001111111111111111111"), mask);
    EXPECT_EQ(mask[0], 0x0F);
    EXPECT_EQ(mask[1], 0xF0);
    EXPECT_EQ(mask[9], 0xFF);
    clearAlarms();
    U8 m2[10] = {};
    siAscMaskToBcd(reinterpret_cast<const U8 *>("1x"), m2);
    // 120 is the character code of the x.
    EXPECT_EQ(logs("invalid mask [120][err495]"), 1);
    const U8 ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // With length 3, a reads 1-2-3 and b reads 1-2-4. c differs from a just in the upper half of
    // its second octet, which lies beyond the third digit.
    const U8 a[] = {0x21, 0x03}, b[] = {0x21, 0x04}, c[] = {0x21, 0x13};
    EXPECT_LT(siCmpAddr(a, 3, b, 3, ones), 0);  // the last digit counts
    EXPECT_EQ(siCmpAddr(a, 3, c, 3, ones), 0);  // the unused half does not
    // With equal digits the shorter address sorts first.
    EXPECT_LT(siCmpAddr(a, 3, a, 4, ones), 0);
    EXPECT_EQ(siCmpAscStr(2, a, 2, a), 0);
    // Unlike siCmpAddr this gives no order: a is the lower one, yet the result is 1 for different.
    EXPECT_EQ(siCmpAscStr(2, a, 2, b), 1);
}

TEST_F(SiCir, RouteListStaysOrderedAndSearchable)
{
    siReset(); // a layer with room for ten routes
    siActvInit(ENTSI, kBoard, 0, 1);
    configure(genImage(2, 2, 10, 10));
    // Given out of order on purpose, so the list has to sort on insertion: "12" first, then the
    // three-digit routes, then "1234".
    for (const char *d : {"555", "12", "999", "1234", "123"})
        request(SI_EV_CFGREQ, routImage(d));
    answers();
    ASSERT_EQ(siRoutRoot.entries, 5);
    std::vector<int> lengths;
    for (RoutEntry *e = siRoutRoot.head; e != nullptr; e = e->next)
        lengths.push_back(e->addr.length);
    EXPECT_EQ(lengths, (std::vector<int>{2, 3, 3, 3, 4}));
    const U8 ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const U8 k999[] = {0x99, 0x09}, k998[] = {0x99, 0x08};
    ASSERT_NE(siRoutSearch(k999, 3, ones), nullptr);
    EXPECT_EQ(siRoutSearch(k999, 3, ones)->dst[0].dpc, 0x20u);
    EXPECT_EQ(siRoutSearch(k998, 3, ones), nullptr);
    // Positions count from 0, so with five routes 5 is one past the end and gives null.
    EXPECT_EQ(siGetRtEntry(5), nullptr);
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

class SiCon2 : public SiTest {
protected:
    void SetUp() override
    {
        SiTest::SetUp();
        configure();
        request(SI_EV_CFGREQ, cirImage(1, 5, 0x20));
        request(SI_EV_CFGREQ, cirImage(2, 6, 0x20));
        answers();
    }
};

TEST_F(SiCon2, ClearingBothLegsReleasesTheCall)
{
    SiCirCb *in = siFindCirById(1), *out = siFindCirById(2);
    SiCb cb{};
    SiCon *con = siGetCon(in, &cb, 0);
    ASSERT_NE(con, nullptr);
    // siGetCon attached the call to the incoming circuit alone. The outgoing leg is joined by hand
    // in both directions, leg to circuit and circuit to call, as both clear functions are checked
    // through these links.
    con->outC.cir = out;
    con->outC.cirId = 2;
    out->siCon = con;
    con->incC.conPrcs = con->outC.conPrcs = 1;
    // False while conPrcs is set on both legs, true as soon as the outgoing one drops to 0.
    EXPECT_FALSE(siChkPslgDst(in));
    con->outC.conPrcs = 0;
    EXPECT_TRUE(siChkPslgDst(in));
    con->outC.conPrcs = 1;
    // A real buffer, so that clearing the leg has a message to give up; the pointer must be null
    // afterwards.
    ASSERT_EQ(SGetMsg(0, 0, &con->incC.iam), ROK);
    in->calProcStat = 3;
    siClearIncCon(con);
    EXPECT_EQ(in->siCon, nullptr);
    EXPECT_EQ(in->calProcStat, 12);
    EXPECT_EQ(con->incC.iam, nullptr);
    EXPECT_EQ(out->siCon, con); // the other leg still runs
    con->outC.relResp = 1;
    siClearOutCon(con); // a release response is owed: nothing happens
    EXPECT_EQ(out->siCon, con);
    con->outC.relResp = 0;
    siClearOutCon(con);
    EXPECT_EQ(out->siCon, nullptr);
    clearAlarms();
    // The circuit has lost its call, so the check answers false and logs instead of following a
    // null pointer.
    EXPECT_FALSE(siChkPslgDst(out));
    EXPECT_EQ(logs("siChkPslgDst() Failed, connection NULLP"), 1);
}

TEST_F(SiCon2, AnEndToEndCallWaitsForT31)
{
    addDatabase("ITU97");
    Image u = usapImage(0, SI_SW_ITU97);
    // Each timer takes four octets from offset 100: the enable octet, then the value two octets
    // further on. Timer 9 thus sits at 136 and 138, and is the tmr[9] switched off below.
    u.rec()[100 + 4 * 9] = 1; // T31 on, 2 ticks
    siImgSetU16(u.rec(), 100 + 4 * 9 + 2, 2);
    request(SI_EV_CFGREQ, u);
    answers();
    SiCirCb *cir = siFindCirById(1);
    SiCon *con = siGetCon(cir, siSapLstPtr[0], 1);
    ASSERT_NE(con, nullptr);
    // This flag makes siRelCon keep the call until T31 ends instead of freeing it at once.
    con->sccpUsed = 1;
    con->key.spInstId = 2;
    siAddInst(&siInstCp, con);
    siRelCon(con);
    SiCon *found = nullptr;
    siFindInst(&siInstCp, &found, 2);
    EXPECT_EQ(found, con); // held while T31 runs
    // Three ticks are enough to run past the two-tick timer.
    for (int t = 0; t < 3; t++)
        siPrcConTq();
    siFindInst(&siInstCp, &found, 2);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(cir->siCon, nullptr);
    // with T31 off, nothing could end it: it ends at once
    SiCon *c2 = siGetCon(cir, nullptr, 0);
    ASSERT_NE(c2, nullptr);
    c2->sccpUsed = 1;
    siSapLstPtr[0]->sapCfg.tmr[9].enb = 0;
    // The call was made without a control block, so the SAP holding the T31 setting is attached
    // before the release.
    c2->tCallCb = siSapLstPtr[0];
    siRelCon(c2);
    EXPECT_EQ(cir->siCon, nullptr);
}

TEST_F(SiCon2, GroupRecordWithoutKey)
{
    SiCirCb *cir = siFindCirById(1);
    SiCirGrp *g = siGetCirGr(cir, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cir, cir);
    EXPECT_EQ(g->timers[3].tmrEvnt, CMFAM_TMR_FREE);
    EXPECT_EQ(g->lstEnt.p.next, nullptr);
    // Without a key the record is linked to the circuit but is on no group list, so the test has
    // to give the memory back itself, with the size of the record.
    SPutSBuf(0, 0, reinterpret_cast<Data *>(g), sizeof *g);
}

} // namespace
} // namespace sitest

namespace sitest {
namespace {

class SiTmr : public SiTest {
protected:
    void SetUp() override
    {
        SiTest::SetUp();
        configure();
        Image c = cirImage(1, 5, 0x20);
        for (int t = 0; t < 8; t++) { // every circuit timer on, 3 ticks
            c.rec()[76 + 4 * t] = 1;
            siImgSetU16(c.rec(), 76 + 4 * t + 2, 3);
        }
        request(SI_EV_CFGREQ, c);
        answers();
    }
};

TEST_F(SiTmr, CircuitTimersFromTheirConfiguredValues)
{
    SiCirCb *cir = siFindCirById(1);
    ASSERT_NE(cir, nullptr);
    // Four timers fill the circuit's timer entries, so the next start finds none free.
    for (S16 ev : {S16(12), S16(13), S16(41), S16(42)})
        siStartCirTmr(ev, cir);
    clearAlarms();
    siStartCirTmr(14, cir); // a fifth: every entry is busy, so it is not placed, and said so
    EXPECT_EQ(logs("siStartCirTmr() Failed, no free timer slot [14]"), 1);
    siStartCirTmr(99, cir);
    EXPECT_EQ(logs("siStartCirTmr() Failed, invalid timer event [99]"), 1);
    siStartCirTmr(12, nullptr);
    EXPECT_EQ(logs("control block is NULLP"), 1);
    clearAlarms();
    siCp.genCfg.traceFlags |= 0x2000; // each expiry traced with its event
    // Four ticks pass the three-tick expiry once. A timer restarted on expiry would not be due
    // again until later, so each event is traced a single time.
    for (int t = 0; t < 4; t++)
        siPrcCirTq();
    siCp.genCfg.traceFlags &= ~0x2000u;
    // they expire in the order they were started: T12 ran again, T13 stopped it and ran again,
    // and the pause timer's expiry stopped everything, event 42 with it
    for (int ev : {12, 13, 41})
        EXPECT_EQ(logs("siCirTmrEv() [" + std::to_string(ev) + "]"), 1) << ev;
    EXPECT_EQ(logs("siCirTmrEv() [42]"), 0);
    EXPECT_EQ(alarms(0x4900 + 20), 1); // T13: no acknowledgement
    for (const CmTimer &t : cir->timers)
        EXPECT_EQ(t.tmrEvnt, CMFAM_TMR_FREE);
    // a repeated configuration stops what runs
    siStartCirTmr(12, cir);
    request(SI_EV_CFGREQ, cirImage(1, 5, 0x20));
    answers();
    clearAlarms();
    for (int t = 0; t < 4; t++)
        siPrcCirTq();
    EXPECT_EQ(logs("siCirTmrEv()"), 0);
}

TEST_F(SiTmr, GroupsOfACircuitGoBeforeIt)
{
    SiCirCb *cir = siFindCirById(1);
    SiGrpKey mine{};
    mine.cic = cir->cfg.cic;
    mine.dpc = cir->cfg.dpc;
    mine.opc = cir->cfg.altOpc;
    SiGrpKey other = mine;
    // Differs from the first key in OPC alone, so its survival shows that the CIC and DPC are not
    // enough for a group to be removed with the circuit.
    other.opc = 0x99;
    ASSERT_NE(siAddGrp(&mine), nullptr);
    ASSERT_NE(siAddGrp(&other), nullptr);
    siDelGrpbyCic(cir);
    EXPECT_EQ(siFindGrp(&mine), nullptr);
    EXPECT_NE(siFindGrp(&other), nullptr);
}

} // namespace
} // namespace sitest
