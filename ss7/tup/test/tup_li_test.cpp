// The network and user SAPs against a stand-in MTP3: definitions and their codes, the SNT bind
// and unit-data requests in golden octets, the CIC both ways, the indications and statuses to
// the user, pause timers, the user's requests and their errors.
#include "tup_li_fixture.h"

#include "pcap_file.h"

#include <cstring>

namespace tuptest {
namespace {

TEST_F(LiTest, SapDefinitionsAndTheirCodes)
{
    EXPECT_EQ(defineNsap(2), TUP_CC_NOSAP); // maxNetSaps 2
    EXPECT_EQ(defineNsap(0), TUP_CC_OK);
    EXPECT_EQ(defineNsap(0), TUP_CC_SAPDEFINED);
    EXPECT_EQ(defineUsap(2), TUP_CC_SAPRANGE); // maxSaps 2
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_USAP, 2), TUP_CC_NOSAP);
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_USAP, 0), TUP_CC_NOSAP);
    EXPECT_EQ(defineUsap(0), TUP_CC_OK);
    EXPECT_EQ(defineUsap(0), TUP_CC_SAPDEFINED);
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_NSAP, 1), TUP_CC_SAPRANGE);
    Answer a;
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_NSAP, 0, 0, 0, {}, &a), TUP_CC_OK);
    TupNSapCfg c{};
    tupNSapDecode(a.data(), &c);
    EXPECT_EQ(c.mtpSpId, kMtpSap);
    EXPECT_EQ(c.ssf, 2);
    EXPECT_EQ(c.orgPointCode, kOpc);
    EXPECT_EQ(mgmt(TUP_OP_GET, TUP_EL_USAP, 0, 0, 0, {}, &a), TUP_CC_OK);
    TupUSapCfg u{};
    tupUSapDecode(a.data(), &u);
    EXPECT_EQ(u.userQTble[0].onset, 32); // rebuilt from the six levels
    EXPECT_EQ(u.userQTble[1].abatement, 16);
    EXPECT_EQ(u.userQTble[3].abatement, 80);
    EXPECT_EQ(mgmt(TUP_OP_STATS, TUP_EL_NSAP, 0), TUP_CC_OK);
    EXPECT_EQ(mgmt(TUP_OP_STATSRESET, TUP_EL_USAP, 1), TUP_CC_NOSAP);
}

TEST_F(LiTest, BindConfirmedOnlyWhenMtp3Confirms)
{
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    ASSERT_EQ(defineUsap(0), TUP_CC_OK);
    sdu(TUP_PRIM_BNDREQ, 0, 7);
    std::vector<MtpFrame> f = toMtp();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].event, 4);
    EXPECT_EQ(f[0].data, (Bytes{0x84, 0, U8(kMtpSap), 0, 0})); // SIO, MTP3's SAP, TUP's SAP
    EXPECT_TRUE(toUser().empty());
    mtpBndCfm(0);
    std::vector<TupSduFields> u = toUser();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].event, TUP_PRIM_BNDCFM);
    EXPECT_EQ(u[0].subType, 0);
    // a rebind is confirmed at once, without MTP3
    sdu(TUP_PRIM_BNDREQ, 0, 9);
    u = toUser();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].evntType, TUP_PRIM_BNDCFM);
    EXPECT_TRUE(toMtp().empty());
}

