// What MTP3 reports: status records and extended status to users, alarm records of failed
// requests, trace records, and checkpoint items with their golden bytes and when none is sent.

#include "sn_fixture.h"

#include "mtp3/sn_sdt.h"

#include <cstring>

namespace {

using sntest::world;

// Calls the reporting functions directly and compares what they emit with exact records. Status
// and trace records for management are collected in world().stas and world().trcs, while user
// indications and checkpoint items are caught as posts in rec.posts. What is emitted depends on
// global switches such as snInit.usta, snInit.trc and snCp.haState, so the tests set those they
// depend on before the call. SnChk reuses the same setup to run a table of checkpoint cases.
class SnSta : public sntest::SnTest {
protected:
    void SetUp() override
    {
        SnTest::SetUp();
        ASSERT_EQ(cfg(gen()), SN_OK);
        // Drops records left by the configuration, so that index 0 is the first record of the test
        // itself.
        world().stas.clear();
    }
    // Binds a user SAP by writing its state. The suId is 0x20 + n, different from the SAP number,
    // so a mix-up of the two shows in the packed bytes.
    SnSapCb *xSap(S16 n, bool x)
    {
        EXPECT_EQ(cfg(nsap(n)), SN_OK);
        SnSapCb *s = snSapLstPtr[n];
        s->state = SAP_BND;
        s->suId = static_cast<SuId>(0x20 + n);
        s->xStaInd = x;
        return s;
    }
};

TEST_F(SnSta, DestinationEventCarriesDpcAndOpc)
{
    snGenStaMngmt(SN_ELM_RTE, 9, 0x01020304, 0x0A0B0C0D, 52);
    ASSERT_EQ(world().stas.size(), 1u);
    const SnMngmt &m = world().stas[0];
    EXPECT_EQ(m.hdr.msgType, TUSTA);
    EXPECT_EQ(m.hdr.entId.ent, ENTSN);
    EXPECT_EQ(m.hdr.entId.inst, 1);
    EXPECT_EQ(m.hdr.elmId.elmnt, SN_ELM_RTE);
    EXPECT_EQ(m.hdr.elmId.elmntInst1, 9);
    EXPECT_EQ(m.t.usta.evnt, 52);
    // DPC first, then OPC, each with its most significant byte first.
    const U8 parm[8] = {1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(memcmp(m.t.usta.evntParm, parm, 8), 0);
    // The same point codes on a link event must not leak into the record: its parameters stay
    // zero.
    snGenStaMngmt(SN_ELM_LNK, 4, 0x01020304, 0x0A0B0C0D, 3);
    const U8 zero[8] = {};
    EXPECT_EQ(memcmp(world().stas[1].t.usta.evntParm, zero, 8), 0);
    snGenStaMngmt(1, 4, 0, 0, 68);
    // Instance 4 was passed, but for element 1 the record carries 0.
    EXPECT_EQ(world().stas[2].hdr.elmId.elmntInst1, 0);
}

TEST_F(SnSta, ExtendedStatusReachesUsersThatAskedEvenWithUstaOff)
{
    xSap(0, true);
    xSap(1, false);
    snInit.usta = 0;
    rec.posts.clear();
    snGenStaMngmt(SN_ELM_LNK, 6, 0, 0, 14); // inhibited
    EXPECT_TRUE(world().stas.empty());
    // One post for two bound SAPs: SAP 1 did not ask. Turning usta off silences management only.
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSNTXSTAIND);
    // 0x20 is the suId of SAP 0, and 6 is the link passed in.
    EXPECT_EQ(rec.posts[0].content, (std::vector<U8>{0, 0x20, 0, 4, 0, 6, 0, 0, 0, 0}));
    // An event without a mapping produces no indication, so the count stays at 1.
    snGenStaMngmt(SN_ELM_LNK, 6, 0, 0, 52); // not in the map
    EXPECT_EQ(rec.posts.size(), 1u);
}

TEST_F(SnSta, AlarmCopiesTheFailedRequestsHeader)
{
    Header h{};
    h.msgLen = 100;
    h.version = 2;
    h.seqNmb = 77;
    h.msgType = TCFG;
    // In order the element, then its instances: 3 and 1 are the values checked below.
    h.elmId = {5, 3, 1, 0};
    snMngmtAlrm(&h, SN_ALRM_CFG);
    ASSERT_EQ(world().stas.size(), 1u);
    const SnMngmt &m = world().stas[0];
    // The message type is the one header field seen to change here, from TCFG to TUSTA; length and
    // sequence number stay those of the request.
    EXPECT_EQ(m.hdr.msgType, TUSTA);
    EXPECT_EQ(m.hdr.msgLen, 100);
    EXPECT_EQ(m.hdr.seqNmb, 77);
    EXPECT_EQ(m.hdr.elmId.elmntInst1, 3);
    EXPECT_EQ(m.hdr.elmId.elmntInst2, 1);
    EXPECT_EQ(m.t.usta.evnt, SN_ALRM_CFG);
    snInit.usta = 0;
    snMngmtAlrm(&h, SN_ALRM_CFG);
    EXPECT_EQ(world().stas.size(), 1u);
}

TEST_F(SnSta, TraceCappedAtTwoHundredEighty)
{
    ASSERT_EQ(cfg(dlsap(2)), SN_OK);
    std::vector<U8> msg(300);
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = static_cast<U8>(i);
    Buffer *b = make(msg);
    snTrcBuf(1, snLnkLstPtr[2], b);
    // snTrcBuf copies what it needs and leaves the message with its caller, who still has to free
    // it.
    SPutMsg(b);
    ASSERT_EQ(world().trcs.size(), 1u);
    const SnMngmt &t = world().trcs[0];
    EXPECT_EQ(t.hdr.msgType, TTRC);
    EXPECT_EQ(t.hdr.elmId.elmnt, SN_ELM_LNK);
    EXPECT_EQ(t.hdr.elmId.elmntInst1, 2);
    EXPECT_EQ(t.t.trc.evnt, 1);
    EXPECT_EQ(t.t.trc.len, SN_TRC_MAX);
    // The last byte kept: 279 & 0xFF is 23, which shows that the start of the message is kept and
    // the tail cut.
    EXPECT_EQ(t.t.trc.evntParm[279], 279 & 0xFF);
}

TEST_F(SnSta, TransmittedMessagesTracedOnTheirLink)
{
    ASSERT_EQ(cfg(dlsap(1)), SN_OK);
    ASSERT_EQ(cfg(dlsap(2)), SN_OK);
    for (int n : {1, 2})
        snLnkLstPtr[n]->dataPst.selector = 3; // MTP2's stub: the message is taken and freed
    auto send = [this](int n) {
        SnLnkCb *l = snLnkLstPtr[n];
        return snSdtDatReq(&l->dataPst, l->spId, make({0x83, 1, 2, 3, 4, 5}));
    };
    // no trace on: nothing
    ASSERT_EQ(send(2), ROK);
    EXPECT_TRUE(world().trcs.empty());
    // link 2 traced: its messages (event 1, transmitted), not link 1's
    snLnkLstPtr[2]->trc = 1;
    // The trc flag of the link was written directly, so this global is raised by hand along with
    // it.
    snLnkTrcSeen = 1;
    ASSERT_EQ(send(1), ROK);
    ASSERT_EQ(send(2), ROK);
    // Both links sent, yet there is one record, and its length 6 is the whole message.
    ASSERT_EQ(world().trcs.size(), 1u);
    const SnMngmt &t = world().trcs[0];
    EXPECT_EQ(t.hdr.elmId.elmntInst1, 2);
    EXPECT_EQ(t.t.trc.evnt, 1);
    EXPECT_EQ(t.t.trc.len, 6);
    EXPECT_EQ(t.t.trc.evntParm[0], 0x83);
    // the layer's trace: every link's
    snLnkLstPtr[2]->trc = 0;
    snInit.trc = 1;
    ASSERT_EQ(send(1), ROK);
    // Link 1 has no trace of its own, so this second record can come only from the layer's switch.
    ASSERT_EQ(world().trcs.size(), 2u);
    EXPECT_EQ(world().trcs[1].hdr.elmId.elmntInst1, 1);
    // Both are globals; clearing them keeps tracing out of whatever runs next.
    snInit.trc = 0;
    snLnkTrcSeen = 0;
}

TEST_F(SnSta, CheckpointGoldenBytesAndPost)
{
    // A primary that is not isolated is a state in which link set items go out.
    snCp.haState = SN_HA_PRIMARY;
    snCp.isolated = 0;
    rec.posts.clear();
    snSendCheckpoint(CHKPT_LNKSET, 8, 0x0102, 1, 0x00030405, 0x0A0B0C0D);
    ASSERT_EQ(rec.posts.size(), 1u);
    const auto &p = rec.posts[0];
    // The last four arguments travel as four bytes each, most significant first: 0x0102 becomes 0,
    // 0, 1, 2 and 0x00030405 becomes 0, 3, 4, 5.
    EXPECT_EQ(p.content, (std::vector<U8>{2, 8, 0, 1, 0, 0, 1, 2, 0, 0, 0, 1, 0, 3, 4, 5, 0x0A,
                                          0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(p.pst.event, EVTSNCHKPT);
    // The item goes to the same entity and instance on the mate processor.
    EXPECT_EQ(p.pst.dstProcId, PROCIDMATE);
    EXPECT_EQ(p.pst.srcProcId, 0);
    EXPECT_EQ(p.pst.dstEnt, ENTSN);
    EXPECT_EQ(p.pst.srcEnt, ENTSN);
    EXPECT_EQ(p.pst.dstInst, 1);
    EXPECT_EQ(p.pst.prior, 0);
    // The item sent is also kept in snLastChkPt, with the fifth argument as its affected DPC.
    EXPECT_EQ(snLastChkPt.itemType, CHKPT_LNKSET);
    EXPECT_EQ(snLastChkPt.affectedDpc, 0x00030405u);
}

// One row of the table: the HA state and isolation to set, the item to send, and whether a post is
// expected.
struct ChkCase {
    const char *name;
    U8 ha;
    Bool isolated;
    U8 item;
    bool sent;
};

class SnChk : public SnSta, public ::testing::WithParamInterface<ChkCase> {};

// A primary sends link items unless isolated. A backup holds back link items and the batch end but
// sends the resync request, continue and resync end; a started node sends the request but no route
// item. Standalone sends no request.
TEST_P(SnChk, WhenItemsAreSent)
{
    const ChkCase &c = GetParam();
    snCp.haState = c.ha;
    snCp.isolated = c.isolated;
    rec.posts.clear();
    snSendCheckpoint(c.item, 1, 0, 0, 0, 0);
    EXPECT_EQ(rec.posts.size(), c.sent ? 1u : 0u);
}

// The last argument names each case after its row; GoogleTest requires these names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnChk,
    ::testing::Values(ChkCase{"primaryLink", SN_HA_PRIMARY, 0, CHKPT_LNK, true},
                      ChkCase{"primaryIsolated", SN_HA_PRIMARY, 1, CHKPT_LNK, false},
                      ChkCase{"standaloneRequest", SN_HA_STANDALONE, 0, CHKPT_RESYNC_REQ, false},
                      ChkCase{"backupLink", SN_HA_BACKUP, 0, CHKPT_LNK, false},
                      ChkCase{"backupBatchEnd", SN_HA_BACKUP, 0, CHKPT_BATCH_END, false},
                      ChkCase{"backupRequest", SN_HA_BACKUP, 0, CHKPT_RESYNC_REQ, true},
                      ChkCase{"backupContinue", SN_HA_BACKUP, 0, CHKPT_CONTINUE, true},
                      ChkCase{"backupEnd", SN_HA_BACKUP, 0, CHKPT_RESYNC_END, true},
                      ChkCase{"startedRequest", SN_HA_STARTED, 0, CHKPT_RESYNC_REQ, true},
                      ChkCase{"startedRoute", SN_HA_STARTED, 0, CHKPT_RTE, false}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(SnSta, FailedPostIsPrinted)
{
    snCp.haState = SN_HA_PRIMARY;
    snCp.isolated = 0;
    // Set after the setup, so the failure hits the checkpoint post and not the configuration.
    rec.postResult = RFAILED;
    snSendCheckpoint(CHKPT_RTE, 1, 0x3003, 1, 0, 0x1001);
    EXPECT_TRUE(printed("Error - SPstTsk failed [1]"));
}

} // namespace
