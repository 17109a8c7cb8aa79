// Configuration: the general configuration's rules, user and network SAPs, routes and address
// maps, with read-back, deletion and refusals.
#include "sp_fixture.h"

#include <algorithm>
#include <cstring>

namespace sptest {
namespace {

// Drives the layer's configuration through management images and checks three things after each
// request: the result code, the numbered alarms and the control blocks in spCb. The general
// configuration has to succeed first, since it sets the table sizes; SAPs, routes and address maps
// are refused until then. readBack() sends the same kind of request as a configuration but asks
// for the stored values, so tests can compare what was kept with what was sent. The last tests
// enter through the numeric hook and through the board timers instead.
class SpCfg : public SpTest {
protected:
    Image readBack(Image i)
    {
        // Instance 3 set to 1 turns a configuration request into a read of the same element. The
        // image is passed by value, so the caller's copy can still be used to configure.
        i.u16(SP_HDR_ELMNTINST3, 1);
        request(SP_EV_CFGREQ, i);
        Answer a = only(SP_EV_CFGCFM);
        Image out(0, 0);
        // A confirm too short to hold a whole image is not copied, and the caller then gets the
        // image as constructed.
        if (a.data.size() >= 4 + SP_MNGMT_LEN)
            memcpy(out.b, a.img(), SP_MNGMT_LEN);
        return out;
    }
};

TEST_F(SpCfg, RequestsBeforeGeneralConfiguration)
{
    struct Case {
        Image img;
        U16 result;
        U32 err;
    } cases[] = {
        {sapImage(0), SCCP_NOGENCFG, 19399},
        {nsapImage(0), SCCP_NOGENCFG, 19037},
        {rteImage(5), SCCP_NOGENCFG, 19062},
        {amapImage("12"), SCCP_NOGENCFG, 19047},
        {rteImage(5, 0, STDELROUT), SCCP_NOGENCFG, 19067},
        {amapImage("12", 2, 1, STDELADRMAP), SCCP_NOGENCFG, 19058},
        {Image(SP_TCFG, STGEN, 0, 1), SCCP_NOGENCFG, 19399},
        {Image(SP_TCFG, 77), SCCP_PARAM, 19070},
        {Image(SP_TCNTRL, STGEN), SCCP_PARAM, 19001},
        {Image(SP_TCFG, STGEN, 0, 2), SCCP_PARAM, 19001},
    };
    for (Case &c : cases) {
        // Some cases share an error number, such as 19399 and 19001, so the alarms are cleared
        // each time to keep the expected count at 1.
        clearAlarms();
        EXPECT_EQ(cfg(c.img), c.result) << c.err;
        EXPECT_EQ(errors(c.err), 1) << c.err;
    }
    EXPECT_FALSE(spCb.spInit.cfgDone);
}

TEST_F(SpCfg, GeneralConfigurationRefusalsLeaveTheLayerClean)
{
    // The third argument is the number of routes; a general configuration with none is refused,
    // and the SAP list must be gone again afterwards.
    Image noRtes = genImage(2, 2, 0);
    EXPECT_EQ(cfg(noRtes), SCCP_PARAM);
    EXPECT_EQ(errors(19009), 1);
    EXPECT_FALSE(spCb.spInit.cfgDone);
    EXPECT_EQ(spCb.sapList, nullptr); // given back
    EXPECT_EQ(ssRt.timers, nullptr);

    Image scli = genImage();
    // A nonzero count here needs a default sequence timer value as well, which this image does not
    // give.
    scli.u16(SP_GEN_NMBSCLI, 5);
    EXPECT_EQ(cfg(scli), SCCP_PARAM);
    EXPECT_EQ(errors(19003), 1);
    EXPECT_FALSE(spCb.spInit.cfgDone);

    Image sel = genImage();
    sel.b[SP_GEN_SM + SP_SM_SELECTOR] = 3;
    EXPECT_EQ(cfg(sel), SCCP_PARAM);
    EXPECT_FALSE(spCb.spInit.cfgDone);

    clearAlarms();
    EXPECT_EQ(cfg(genImage()), SCCP_SUCCESS);
    EXPECT_EQ(errors(19002), 1); // no class-1 blocks: warning only
    EXPECT_TRUE(spCb.spInit.cfgDone);
    // The stored configuration holds the record without the message header, hence the subtraction
    // of SP_REC_OFF from the image offset.
    EXPECT_EQ(spCb.spCfg[SP_GEN_DEFSCLITMR - SP_REC_OFF], FALSE);
    EXPECT_EQ(spCb.spInit.lmPst.dstEnt, ENTLM);
    EXPECT_EQ(spCb.spInit.lmPst.event, SP_EV_TRCIND);
    EXPECT_EQ(spCb.spMatePst.dstProcId, PROCIDMATE);
    for (const CmTqCp &t : spCb.tqCp)
        EXPECT_EQ(t.tmrLen, SP_TQ_LEN);
}

TEST_F(SpCfg, FailedFirstConfigurationGivesBackWhatItObtained)
{
    // Both baselines are taken before the failing attempt, so anything it left behind would show
    // in the memory check or in the final timer count.
    size_t before = ssfake::board().timers.size();
    int mem0 = ssfake::board().liveMem;
    ssfake::board().failTimer = true;
    EXPECT_EQ(cfg(genImage()), SCCP_RESOURCES);
    EXPECT_EQ(errors(19022), 1);
    EXPECT_FALSE(spCb.spInit.cfgDone);
    EXPECT_EQ(ssfake::board().liveMem, mem0);
    ssfake::board().failTimer = false;
    EXPECT_EQ(cfg(genImage()), SCCP_SUCCESS);
    // Exactly seven more than before the failure: the failed attempt left no timer registered and
    // the retry registered a full set.
    EXPECT_EQ(ssfake::board().timers.size(), before + 7);
}

TEST_F(SpCfg, SequenceTimerRuleOnEveryGeneralConfiguration)
{
    Image g = genImage();
    g.u16(SP_GEN_NMBSCLI, 5);
    g.u16(SP_GEN_DEFSCLITMR + 2, 10);
    EXPECT_EQ(cfg(g), SCCP_SUCCESS);
    // The plain image leaves this flag FALSE, so it is the count together with the timer value
    // that turns it on.
    EXPECT_EQ(spCb.spCfg[SP_GEN_DEFSCLITMR - SP_REC_OFF], TRUE);
    for (LstEnt *hl : spCb.scliHl)
        EXPECT_NE(hl, nullptr);
    // The count stays 5 while the timer value drops to 0, so the repeated configuration breaks the
    // same rule as a first one would. The refusal must not undo the configuration already in
    // force.
    g.u16(SP_GEN_DEFSCLITMR + 2, 0);
    clearAlarms();
    EXPECT_EQ(cfg(g), SCCP_PARAM);
    EXPECT_EQ(errors(19003), 1);
    EXPECT_TRUE(spCb.spInit.cfgDone);
}

TEST_F(SpCfg, SecondGeneralConfigurationChangesBothFieldsOnly)
{
    configure(genImage(2, 2, 4, 1));
    // Differs from the first image in the SAP, network SAP and route counts and in the alarm
    // level. Only the level and the display format set below may take effect.
    Image again = genImage(6, 6, 9, 2);
    again.b[SP_GEN_PCDISPFMT] = 1;
    again.u32(SP_GEN_MEMTHRESH1, 77);
    EXPECT_EQ(cfg(again), SCCP_SUCCESS);
    Image r = readBack(Image(SP_TCFG, STGEN));
    EXPECT_EQ(r.b[SP_GEN_ALARMLEVEL], 2);
    EXPECT_EQ(r.b[SP_GEN_PCDISPFMT], 1);
    EXPECT_EQ(r.b[SP_GEN_NMBSAPS], 2);
    EXPECT_EQ(cmImgGetU16(r.b, SP_GEN_NMBRTES), 4);
    // The first configuration's value; the 77 sent the second time is ignored.
    EXPECT_EQ(cmImgGetU32(r.b, SP_GEN_MEMTHRESH1), 30u);
    EXPECT_EQ(r.b[SP_GEN_SM + SP_SM_DSTENT], 0); // sm reads as zeros
    // The confirm carries the result code in instance 2 of its header.
    EXPECT_EQ(cmImgGetU16(r.b, SP_HDR_ELMNTINST2), SCCP_SUCCESS);
    EXPECT_EQ(spCb.nmbSaps, 2);
}

TEST_F(SpCfg, InformationalAndDebugAlarmsByLevel)
{
    EXPECT_EQ(cfg(genImage(2, 2, 4, 3)), SCCP_SUCCESS);
    EXPECT_EQ(alarms(0x48F0, "INFO: Sccp Dynamic Memory Required "), 1);
    EXPECT_TRUE(ssRt.traceFlags & 1u);
    EXPECT_EQ(cfg(nsapImage(0, 1, 9)), SCCP_SUCCESS);
    EXPECT_EQ(alarms(0x48F1, "DEBUG: SCCP Binding MTP3 Sap 9, switch type 1"), 1);
    // at level 1 neither: the first configuration's memory text is not raised
    spCfgRelease();
    // The layer is released, reset and activated again so that the next general configuration is a
    // first one. A repeated one would not show whether the level is what holds the memory text
    // back.
    spReset();
    spActvInit(ENTSP, kBoard, 0, 0);
    clearAlarms();
    EXPECT_EQ(cfg(genImage(2, 2, 4, 1)), SCCP_SUCCESS);
    EXPECT_EQ(cfg(nsapImage(0, 1, 9)), SCCP_SUCCESS);
    EXPECT_EQ(alarms(0x48F0), 0);
    EXPECT_EQ(alarms(0x48F1), 0);
    EXPECT_FALSE(ssRt.traceFlags & 1u);
}

TEST_F(SpCfg, UserSapQueueTableAndReadBack)
{
    configure();
    EXPECT_EQ(cfg(sapImage(0)), SCCP_SUCCESS);
    const SpSapCb *s = spCb.sapList[0];
    ASSERT_NE(s, nullptr);
    // The thresholds 100, 200 and 300 become onsets, and each has an abatement below it (0, 50 and
    // 150), so a level ends at a shorter queue than the one that started it. The other slots have
    // no onset.
    const SpQPair want[8] = {{100, 0}, {200, 50}, {300, 150}, {0, 150}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(s->inQTbl[i].onset, want[i].onset) << i;
        EXPECT_EQ(s->inQTbl[i].abatement, want[i].abatement) << i;
    }
    EXPECT_EQ(s->pst.dstProcId, PROCIDMATE);
    EXPECT_EQ(s->pst.dstEnt, 0xFF);
    Image r = readBack(Image(SP_TCFG, STSAP, 0));
    EXPECT_EQ(cmImgGetU32(r.b, SP_SAP_QTHRESH1), 100u);
    EXPECT_EQ(cmImgGetU32(r.b, SP_SAP_QTHRESH1 + 4), 200u);
    EXPECT_EQ(cmImgGetU32(r.b, SP_SAP_QTHRESH1 + 8), 300u);
    EXPECT_EQ(cmImgGetU16(r.b, SP_SAP_NMBMLTOPC), 2);
    // Read from the second of the two entries, so the entry size is checked along with the value.
    EXPECT_EQ(cmImgGetU32(r.b, SP_SAP_OPCS + SP_SAP_OPC_LEN + 8), 0x200u);
    EXPECT_EQ(r.b[SP_SAP_HOPCNT], 15);
    // SAP 1 fits the table of two but was never configured, so it is not found; an index outside
    // the table gets SCCP_EXCEEDMAXCFG instead.
    EXPECT_EQ(cfg(Image(SP_TCFG, STSAP, 1, 1)), SCCP_NOTFOUND);
}

TEST_F(SpCfg, SapRefusals)
{
    configure();
    // The tables hold two SAPs, so index 2 is the first one past the end. Index -1 must meet the
    // same refusal, which means the lower bound is checked as well.
    struct Case {
        Image img;
        U16 result;
        U32 err;
    } cases[] = {
        {sapImage(0, 9), SCCP_PARAM, 19456},
        {sapImage(2), SCCP_EXCEEDMAXCFG, 19028},
        {sapImage(-1), SCCP_EXCEEDMAXCFG, 19028},
        {nsapImage(0, 3), SCCP_PARAM, 19457},
        {nsapImage(2), SCCP_EXCEEDMAXCFG, 19034},
    };
    for (Case &c : cases) {
        clearAlarms();
        EXPECT_EQ(cfg(c.img), c.result) << c.err;
        EXPECT_EQ(errors(c.err), 1) << c.err;
    }
    // counts that size a walk, and selectors, are bounded
    Image opcs = sapImage(0);
    opcs.u16(SP_SAP_NMBMLTOPC, 9);
    Image conPc = sapImage(0);
    conPc.u16(SP_SAP_OPCS, 9);
    Image msk = sapImage(0);
    msk.b[SP_SAP_USEMSK] = 5;
    Image sel = sapImage(0);
    sel.b[SP_SAP_SELECTOR] = 3;
    Image dpcLen = nsapImage(0);
    dpcLen.b[SP_NSAP_DPCLEN] = 2;
    Image mskDigits = nsapImage(0);
    mskDigits.b[SP_NSAP_USEMSK] = 1;
    mskDigits.b[SP_NSAP_MASKS] = 33;
    for (const Image &i : {opcs, conPc, msk, sel, dpcLen, mskDigits})
        EXPECT_EQ(cfg(i), SCCP_PARAM);
    // All the images above aim at index 0, so an empty slot shows that none of the refusals left a
    // control block behind.
    EXPECT_EQ(spCb.sapList[0], nullptr);
    EXPECT_EQ(spCb.nSapList[0], nullptr);
}

TEST_F(SpCfg, NetworkSapUnboundByMtp3BindsAgain)
{
    configure();
    ASSERT_EQ(cfg(nsapImage(0, 2, 7)), SCCP_SUCCESS);
    // Reading the mailbox also empties it, so the counts in the loop cover only the binds that
    // each message causes.
    ASSERT_EQ(toMtp(EVTSNTBNDREQ).size(), 1u);
    const struct {
        const char *name;
        Bytes content; // suId, spId
        size_t binds;
    } cases[] = {
        {"its own network SAP", {0x00, 0x00, 0x00, 0x07}, 1},
        {"no such network SAP", {0x00, 0x05, 0x00, 0x07}, 0},
        {"short", {0x00}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The free count is compared after every case, because the message must be given back when
        // it is too short or names an unknown SAP, not just when it leads to a bind.
        U32 free0 = ssDefPoolFree();
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        SAddPstMsgMult(c.content.data(), static_cast<MsgLen>(c.content.size()), m);
        Pst pst{};
        pst.event = SP_EV_MTPUBNDCFM;
        pst.srcEnt = ENTSN;
        pst.dstEnt = ENTSP;
        spActvTsk(&pst, m);
        std::vector<Bytes> binds = toMtp(EVTSNTBNDREQ);
        ASSERT_EQ(binds.size(), c.binds);
        if (c.binds == 1) {
            const Bytes want = {2 << 6 | 3, 0, 7, 0, 0};
            // The bind is searched for inside the mailbox message because other octets come before
            // it.
            EXPECT_NE(std::search(binds[0].begin(), binds[0].end(), want.begin(), want.end()),
                      binds[0].end());
        }
        EXPECT_EQ(ssDefPoolFree(), free0);
    }
}

TEST_F(SpCfg, NetworkSapIsBoundAndReadBack)
{
    configure();
    EXPECT_EQ(cfg(nsapImage(0, 2, 7)), SCCP_SUCCESS);
    std::vector<Bytes> binds = toMtp(EVTSNTBNDREQ);
    ASSERT_EQ(binds.size(), 1u); // as the packer lays it out: sio, spId 7, suId 0
    const Bytes want = {2 << 6 | 3, 0, 7, 0, 0};
    EXPECT_NE(std::search(binds[0].begin(), binds[0].end(), want.begin(), want.end()), binds[0].end());
    const SpNSapCb *n = spCb.nSapList[0];
    ASSERT_NE(n, nullptr);
    // The SSF goes in the top two bits above the constant 3: 2 << 6 | 3 is 0x83. With SSF 0 the
    // second configuration below gives just 3.
    EXPECT_EQ(n->sInfo, 2 << 6 | 3);
    EXPECT_EQ(n->slsMask, 31);
    EXPECT_EQ(n->status & 1, 1);
    EXPECT_EQ(n->nmbSaps, 1);
    EXPECT_EQ(n->nmbLr, 2);
    EXPECT_EQ(n->nmbXUd, 2);
    EXPECT_EQ(n->tmr.val, 30);
    Image r = readBack(Image(SP_TCFG, STNSAP, 0));
    EXPECT_EQ(cmImgGetU16(r.b, SP_NSAP_SPID), 7);
    EXPECT_EQ(r.b[SP_NSAP_SSF], 2);
    EXPECT_EQ(r.b[SP_NSAP_DSTENT], ENTSN);
    EXPECT_EQ(cmImgGetU32(r.b, SP_NSAP_DPC), 0x1234u);
    EXPECT_EQ(cmImgGetU16(r.b, SP_NSAP_MSGLEN), 272);
    // a second configuration changes the listed fields and binds nothing again
    Image again = nsapImage(0, 2, 8);
    again.u16(SP_NSAP_MSGLEN, 100);
    again.b[SP_NSAP_SSF] = 0;
    EXPECT_EQ(cfg(again), SCCP_SUCCESS);
    EXPECT_EQ(n->msgLen, 100);
    EXPECT_EQ(n->sInfo, 3);
    // The second image asked for 8, but the identifier used in the bind stays as first configured.
    EXPECT_EQ(n->spId, 7);
    EXPECT_TRUE(toMtp(EVTSNTBNDREQ).empty());
}

TEST_F(SpCfg, BindThatCannotBeSentIsAResourceFailure)
{
    configure();
    // Without the mailbox toward MTP3 the bind request has nowhere to go, and the failure must
    // reach the configuration's result.
    ssfake::board().mailboxes.erase("MAILBOX_21");
    EXPECT_EQ(cfg(nsapImage(1)), SCCP_RESOURCES);
    EXPECT_EQ(errors(19046), 1);
}

TEST_F(SpCfg, RoutesAddDeleteAndReadBack)
{
    configure();
    EXPECT_EQ(cfg(rteImage(0x10203, 0x08)), SCCP_SUCCESS);
    // Status bit 0x08 marks the route as adjacent, which enters its point code in this list.
    EXPECT_EQ(spCb.adjDpc[0], 0x10203u);
    clearAlarms();
    EXPECT_EQ(cfg(rteImage(0x10203)), SCCP_PARAM);
    // 0x10203 cut to 16 bits is 0x0203, which prints as 515. The route is a duplicate even though
    // its status differs from the stored one.
    EXPECT_EQ(alarms(SS_AL_SERROR, "Duplicate Route Configured [515]"), 1); // low 16 bits
    Image r = readBack(rteImage(0x10203));
    EXPECT_EQ(r.b[SP_RTE_SSF], 2);
    EXPECT_EQ(r.b[SP_RTE_NMBSSNS], 1);
    EXPECT_EQ(r.b[SP_RTE_SSNS + SP_SSN_SSN], 8);
    EXPECT_EQ(cmImgGetU32(r.b, SP_RTE_SSNS + SP_SSN_CONPC), 0x55u);
    EXPECT_EQ(cmImgGetU32(r.b, SP_RTE_OPCS), 0x1234u);
    Image del = rteImage(0x10203, 0, STDELROUT);
    EXPECT_EQ(cfg(del), SCCP_SUCCESS);
    EXPECT_EQ(cfg(del), SCCP_NOTFOUND);
    EXPECT_EQ(cfg(rteImage(0x10203)), SCCP_SUCCESS); // again after deletion
    Image ssf4 = rteImage(0x77);
    ssf4.b[SP_RTE_SSF] = 4;
    EXPECT_EQ(cfg(ssf4), SCCP_SUCCESS);
    EXPECT_EQ(readBack(rteImage(0x77)).b[SP_RTE_SSF], 4);
    Image delInst3 = rteImage(0x77, 0, STDELROUT);
    // The read marker makes no sense on a deletion: the request is refused without an alarm and
    // the route stays.
    delInst3.u16(SP_HDR_ELMNTINST3, 1);
    clearAlarms();
    EXPECT_EQ(cfg(delInst3), SCCP_PARAM);
    EXPECT_EQ(alarms(SS_AL_SERROR), 0);
    Image many = rteImage(0x88);
    many.b[SP_RTE_NMBSSNS] = 9;
    EXPECT_EQ(cfg(many), SCCP_PARAM);
    Image opcs = rteImage(0x88);
    opcs.u16(SP_RTE_NUMALTOPC, 9);
    EXPECT_EQ(cfg(opcs), SCCP_PARAM);
    Image conPc = rteImage(0x88);
    conPc.u16(SP_RTE_SSNS + SP_SSN_NMBCONPC, 9);
    EXPECT_EQ(cfg(conPc), SCCP_PARAM);
    EXPECT_EQ(cfg(rteImage(0x99)), SCCP_SUCCESS);
    EXPECT_EQ(cfg(rteImage(0x9A)), SCCP_SUCCESS);
    // The stored routes are 0x10203, 0x77, 0x99 and 0x9A. The count only works out if the deleted
    // route gave its place back and the refused 0x88 images took none.
    EXPECT_EQ(cfg(rteImage(0x9B)), SCCP_EXCEEDMAXCFG); // four routes at most
}

TEST_F(SpCfg, TaskOption8ClearsTheRouteStatusBit0)
{
    configure();
    ssRt.brd.taskOpts = 0x08;
    EXPECT_EQ(cfg(rteImage(0x31, 0x09)), SCCP_SUCCESS);
    ssRt.brd.taskOpts = 0;
    EXPECT_EQ(cfg(rteImage(0x32, 0x01)), SCCP_SUCCESS);
    // The option is already off again at this point, so the missing bit shows that the status was
    // changed when it was stored and not when it was read.
    Image r = [&] {
        Image i = rteImage(0x31);
        i.u16(SP_HDR_ELMNTINST3, 1);
        request(SP_EV_CFGREQ, i);
        Answer a = only(SP_EV_CFGCFM);
        Image out(0, 0);
        memcpy(out.b, a.img(), SP_MNGMT_LEN);
        return out;
    }();
    // 0x09 was sent; bit 0 was cleared and the adjacent bit 0x08 kept.
    EXPECT_EQ(r.b[SP_RTE_OPCS + 4], 0x08);
    EXPECT_EQ(spCb.adjDpc[0], 0x31u); // still adjacent
}

TEST_F(SpCfg, AddressMapFormatsAndDeletion)
{
    configure();
    struct Case {
        const char *digits;
        U8 fmt;
        S16 sw;
        U16 result;
        U32 err; // 0 none
    } cases[] = {
        {"11", 3, 2, SCCP_PARAM, 19054},
        {"12", 4, 1, SCCP_SUCCESS, 0},
        {"13", 5, 1, SCCP_PARAM, 19055},
        {"14", 2, 2, SCCP_SUCCESS, 0},
        {"12", 2, 1, SCCP_PARAM, 19050},
    };
    for (const Case &c : cases) {
        clearAlarms();
        EXPECT_EQ(cfg(amapImage(c.digits, c.fmt, c.sw)), c.result) << c.digits;
        if (c.err != 0) {
            EXPECT_EQ(errors(c.err), 1) << c.err;
        }
    }
    EXPECT_EQ(cfg(amapImage("15", 2, 1, STADRMAP, false)), SCCP_PARAM);
    Image r = readBack(amapImage("12"));
    // Still the format of the first "12"; the refused repeat did not overwrite it.
    EXPECT_EQ(r.b[SP_AMAP_ADDR + SP_ADDR_GTFORMAT], 4);
    EXPECT_EQ(r.b[SP_AMAP_REPLGT], 1);
    Image del = amapImage("12", 2, 1, STDELADRMAP);
    del.u16(SP_HDR_ELMNTINST3, 1);
    clearAlarms();
    EXPECT_EQ(cfg(del), SCCP_PARAM);
    EXPECT_EQ(alarms(SS_AL_SERROR), 0);
    // The same image without the read marker now succeeds, which shows that the refused request
    // had deleted nothing.
    del.u16(SP_HDR_ELMNTINST3, 0);
    EXPECT_EQ(cfg(del), SCCP_SUCCESS);
    EXPECT_EQ(cfg(del), SCCP_NOTFOUND);
    Image longGt = amapImage("1");
    longGt.b[SP_AMAP_GTI] = 33;
    EXPECT_EQ(cfg(longGt), SCCP_PARAM);
    Image longAddr = amapImage("16");
    longAddr.b[SP_AMAP_ADDR + SP_ADDR_GTDIGITS] = 33;
    EXPECT_EQ(cfg(longAddr), SCCP_PARAM);
    // 32 octets is the largest length accepted, and 33 was refused just above.
    longAddr.b[SP_AMAP_ADDR + SP_ADDR_GTDIGITS] = 32;
    EXPECT_EQ(cfg(longAddr), SCCP_SUCCESS);
}

TEST_F(SpCfg, NumericHookConfiguresWithoutConfirm)
{
    Image g = genImage();
    Buffer *m = nullptr;
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    // The hook takes the bare record, so the management header before SP_REC_OFF is left out.
    SAddPstMsgMult(g.b + SP_REC_OFF, SP_GEN_LEN, m);
    EXPECT_EQ(rkowrap_nmg(kBoard, STGEN, m), SCCP_SUCCESS);
    // The message still belongs to the caller after the hook returns, so the test gives it back.
    SPutMsg(m);
    EXPECT_TRUE(spCb.spInit.cfgDone);
    EXPECT_EQ(spCb.spInit.lmPst.selector, 2);
    EXPECT_EQ(rkowrap_nmg(0, 4, nullptr), 3);
    EXPECT_TRUE(answers().empty());
}

} // namespace
} // namespace sptest

namespace sptest {
namespace {

// Static storage behind a function lets the capture-free expiry callback below reach the list. It
// outlives the test, so it has to be cleared before use.
std::vector<std::pair<PTR, S16>> &expired()
{
    static std::vector<std::pair<PTR, S16>> e;
    return e;
}

TEST_F(SpCfg, WheelsRegisteredAndTickedWithTheirExpiry)
{
    size_t before = ssfake::board().timers.size(); // the runtime's own
    configure();
    ASSERT_EQ(ssfake::board().timers.size(), before + 7); // connections and reassembly too
    expired().clear();
    spWheelExpiry[2] = [](PTR cb, S16 ev) { expired().push_back({cb, ev}); };
    CmTimer t[1];
    cmInitTimers(t, 1);
    // The values 0x77 and 4 are the ones the expiry callback must hand back, as its control block
    // and its event.
    spcm::CmTmrArg a{&spCb.tqCp[2], spCb.tq[2], t, 0x77, 4, 2, 0, 1};
    spcm::cmPlcCbTq(&a);
    for (int i = 0; i < 3; i++) {
        // Timers are registered in wheel order after the runtime's own, so offset 2 is wheel 2.
        // Each round fires the timer and then runs one service pass.
        ssfake::Timer tm = ssfake::board().timers[before + 2]; // the user SAP wheel's
        tm.fn(tm.arg);
        ssRtServePass();
    }
    // Unhooked before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the callback installed for later tests.
    spWheelExpiry[2] = nullptr;
    ASSERT_EQ(expired().size(), 1u);
    EXPECT_EQ(expired()[0].first, 0x77u);
    EXPECT_EQ(expired()[0].second, 4);
    // Three ticks moved this wheel three entries on, while wheel 0, whose timer was not fired,
    // stayed where it was.
    EXPECT_EQ(spCb.tqCp[2].nxtEnt, 3);
    EXPECT_EQ(spCb.tqCp[0].nxtEnt, 0);
}

} // namespace
} // namespace sptest