TEST_F(LiTest, UserRequestsAndTheirErrorIndications)
{
    ASSERT_EQ(defineNsap(0), TUP_CC_OK);
    ASSERT_EQ(defineUsap(0), TUP_CC_OK);
    std::vector<Answer> raw;
    auto error = [&](std::vector<TupSduFields> u) {
        EXPECT_EQ(u.size(), 1u);
        if (u.empty() || raw.empty())
            return TupErrInfo{};
        EXPECT_EQ(u[0].evntType, TUP_PRIM_STAIND);
        EXPECT_EQ(u[0].subType, TUP_ST_ERROR);
        TupErrInfo e{};
        tupErrDecode(raw.back().wire.data(), &e);
        return e;
    };
    // before the bind: the indications cannot reach an unbound user; nothing comes
    sdu(TUP_PRIM_CONREQ, 0, 0, 1);
    EXPECT_TRUE(toUser().empty());
    // an unknown SAP: the dispatcher's error 3 straight back
    sdu(TUP_PRIM_CONREQ, 1, 0, 1, 4);
    TupErrInfo e = error(toUser(&raw));
    EXPECT_EQ(e.errorCode, 3u);
    EXPECT_EQ(e.origIndType, TUP_PRIM_CONREQ);
    EXPECT_EQ(e.origEvntType, 4);
    sdu(TUP_PRIM_BNDREQ, 0, 7);
    mtpBndCfm(0);
    toUser();
    struct Case {
        U8 prim;
        U32 circId, spInstId;
        size_t len;
        U32 code;
        U8 unitEvent = 0;
    } cases[] = {
        {TUP_PRIM_CONREQ, 3, 0, TUP_MDU_WIRE_LEN, 5},    // no such circuit
        {TUP_PRIM_CONRSP, 99, 77, TUP_MDU_WIRE_LEN, 5},  // no call, no circuit
        {77, 0, 0, TUP_MDU_WIRE_LEN, 10, TUP_PRIM_CONREQ}, // unknown primitive in a request
        {TUP_PRIM_RELREQ, 3, 0, 100, 10},                 // shorter than its record
    };
    for (const Case &c : cases) {
        raw.clear();
        sdu(c.prim, 0, 7, c.circId, 0, c.spInstId, c.len, TUP_SDU_TAG, c.unitEvent);
        EXPECT_EQ(error(toUser(&raw)).errorCode, c.code) << int(c.prim);
    }
    // a connect response naming no call but a circuit goes to the circuit, which has no
    // incoming call to answer: refused
    ASSERT_EQ(defineCircuits(3, 3, 1, 3, 1), TUP_CC_OK);
    sdu(TUP_PRIM_CONRSP, 0, 7, 3, 0, 55);
    EXPECT_EQ(error(toUser(&raw)).errorCode, 9u);
    // an SDU that is no SDU
    sdu(TUP_PRIM_CONREQ, 0, 7, 3, 0, 0, TUP_MDU_WIRE_LEN, 0x12345678);
    EXPECT_EQ(alarms(tup::AL_IMPROPER_UNIT, "Improper data unit type received"), 1);
    EXPECT_TRUE(toUser().empty());
}

TEST_F(LiTest, CicPackedBothWays)
{
    struct Case {
        S16 sw;
        U16 cic;
        U8 sls, first;
    } cases[] = {{2, 0x5A3, 0xA3, 0x05}, {1, 0x5A3, 0x3, 0x5A}, {0, 0xFFF, 0xF, 0xFF}, {2, 0xFFF, 0xFF, 0x0F}};
    for (const Case &c : cases) {
        U8 sls = 0, first = 0;
        tup::tupPackCic(c.sw, c.cic, &sls, &first);
        EXPECT_EQ(sls, c.sls) << c.sw;
        EXPECT_EQ(first, c.first) << c.sw;
        EXPECT_EQ(tup::tupUnpackCic(c.sw, sls, first), c.cic) << c.sw;
    }
}

// The unit-data request as MTP3 gets it: MTP3's SAP, OPC, DPC, SIO, link selection, priority,
// then the first TUP octet and the message.
TEST_F(LiTest, UnitDataRequestInGoldenOctets)
{
    for (S16 sw : {S16(1), S16(2)}) {
        tup::tupReset();
        SetUp();
        ASSERT_EQ(defineNsap(0, sw, 2), TUP_CC_OK);
        ASSERT_EQ(defineUsap(0), TUP_CC_OK);
        sdu(TUP_PRIM_BNDREQ, 0, 7);
        toMtp();
        tup::TupPdu d{};
        d.id = tup::kPduTag;
        d.data.opc = kOpc;
        d.data.dpc = kDpc;
        d.data.cic = 0x5A3;
        d.data.pduLen = 1;
        d.data.pdu[0] = 0x27; // BLO
        tup::fsmEventRec(tup::LLS_EV_SEND, &d, tup::getNsap(0));
        EXPECT_EQ(d.ccode, 0);
        std::vector<MtpFrame> f = toMtp();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].event, 24);
        Bytes want = {0, U8(kMtpSap), 0, 0, 0x10, 0x01, 0, 0, 0x20, 0x02, 0x84};
        if (sw == 2)
            want.insert(want.end(), {0xA3, 1, 0x05, 0x27});
        else
            want.insert(want.end(), {0x03, 1, 0x5A, 0x27});
        EXPECT_EQ(f[0].data, want) << sw;
        // and the same message back from MTP3, with OPC and DPC as sent: the CIC read back
        mtpUDatInd(0, kDpc, kOpc, want[11], Bytes(want.begin() + 13, want.end()));
        EXPECT_EQ(alarms(3938, "Message received for unequipped CIC [1443]"), 1) << sw;
        clearAlarms();
    }
}

