// Configuration by SiMngmt images: confirms, error indications, alarms, limits and read-back.
#include "si_fixture.h"

#include <cstring>

#include "mf_int.h"
#include "plat/be.h"
#include "plat/ram.h"

namespace sitest {
namespace {

// Sends configuration requests to the layer as management images and checks both what comes back
// and what the layer keeps. A test builds an image, passes it to `ask` with the event it expects,
// and compares the returned bytes with those sent, since confirms and error indications both echo
// the request. It then looks at logs, alarms and the layer's globals to see whether the record was
// stored. Order matters: general configuration has to come first, and a SAP also needs its
// variant's database loaded before it can be accepted.
class SiCfg : public SiTest {
protected:
    // a request and its answer's image; ev the answer's event
    Bytes ask(Image img, U8 ev)
    {
        request(SI_EV_CFGREQ, img);
        Answer a = only(ev);
        // An answer too short to hold an image gives an empty result, so the caller's comparison
        // fails instead of the copy below running past the end.
        if (a.data.size() < SI_ANS_END)
            return {};
        // The image starts 4 bytes into the answer; the tests that call `request` directly skip
        // the same 4 bytes.
        return Bytes(a.data.begin() + 4, a.data.end());
    }
};

TEST_F(SiCfg, GeneralConfigurationIsConfirmedWithItsImage)
{
    Image g = genImage();
    EXPECT_EQ(ask(g, SI_EV_CFGCFM), g.bytes());
    EXPECT_EQ(siInit.cfgDone, 1);
    EXPECT_EQ(alarms(0x4941, "General configuration complete [0]"), 1);
    EXPECT_EQ(siCp.genCfg.nmbCir, 10u);
    EXPECT_EQ(siInit.lmPst.dstEnt, kLm);
    // three wheels registered at the configured resolution
    int ticks = 0;
    // Counts the timers registered at 100 ms. The check is for at least three, so further timers
    // of the same length do no harm.
    for (const ssfake::Timer &t : ssfake::board().timers)
        ticks += t.ms == 100;
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(siCirTqCp.tmrLen, SI_TQ_LEN);
}

TEST_F(SiCfg, HeaderFaultsAreErrorIndications)
{
    struct Case {
        const char *what;
        Image img;
    } cases[] = {
        {"msgType 2", Image(SI_TCNTRL, STGEN)},
        {"another board", Image(SI_TCFG, STGEN, 0, 0, ENTSI, kBoard + 1)},
        {"another entity", Image(SI_TCFG, STGEN, 0, 0, 21)},
    };
    // All three cases expect the same log text exactly once, so what earlier cases recorded has to
    // be cleared before each request.
    for (Case &c : cases) {
        clearAlarms();
        request(SI_EV_CFGREQ, c.img);
        Answer a = only(SI_EV_ERRIND);
        EXPECT_EQ(Bytes(a.data.begin() + 4, a.data.end()), c.img.bytes()) << c.what;
        EXPECT_EQ(logs("SiMiLsiCfgReq() Failed, invalid header [0][err832]"), 1) << c.what;
    }
    // Three refused requests must leave the layer as unconfigured as it was at the start.
    EXPECT_EQ(siInit.cfgDone, 0);
}

TEST_F(SiCfg, ShortRequestIsRefusedWithoutReadingBeyondIt)
{
    Image g = genImage();
    // The last 100 bytes of the image are held back from the message.
    request(SI_EV_CFGREQ, g.bytes(), 100);
    Answer a = only(SI_EV_ERRIND);
    Bytes back(a.data.begin() + 4, a.data.end());
    Bytes want = g.bytes();
    // The echo still has the full image length, with zeros where the 100 held-back bytes would
    // have been.
    std::fill(want.end() - 100, want.end(), 0);
    EXPECT_EQ(back, want);
    EXPECT_EQ(logs("invalid header"), 1);
    EXPECT_EQ(siInit.cfgDone, 0);
}

TEST_F(SiCfg, ElementsBeforeGeneralFailSilently)
{
    // Sent without `configure()` first. The refusal shows only in the error indication, as no log
    // line is expected.
    request(SI_EV_CFGREQ, cirImage(1, 1, 0x20).bytes());
    only(SI_EV_ERRIND);
    EXPECT_EQ(logs(""), 0);
}

TEST_F(SiCfg, SecondGeneralUpdatesOnlyChangeableFields)
{
    configure();
    // Asks for 99 circuits where 10 are already configured. The confirm echoes the 99, yet the
    // stored `nmbCir` stays 10, so a confirm does not prove that every field was taken over.
    Image g = genImage(2, 2, 99);
    siImgSetU32(g.rec(), 128, 0x4200);
    g.rec()[76] = 1;
    EXPECT_EQ(ask(g, SI_EV_CFGCFM), g.bytes());
    EXPECT_EQ(logs("Duplicate GENCFG request"), 1);
    EXPECT_EQ(siCp.genCfg.traceFlags, 0x4200u);
    EXPECT_EQ(siCp.genCfg.cirGrTmr[0].enb, 1);
    EXPECT_EQ(siCp.genCfg.nmbCir, 10u);
}

TEST_F(SiCfg, NetworkSapServiceInformation)
{
    // The expected service octet is 2 in the top two bits with the service below it: 2 << 6 | 13
    // is 141 for the two BICC variants, 2 << 6 | 5 is 133 for the other two.
    struct Case {
        S16 swtch;
        U8 sio;
    } cases[] = {{SI_SW_ITUBICC, 2 << 6 | 13}, {SI_SW_ANSIBICC, 2 << 6 | 13},
                 {SI_SW_ITUWHITE, 2 << 6 | 5}, {SI_SW_ANSI95, 2 << 6 | 5}};
    configure();
    for (const char *n : {"ITUBICC", "ANSIBICC", "ITUWHITE", "ANSI95"})
        addDatabase(n);
    // Stays 0 through all the cases, which is why the alarm text can name NSAP=0 each time.
    S16 sap = 0;
    for (const Case &c : cases) {
        // two SAPs configured at a time; each case starts the layer again
        siReset();
        // After a reset the layer must be initialised and given its general configuration again,
        // or the SAP request would be refused. The databases loaded before the loop are not added
        // again.
        siActvInit(ENTSI, kBoard, 0, 1);
        configure();
        Image n = nsapImage(sap, c.swtch);
        EXPECT_EQ(ask(n, SI_EV_CFGCFM), n.bytes());
        // Stops the test here, because the next line dereferences the pointer.
        ASSERT_NE(cbMLstPtr[sap], nullptr);
        EXPECT_EQ(cbMLstPtr[sap]->srvInfo, c.sio) << c.swtch;
        EXPECT_EQ(siBiccVariant, siIsBicc(c.swtch) ? 1 : 0);
        EXPECT_EQ(alarms(0x4945, "Network SAP configuration complete [NSAP=0]"), 1);
    }
}

TEST_F(SiCfg, MissingDatabaseIsNamedAndLeavesNoSap)
{
    configure();
    // No database name is given, so the lookup falls back to the variant's own name, ANSI95, and
    // the log shows that name.
    Image n = nsapImage(0, SI_SW_ANSI95);
    EXPECT_EQ(ask(n, SI_EV_ERRIND), n.bytes());
    EXPECT_EQ(logs("SiMiLsiCfgReq() Failed, protocol variant <ANSI95> not loaded"), 1);
    EXPECT_EQ(alarms(0x4944, "Network SAP configuration failed [NSAP=0]"), 1);
    EXPECT_EQ(cbMLstPtr[0], nullptr);
    // a named database is looked up by its name
    Image named = nsapImage(1, SI_SW_ANSI95, "MYDB");
    ask(named, SI_EV_ERRIND);
    EXPECT_EQ(logs("protocol variant <MYDB> not loaded"), 1);
    addDatabase("MYDB");
    // The very image that was just refused is now accepted: the failed attempt leaves nothing
    // behind that blocks a retry once the database is there.
    ask(named, SI_EV_CFGCFM);
    ASSERT_NE(cbMLstPtr[1], nullptr);
    EXPECT_NE(cbMLstPtr[1]->mfCfgProf.pduDefs, 0u);
    // the user SAP too, with its own alarm
    Image u = usapImage(0, SI_SW_ITU97);
    ask(u, SI_EV_ERRIND);
    EXPECT_EQ(logs("protocol variant <ITU97> not loaded"), 1);
    EXPECT_EQ(alarms(0x4942, "User SAP configuration failed [USAP=0]"), 1);
    EXPECT_EQ(siSapLstPtr[0], nullptr);
}

TEST_F(SiCfg, GeneralConfigurationSetsTheCodec)
{
    Image g = genImage();
    // Offset 128 is the word that is also stored as `traceFlags`; the codec takes its trace mask
    // from it.
    siImgSetU32(g.rec(), 128, MF_TRC_ERR | MF_TRC_WARN);
    g.rec()[137] = 1; // extElmts
    g.rec()[138] = 0; // rawMsgs
    configure(g);
    EXPECT_EQ(mf::g.trace, static_cast<U32>(MF_TRC_ERR | MF_TRC_WARN));
    EXPECT_EQ(mf::g.extElmts, 1);
    EXPECT_EQ(mf::g.rawMsgs, 0);
    // a second general configuration changes them too
    g.rec()[137] = 0;
    // `extElmts` goes from 1 to 0 and `rawMsgs` from 0 to 1, so a codec setting that kept its
    // first value would be noticed.
    g.rec()[138] = 1;
    siImgSetU32(g.rec(), 128, 0);
    request(SI_EV_CFGREQ, g);
    only(SI_EV_CFGCFM);
    EXPECT_EQ(mf::g.trace, 0u);
    EXPECT_EQ(mf::g.extElmts, 0);
    EXPECT_EQ(mf::g.rawMsgs, 1);
}

TEST_F(SiCfg, SapsAreBoundThroughTheCodecAtBoardAddresses)
{
    configure();
    addDatabase("ITUBICC");
    Image n = nsapImage(0, SI_SW_ITUBICC);
    EXPECT_EQ(ask(n, SI_EV_CFGCFM), n.bytes());
    SiCb *cb = cbMLstPtr[0];
    ASSERT_NE(cb, nullptr);
    // the database's two words are big-endian board addresses, read as such in both builds
    U32 obj = plat_ram_addr(databases()["ITUBICC"]);
    // Address 0 would mean the database has no place in board RAM, and the reads below depend on
    // it.
    ASSERT_NE(obj, 0u);
    EXPECT_EQ(cb->mfCfgProf.pduDefs, be_get32(plat_ram_ptr(obj)));
    EXPECT_EQ(cb->mfCfgProf.elmtDefs, be_get32(plat_ram_ptr(obj + 4)));
    // The whole message definition table has to lie in board RAM, not just its first byte.
    EXPECT_TRUE(plat_ram_contains(cb->mfCfgProf.pduDefs, MF_NMB_MSGDEF * MF_MSGDEF_SIZE));
    // the SAP's message control is the codec's, for this profile and variant
    EXPECT_EQ(cb->mfMsgCtl.cfgp, &cb->mfCfgProf);
    // `cfgp` points into the SAP's own control block, so the profile is shared with the codec
    // rather than copied, and the block must stay in place while the control is used.
    EXPECT_EQ(cb->mfMsgCtl.swtch, SI_SW_ITUBICC);
    EXPECT_EQ(mf::g.initFlag, 1);
    // the user SAP alike
    addDatabase("ITU97");
    Image u = usapImage(0, SI_SW_ITU97);
    EXPECT_EQ(ask(u, SI_EV_CFGCFM), u.bytes());
    ASSERT_NE(siSapLstPtr[0], nullptr);
    EXPECT_EQ(siSapLstPtr[0]->mfMsgCtl.cfgp, &siSapLstPtr[0]->mfCfgProf);
    EXPECT_EQ(siSapLstPtr[0]->mfMsgCtl.swtch, SI_SW_ITU97);
}

TEST_F(SiCfg, RecordLimits)
{
    configure();
    // With the database loaded, the SAP cases are refused for their bad field and not for a
    // missing variant.
    addDatabase("ITU97");
    struct Case {
        const char *what;
        Image img;
        // Added to 0x4900 for the full alarm number: 64 gives 0x4940, and 68 gives 0x4944, the
        // network SAP failure alarm.
        U16 alarm;
    } cases[] = {
        {"clli 21", [] { Image i = genImage(); i.rec()[52] = 21; return i; }(), 64},
        {"nsap selector 3", [] { Image i = nsapImage(0, SI_SW_ITU97); i.rec()[50] = 3; return i; }(),
         68},
        {"nsap swtch 14", nsapImage(0, 14), 68},
        {"nsap name unterminated",
         [] { Image i = nsapImage(0, SI_SW_ITU97); memset(i.rec() + 4, 'A', 36); return i; }(), 68},
        {"usap sid 21 digits", [] { Image i = usapImage(0, SI_SW_ITU97); i.rec()[68] = 21; return i; }(),
         66},
        {"usap swtch -1", usapImage(0, -1), 66},
        {"cir clli 21", [] { Image i = cirImage(1, 1, 0x20); i.rec()[52] = 21; return i; }(), 70},
        {"rout 11 destinations", routImage("123", 11), 72},
        {"rout no digits", routImage("", 1), 72},
        {"rout 21 digits", [] { Image i = routImage("1", 1); i.rec()[0] = 21; return i; }(), 72},
    };
    // the general configuration is already there: a faulty second one is refused all the same
    for (Case &c : cases) {
        clearAlarms();
        request(SI_EV_CFGREQ, c.img);
        Answer a = only(SI_EV_ERRIND);
        EXPECT_EQ(Bytes(a.data.begin() + 4, a.data.end()), c.img.bytes()) << c.what;
        EXPECT_EQ(logs("SiMiLsiCfgReq() Failed, invalid request "), 1) << c.what;
        EXPECT_EQ(alarms(0x4900u + c.alarm), 1) << c.what;
    }
    // None of the faulty records may leave a trace: no SAP, no circuit and no route.
    EXPECT_EQ(cbMLstPtr[0], nullptr);
    EXPECT_EQ(siSapLstPtr[0], nullptr);
    EXPECT_EQ(siCp.cirCnt, 0u);
    EXPECT_EQ(siRoutRoot.entries, 0);
}

TEST_F(SiCfg, CircuitsAndTheirLimit)
{
    // The third argument limits the layer to 2 circuits, so the third request below is one too
    // many.
    configure(genImage(2, 2, 2));
    Image c1 = cirImage(1, 100, 0x20), c2 = cirImage(2, 101, 0x20), c3 = cirImage(3, 102, 0x20);
    EXPECT_EQ(ask(c1, SI_EV_CFGCFM), c1.bytes());
    EXPECT_EQ(ask(c2, SI_EV_CFGCFM), c2.bytes());
    EXPECT_EQ(ask(c3, SI_EV_ERRIND), c3.bytes());
    EXPECT_EQ(logs("STICIR circuit out of range  [3][err51]"), 1);
    EXPECT_EQ(alarms(0x4946, "Circuit configuration failed [CIRCUIT 3]"), 1);
    EXPECT_EQ(siCp.cirCnt, 2u);
    // no alarm 71 without trace bit 14; a repeat updates
    EXPECT_EQ(alarms(0x4947), 0);
    // The table is already full, but circuit 1 is known, so the request counts as an update and
    // the count stays at 2.
    ask(c1, SI_EV_CFGCFM);
    EXPECT_EQ(logs("CIR already configured"), 1);
    EXPECT_EQ(siCp.cirCnt, 2u);
    SiCirCb *cir = siFindCirById(1);
    ASSERT_NE(cir, nullptr);
    EXPECT_EQ(cir->id, SI_CIR_ID);
    EXPECT_EQ(cir->cfg.altOpc, 0x10u); // the general opc
    EXPECT_EQ(cir->calProcStat, 12);
}

// Circuit values out of their range are refused before anything is stored: an id of 0 or above
// the circuits configured (the layer's walks go by id from 1 to that number), a point code
// beyond 24 bits; the circuits configured stay as they were.
TEST_F(SiCfg, CircuitValuesOutOfRangeAreRefused)
{
    // Room for 4 circuits makes id 5 the first one out of range. In the point code cases 0x1000000
    // is 2 to the power 24, the smallest value that no longer fits in 24 bits.
    configure(genImage(2, 2, 4));
    Image c1 = cirImage(1, 100, 0x20);
    ASSERT_EQ(ask(c1, SI_EV_CFGCFM), c1.bytes());
    const struct {
        const char *name;
        Image img;
        const char *log;
    } cases[] = {
        {"id 0", cirImage(0, 100, 0x20), "STICIR circuit out of range "},
        {"id above the 4 configured", cirImage(5, 105, 0x20), "STICIR circuit out of range "},
        {"id far above", cirImage(99999, 300, 0x20), "STICIR circuit out of range "},
        {"dpc beyond 24 bits", cirImage(2, 102, 0x1000000), "STICIR point code beyond 24 bits "},
        {"alternative opc beyond 24 bits", cirImage(2, 102, 0x20, 0x1000000),
         "STICIR point code beyond 24 bits "},
        {"circuit 1 again, its dpc beyond 24 bits", cirImage(1, 100, 0x1000000),
         "STICIR point code beyond 24 bits "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Logs pile up over the cases and several share a text, so each case checks for one more
        // than before.
        int before = logs(c.log);
        EXPECT_EQ(ask(c.img, SI_EV_ERRIND), c.img.bytes());
        EXPECT_EQ(logs(c.log), before + 1);
        EXPECT_EQ(siCp.cirCnt, 1u);
        EXPECT_EQ(siFindCirById(2), nullptr);
        ASSERT_NE(siFindCirById(1), nullptr);
        // Matters most for the last case, which names circuit 1 itself: the refused point code
        // must not overwrite the stored 0x20.
        EXPECT_EQ(siFindCirById(1)->cfg.dpc, 0x20u);
    }
}

TEST_F(SiCfg, DualSeizureControl)
{
    // Type 0 never gives control and type 1 does. Type 2 compares point codes: the side with the
    // higher code controls the even circuits, the other the odd ones. With opc 0x10 below dpc
    // 0x20, cic 1 is controlled and cic 2 is not; with opc 0x30, cic 2 is controlled and cic 3 is
    // not.
    struct Case {
        U8 typeCntrl;
        U32 opc, dpc, cic;
        Bool ctl;
    } cases[] = {
        {0, 0x10, 0x20, 1, 0},  {1, 0x10, 0x20, 1, 1},  {2, 0x10, 0x20, 1, 1},
        {2, 0x10, 0x20, 2, 0},  {2, 0x30, 0x20, 2, 1},  {2, 0x30, 0x20, 3, 0},
    };
    U32 id = 1;
    for (const Case &c : cases) {
        siReset();
        siActvInit(ENTSI, kBoard, 0, 1);
        Image g = genImage();
        // The own point code comes from the general record, so it has to be set before
        // `configure`, and each case needs a fresh layer.
        siImgSetU32(g.rec(), 16, c.opc);
        configure(g);
        Image ci = cirImage(id, c.cic, c.dpc);
        ci.rec()[20] = c.typeCntrl;
        ask(ci, SI_EV_CFGCFM);
        ASSERT_NE(siFindCirById(id), nullptr);
        EXPECT_EQ(siFindCirById(id)->cirCtl, c.ctl) << int(c.typeCntrl) << " cic " << c.cic;
    }
}

TEST_F(SiCfg, RoutesAddDeleteAndTheirLimit)
{
    configure(genImage(2, 2, 10, 2));
    EXPECT_EQ(ask(routImage("1234"), SI_EV_CFGCFM), routImage("1234").bytes());
    EXPECT_EQ(alarms(0x4949, "Route configuration complete [ROUTE=1]"), 1);
    ask(routImage("1234"), SI_EV_CFGCFM); // an equal address: kept once
    EXPECT_EQ(siRoutRoot.entries, 1);
    ask(routImage("567"), SI_EV_CFGCFM);
    EXPECT_EQ(siRoutRoot.entries, 2);
    // Ten destinations are still allowed in one route (`RecordLimits` refuses 11), so this request
    // fails only because the 2 routes are used up.
    Image full = routImage("89", 10);
    EXPECT_EQ(ask(full, SI_EV_ERRIND), full.bytes());
    EXPECT_EQ(logs("STROUT route out of range"), 1);
    // The number in the route alarms follows the count of routes held: 1 after the first add, 2 at
    // this refusal, 1 after the deletion below.
    EXPECT_EQ(alarms(0x4948, "Route configuration failed [ROUTE=2]"), 1);
    // deletion names the route by its digits, odd and even
    ask(routImage("567", 0, STDELROUT), SI_EV_CFGCFM);
    EXPECT_EQ(siRoutRoot.entries, 1);
    EXPECT_EQ(alarms(0x494B, "Route delete request complete [ROUTE=1]"), 1);
    ask(routImage("1234", 0, STDELROUT), SI_EV_CFGCFM);
    EXPECT_EQ(siRoutRoot.entries, 0);
    // Still answered with a confirm, so the answer alone does not tell whether a route was
    // removed.
    ask(routImage("1234", 0, STDELROUT), SI_EV_CFGCFM); // not there: nothing changes
    EXPECT_EQ(siRoutRoot.entries, 0);
}

TEST_F(SiCfg, ReadBackReturnsWhatWasStored)
{
    addDatabase("ITU97");
    configure();
    ask(nsapImage(1, SI_SW_ITU97), SI_EV_CFGCFM);
    ask(usapImage(0, SI_SW_ITU97), SI_EV_CFGCFM);
    Image c = cirImage(5, 77, 0x20, 0x11);
    ask(c, SI_EV_CFGCFM);

    // The last argument, 1, turns the configuration request into a read; event and confirm are the
    // same as for storing.
    Image g(SI_TCFG, STGEN, 0, 1);
    Bytes gb = ask(g, SI_EV_CFGCFM);
    Image gs = genImage();
    // what was stored, apart from the header (a read-back's own) and sm's unused fields
    EXPECT_EQ(Bytes(gb.begin() + SI_REC_OFF, gb.begin() + SI_REC_OFF + 112),
              Bytes(gs.b + SI_REC_OFF, gs.b + SI_REC_OFF + 112));
    EXPECT_EQ(gb[SI_REC_OFF + 116], kLm);

    Image n(SI_TCFG, STNSAP, 1, 1);
    Bytes nb = ask(n, SI_EV_CFGCFM);
    EXPECT_EQ(siImgU16(nb.data() + SI_REC_OFF, 0), SI_SW_ITU97);
    EXPECT_EQ(siImgU16(nb.data() + SI_REC_OFF, 2), 7);
    EXPECT_EQ(nb[SI_REC_OFF + 40], 2); // ssf from the SIO
    EXPECT_EQ(nb[SI_REC_OFF + 41], ENTSN);
    EXPECT_EQ(nb[SI_REC_OFF + 49], 4);

    Image u(SI_TCFG, STISAP, 0, 1);
    Bytes ub = ask(u, SI_EV_CFGCFM);
    EXPECT_EQ(ub[SI_REC_OFF + 68], 5); // the digit count
    EXPECT_EQ(ub[SI_REC_OFF + 92], 3);
    EXPECT_EQ(siImgU16(ub.data() + SI_REC_OFF, 102), 40);

    Image cr(SI_TCFG, STICIR, 0, 1);
    // A circuit is selected by the id in the first word of its record, while SAPs are selected by
    // the third argument of the image.
    siImgSetU32(cr.rec(), 0, 5);
    Bytes cb = ask(cr, SI_EV_CFGCFM);
    Bytes sent = c.bytes();
    for (U32 off : {0u, 4u, 12u, 16u})
        EXPECT_EQ(siImgU32(cb.data() + SI_REC_OFF, off), siImgU32(sent.data() + SI_REC_OFF, off));
    EXPECT_EQ(Bytes(cb.begin() + SI_REC_OFF + 20, cb.begin() + SI_REC_OFF + 27),
              Bytes(sent.begin() + SI_REC_OFF + 20, sent.begin() + SI_REC_OFF + 27));
    // For an image of `SI_MNGMT_LEN` bytes, the end falls at record offset 108, so this compares
    // bytes 52 to 107 and leaves out the unused tail.
    EXPECT_EQ(Bytes(cb.begin() + SI_REC_OFF + 52, cb.end() - (SI_MNGMT_LEN - SI_REC_OFF - 108)),
              Bytes(sent.begin() + SI_REC_OFF + 52, sent.end() - (SI_MNGMT_LEN - SI_REC_OFF - 108)));

    // what does not exist is refused without a log
    clearAlarms();
    Image missing(SI_TCFG, STICIR, 0, 1);
    siImgSetU32(missing.rec(), 0, 9);
    ask(missing, SI_EV_ERRIND);
    // Only user SAP 0 was configured; SAP 1 exists on the network side alone, so the two kinds
    // must not be mixed up.
    Image noSap(SI_TCFG, STISAP, 1, 1);
    ask(noSap, SI_EV_ERRIND);
    EXPECT_EQ(logs(""), 0);
}

TEST_F(SiCfg, ConfigurationShortcut)
{
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    Image g = genImage();
    // The shortcut takes the bare general record, without the management header that the images
    // carry.
    SAddPstMsgMult(g.rec(), sizeof(SiGenCfg), m);
    // Starts at a value other than `ROK`, so the check below proves that the call wrote its
    // result.
    S16 res = 9;
    EXPECT_EQ(rkowrap_nmg(0, STGEN, m, 0, &res, kBoard), ROK);
    EXPECT_EQ(res, ROK);
    EXPECT_EQ(siInit.lmPst.selector, 2);
    // An element number the shortcut does not know comes back as 3 from the call itself.
    EXPECT_EQ(rkowrap_nmg(0, 99, m, 0, &res, kBoard), 3);
    // The buffer stays with the caller: it served both calls and is released here.
    SPutMsg(m);
    // the confirm goes to the shortcut's entity 14 through its mailbox
    answers();
}

} // namespace
} // namespace sitest