// What tshark makes of those requests once MTP3 frames them (SIO and routing label in front of
// what TUP gave it): service indicator 4, the point codes, the CIC's low bits as link selection
// and the rest of it with the heading as data; switch type 2 on a 24-bit label, whose link
// selection octet carries the CIC's low octet.
TEST_F(LiTest, UnitDataAsTsharkDecodesItsLabel)
{
    if (system("tshark -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no tshark";
    struct Case {
        S16 sw;
        const char *opts, *want;
    } cases[] = {
        {1, "", "0x04\t8194\t4097\t3\t5a27"},
        // (tshark shows the 4 bits of link selection; the octet's upper bits, CIC bits 4-7, are
        // in the golden octets above)
        {2, "-o 'mtp3.standard:Chinese ITU'", "0x04\t8194\t4097\t3\t0527"},
    };
    for (const Case &c : cases) {
        tup::tupReset();
        SetUp();
        ASSERT_EQ(defineNsap(0, c.sw, 2), TUP_CC_OK);
        ASSERT_EQ(defineUsap(0), TUP_CC_OK);
        sdu(TUP_PRIM_BNDREQ, 0, 7);
        toMtp();
        tup::TupPdu d{};
        d.id = tup::kPduTag;
        d.data.opc = kOpc;
        d.data.dpc = kDpc;
        d.data.cic = 0x5A3;
        d.data.pduLen = 1;
        d.data.pdu[0] = 0x27;
        tup::fsmEventRec(tup::LLS_EV_SEND, &d, tup::getNsap(0));
        std::vector<MtpFrame> f = toMtp();
        ASSERT_EQ(f.size(), 1u);
        const Bytes &r = f[0].data; // MTP3's SAP, OPC, DPC, SIO, link selection, priority, message
        ASSERT_GE(r.size(), 13u);
        std::string pcap = ::testing::TempDir() + "tup_label_" + std::to_string(c.sw) + ".pcap";
        ASSERT_TRUE(qzpcap::Write(pcap, qzpcap::kLinkMtp3,
                                  {qzpcap::Mtp3Frame(c.sw == 2, r[10], kOpc, kDpc, r[11], Bytes(r.begin() + 13, r.end()))}));
        std::string cmd = std::string("tshark -n -r ") + pcap + " " + c.opts +
                          " -T fields -e mtp3.service_indicator -e mtp3.dpc -e mtp3.opc -e mtp3.sls"
                          " -e data.data 2>/dev/null";
        std::string out;
        if (FILE *p = popen(cmd.c_str(), "r")) {
            char buf[512];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        EXPECT_EQ(out, std::string(c.want) + "\n") << c.sw;
    }
}

TEST_F(LiTest, DataIndicationsForCircuitsUnequippedOrBad)
{
    bindUser();
    ASSERT_EQ(defineCircuits(1, 0x11, 2, 1, 2), TUP_CC_OK);
    // CIC 0x12 on the circuit's key (local = the message's DPC): no alarm
    mtpUDatInd(0, kDpc, kOpc, 0x2, {0x01, 0x27});
    EXPECT_EQ(alarms(3938), 0);
    // another CIC, another point code: unequipped
    mtpUDatInd(0, kDpc, kOpc, 0x3, {0x01, 0x27});
    mtpUDatInd(0, 0x3003, kOpc, 0x2, {0x01, 0x27});
    EXPECT_EQ(alarms(3938, "Message received for unequipped CIC [19]"), 1);
    EXPECT_EQ(alarms(3938, "Message received for unequipped CIC [18]"), 1);
    // over 128 octets of TUP message: dropped with the CIC and the length, nothing copied
    Bytes longMsg(1 + 129, 0x55);
    longMsg[0] = 0x01;
    mtpUDatInd(0, kDpc, kOpc, 0x2, longMsg);
    EXPECT_EQ(alarms(tup::AL_LONG_PDU, "TUP message for CIC [18] of 129 octets dropped: at most 128"), 1);
    // for an unknown SAP, or too short for its label and CIC: dropped
    int before = ssfake::board().liveFrames;
    mtpUDatInd(1, kDpc, kOpc, 0x2, {0x01, 0x27});
    event(26, {0, 0, 0, 0});
    mtpUDatInd(0, kDpc, kOpc, 0x2, {});
    EXPECT_EQ(ssfake::board().liveFrames, before);
    // on a backup: refused
    tup::stHaMcState.haState = tup::HA_BACKUP;
    mtpUDatInd(0, kDpc, kOpc, 0x3, {0x01, 0x27});
    EXPECT_EQ(alarms(tup::AL_BACKUP_REJECT), 1);
}

TEST_F(LiTest, StatusesToTheirSubtypesAndAlarms)
{
    bindUser();
    struct Case {
        S16 status;
        int subType; // -1: nothing to the user
        const char *text;
        U8 ha;
    } cases[] = {
        {1, TUP_ST_PAUSE, "TUP: MTP3 Pause Received: DPC 0x3003  OPC 0x1001.\n", 0},
        {2, TUP_ST_RESUME, "TUP: MTP3 Resume Received: DPC 0x3003  OPC 0x1001.\n", 0},
        {3, TUP_ST_CONG, "TUP: MTP3 Congestion Received: PointCode 0x3003.\n", 0},
        {4, -1, nullptr, 0},
        {5, -1, nullptr, 0},
        {6, -1, nullptr, 0},
        {7, TUP_ST_CONGCEASED, "TUP: MTP3 Stop Congestion Received: PointCode 0x3003.\n", 0},
        {8, TUP_ST_PRIMARY, "TUP: MTP3 Primary Received: PointCode 0x3003.\n", tup::HA_PRIMARY},
        {9, TUP_ST_BACKUP, "TUP: MTP3 Backup Received: PointCode 0x3003.\n", tup::HA_BACKUP},
        {10, TUP_ST_STANDALONE, "TUP: MTP3 Standalone Received: PointCode 0x3003.\n", tup::HA_STANDALONE},
        {11, -1, nullptr, tup::HA_STANDALONE},
    };
    for (const Case &c : cases) {
        clearAlarms();
        mtpStaInd(0, 0x3003, c.status, 2);
        std::vector<Answer> raw;
        std::vector<TupSduFields> u = toUser(&raw);
        if (c.subType < 0) {
            EXPECT_TRUE(u.empty()) << c.status;
            continue;
        }
        ASSERT_EQ(u.size(), 1u) << c.status;
        EXPECT_EQ(u[0].event, TUP_PRIM_STAIND);
        EXPECT_EQ(u[0].subType, c.subType) << c.status;
        TupStaFields s{};
        tupStaDecode(raw[0].wire.data(), &s);
        EXPECT_EQ(s.pcPres, 1);
        EXPECT_EQ(s.pointCode, 0x3003u);
        if (c.status == 3 || c.status == 7) {
            EXPECT_EQ(s.mtpCongestionLvl, 2);
        }
        EXPECT_EQ(alarms(1, c.text), 1) << c.status;
        if (c.ha != 0) {
            EXPECT_EQ(tup::stHaMcState.haState, c.ha) << c.status;
        }
    }
}

TEST_F(LiTest, BackupStatusStartsARestoreWhenCheckpointingToAConnectedMate)
{
    bindUser();
    tup::chkptType = 1;
    tup::stHaMcState = {tup::HA_PRIMARY, 1};
    tup::traceFlags |= tup::kTrcProgress;
    mtpStaInd(0, 0x3003, 9);
    EXPECT_EQ(alarms(tup::AL_BACKUP_RESTORE, "Starting a Backup Restore"), 1);
    EXPECT_EQ(alarms(tup::AL_TRACE, " 0815"), 1);
    EXPECT_EQ(tup::stHaMcState.haState, tup::HA_BACKUP);
}

TEST_F(LiTest, PauseTimersPerPointCodePair)
{
    bindUser();
    auto entry = [](U32 i) { return tup::stMtpPauseTmrDB[i]; };
    mtpStaInd(0, 0x3003, 1, 0, 0x1001);
    EXPECT_EQ(entry(0).dpc, 0x3003u);
    EXPECT_EQ(entry(0).tmr.id, tup::kTmrRunning);
    U16 first = entry(0).tmr.tqExpire;
    tup::tupTimerNotify();
    mtpStaInd(0, 0x3003, 1, 0, 0x1001); // the same pair: its entry restarted
    EXPECT_EQ(entry(0).tmr.tqExpire, U16(first + 1));
    EXPECT_EQ(entry(1).dpc, 0u);
    mtpStaInd(0, 0x4004, 1, 0, 0x1001); // a new pair: the lowest free entry
    EXPECT_EQ(entry(1).dpc, 0x4004u);
    mtpStaInd(0, 0x4004, 2, 0, 0x1001); // resumed: stopped, still occupied
    EXPECT_EQ(entry(1).tmr.id, tup::kTmrStopped);
    EXPECT_EQ(entry(1).dpc, 0x4004u);
    toUser();
    for (int i = 0; i < 21; i++) // 2 s
        tup::tupTimerNotify();
    std::vector<TupSduFields> u = toUser();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].subType, TUP_ST_PAUSETMR);
    EXPECT_EQ(alarms(1, "MTP3 Pause Timer expired, Notify Host App. for pointcode 0x3003."), 1);
    EXPECT_EQ(entry(0).dpc, 0u); // freed
}

TEST_F(LiTest, PauseWithoutTimerValueIndicatesOnly)
{
    tup::tupReset();
    TupTest::SetUp();
    ssfake::board().mailboxes["MAILBOX_21"] = 0x777;
    TupGenParms g = defaultGen();
    g.mtpPauseTmr = {0, 0};
    configure(g);
    bindUser();
    mtpStaInd(0, 0x3003, 1);
    EXPECT_EQ(tup::stMtpPauseTmrDB[0].dpc, 0u);
    std::vector<TupSduFields> u = toUser();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].subType, TUP_ST_PAUSE);
}

TEST_F(LiTest, NetworkSapTraceToTheHost)
{
    bindUser();
    EXPECT_EQ(mgmt(TUP_OP_TRACE, TUP_EL_NSAP, 1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1}, nullptr, 8), TUP_CC_SAPRANGE);
    EXPECT_EQ(mgmt(TUP_OP_TRACE, TUP_EL_NSAP, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1}, nullptr, 8), TUP_CC_OK);
    ASSERT_EQ(defineCircuits(1, 0x11, 1, 1, 1), TUP_CC_OK);
    mtpUDatInd(0, kDpc, kOpc, 0x1, {0x01, 0x27});
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 3u); // the BLO traced, the BLA it is answered with traced, the user told
    EXPECT_EQ(a[0].dstDemux, 47u);
    ASSERT_EQ(a[0].wire.size(), static_cast<size_t>(TUP_MDU_WIRE_LEN));
    EXPECT_EQ(a[0].wire[0], 12); // incoming
    const U8 *d = a[0].data();
    EXPECT_EQ(Bytes(d + TUP_TRC_EVNT, d + TUP_TRC_EVNT + 2), (Bytes{0, 12}));
    EXPECT_EQ(Bytes(d + TUP_TRC_DPC, d + TUP_TRC_DPC + 4), (Bytes{0, 0, 0x20, 0x02})); // its OPC
    EXPECT_EQ(Bytes(d + TUP_TRC_LENGTH, d + TUP_TRC_LENGTH + 2), (Bytes{0, 3}));
    EXPECT_EQ(Bytes(d + TUP_TRC_PARM, d + TUP_TRC_PARM + 3), (Bytes{0x00, 0x11, 0x27}));
}

} // namespace
} // namespace tuptest
