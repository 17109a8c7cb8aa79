// callsetup and callmgr end to end: two boards under qemu-ppc with the variant databases and the
// isup module; board 1 configured by callsetup from a file with every keyword, then read back,
// controlled and queried through callmgr; board 2 given a circuit its layer refuses; and a
// topology whose callsetup step fails does not start.
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "mgmt/callmgr.h"
#include "topology.h"

namespace {

using e2e::Exists;
using e2e::Has;

// Every keyword of the file once, with values other than the defaults where the layer keeps them.
const char kFull[] =
    "PC_FORMAT DEFAULT\n"
    "OPC 0.16.1\nMAX_SAPS 2\nMAX_NSAPS 2\nMAX_CIRCUITS 40\nMAX_GROUPS 8\nMAX_CALLREFS 64\n"
    "QZMON_TIMEOUT 3000\nTIMER_RES 5\nUPPER_LIMIT 4\nLOWER_LIMIT 1\n"
    "IG_PASS_ALNG NO\nEXT_ELMTS NO\nRAW_MSGS NO\nITU_UCICS YES\nONE_GRPMSG NO\nRMTUSRUNAVL NO\n"
    "GRPRESETEVENT NO\nDSBLRMTUSRUNAVL NO\nRESTARTT7 NO\nDISABLEACL NO\nSLSFROMCICS YES\n"
    "TRACE_EVENT NO\nTRACE_DATA NO\nTRACE_WARNING NO\nTRACE_ERROR YES\nTRACE_ELEMENT NO\n"
    "TRACE_TOKEN NO\n"
    "T18_TIMER 13\nT19_TIMER 61\nT20_TIMER 14\nT21_TIMER 62\nT22_TIMER 15\nT23_TIMER 63\n"
    "T28_TIMER 11\nTGRES_TIMER 6\nCLLINAME EXCH-ONE\n"
    "QCONGONSET1 610\nQCONGABATE1 410\nQCONGONSET2 910\nQCONGABATE2 710\nQCONGONSET3 1210\n"
    "QCONGABATE3 1010\nMCONGONSET1 21\nMCONGABATE1 26\nMCONGONSET2 11\nMCONGABATE2 16\n"
    "MCONGONSET3 6\nMCONGABATE3 9\n"
    "T1_TIMER 16\nT2_TIMER 0\nT5_TIMER 301\nT6_TIMER 31\nT7_TIMER 26\nT8_TIMER 13\nT9_TIMER 181\n"
    "T16_TIMER 16\nT17_TIMER 301\nT31_TIMER 0\nT33_TIMER 16\nTEX_TIMER 0\nT27_TIMER 241\n"
    "T34_TIMER 16\nTCCR_TIMER 241\nTCRM_TIMER 5\nTCRA_TIMER 11\n"
    "T4_TIMER 0\nT12_TIMER 16\nT13_TIMER 301\nT14_TIMER 16\nT15_TIMER 301\nT37_TIMER 31\n"
    "TPAUSE_TIMER 3\nTVAL_TIMER 31\nTRUNK 1234\n"
    "USER_SAP 0\nSWITCH_TYPE ITU97\nDATABASE ITU97\nMASK 0101\nMAX_USER2USER 64\nEND\n"
    "NSAP 0\nSWITCH_TYPE ITU97\nDATABASE ITU97\nSSF NATIONAL\nMTP_SAP 0\nMTP_INSTANCE 1\n"
    "NUMRESIND 16\nEND\n"
    "CIRCUIT 1\nDPC 0.32.2\nALT_OPC 0.16.1\nCIC 101\nNUM_CIRCUITS 4\nSWITCH_TYPE ITU97\n"
    "CIRCUIT_TYPE BOTHWAY\nCONTROL_TYPE ODD_EVEN\nBEARER_PROFILE VOICE\nCONT_CHECK NO\n"
    "NON_SS7 NO\nSSF NATIONAL\nGROUP_CHARS 3\nEND\n"
    "ROUTE 2002\nLOAD_SHARE YES\nDPC 0.32.2 1\nEND\n";

// Two circuits allowed, three configured: the third refused.
const char kRefused[] =
    "OPC 0x2002\nMAX_CIRCUITS 2\n"
    "USER_SAP 0\nSWITCH_TYPE ANSI95\nDATABASE ANSI95\nEND\n"
    "NSAP 0\nSWITCH_TYPE ANSI95\nDATABASE ANSI95\nEND\n"
    "CIRCUIT 1\nDPC 0x1001\nNUM_CIRCUITS 3\nEND\n";

// Compares the first want.size() entries of t, which must hold at least that many. The values
// stand in the layer's order, not the file's. A 0 means the timer is off: T2_TIMER 0 must read
// back as val 0 with enb 0, while T1_TIMER 16 needs val 16 with enb 1.
void ExpectTimers(const SiTmrCfg *t, const std::vector<U16> &want)
{
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(t[i].val, want[i]) << "timer " << i;
        EXPECT_EQ(t[i].enb, want[i] != 0 ? 1 : 0) << "timer " << i;
    }
}

// Runs in a fixed order, as each stage rests on the one before: board 1 is configured by the tool,
// then read back and controlled through the API until that is closed; board 2 follows with its
// refused circuit, and last a board number that does not exist.
TEST(CallsetupE2e, EveryKeywordAppliedReadBackControlledAndQueried)
{
    if (!Exists(CALLSETUP_ISUP_MODULE))
        GTEST_SKIP() << "board build not present";
    // Declared before the launcher, so it is destroyed after it and the run directory outlasts the
    // launcher.
    e2e::TempDir tmp("callsetupe2e");
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before a tool reads it.
    std::ofstream(tmp.at("full.cfg")) << kFull;
    std::ofstream(tmp.at("refused.cfg")) << kRefused;
    // The order of the board lines gives the numbers used below: a is board 1, b is board 2.
    std::ofstream(tmp.at("two.topo"))
        << "board a\nboard b\n"
        << "load a ss7/isup/dbload/isupdb --name isupdb --cmdline ITU97,ANSI95\n"
        << "load a ss7/isup/isup --name isup --options 0x200\n"
        << "load b ss7/isup/dbload/isupdb --name isupdb --cmdline ITU97,ANSI95\n"
        << "load b ss7/isup/isup --name isup --options 0x200\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(tmp.at("two.topo"), &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(tmp.at("run")), &err)) << err;

    qzlaunch::StepResult r = l.RunTool({CALLSETUP_TOOL, "-b", "1", "-f", tmp.at("full.cfg")});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, " ISUP General configuration successful\n")) << r.out;
    EXPECT_TRUE(Has(r.out, " ISUP USAP configuration successful\n")) << r.out;
    EXPECT_TRUE(Has(r.out, " ISUP NSAP configuration successful\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "Error")) << r.out;

    // read back through callmgr: what the layer keeps of each element is the file's
    ASSERT_EQ(isupInitMgmtAPI(1, 52), 0u);
    SiGenCfg g;
    ASSERT_EQ(isupGetGenCfg(1, &g), 0u);
    // A dotted code packs one byte per part: 0.16.1 is 16 * 256 + 1 = 0x1001, and the circuits'
    // DPC 0.32.2 is 0x2002.
    EXPECT_EQ(g.opc, 0x1001u);
    EXPECT_EQ(g.nmbSaps, 2u);
    EXPECT_EQ(g.nmbNSaps, 2u);
    EXPECT_EQ(g.nmbCir, 40u);
    EXPECT_EQ(g.nmbCirGrp, 8u);
    EXPECT_EQ(g.nmbCalRef, 64u);
    // No line of kFull sets the number of routes, yet 16 is expected here.
    EXPECT_EQ(g.nmbRouts, 16u);
    EXPECT_EQ(g.qzmonTimeout, 3000u);
    EXPECT_EQ(g.timeRes, 5);
    EXPECT_EQ(g.poolTrUpper, 4);
    EXPECT_EQ(g.poolTrLower, 1);
    EXPECT_EQ(g.ituUCICs, 1u);
    EXPECT_EQ(g.slsFromCICs, 1u);
    // Onset and abate values alternate, level by level, as in the file. The q onsets lie above
    // their abates (610 and 410), the m onsets below (21 and 26).
    const U16 q[6] = {610, 410, 910, 710, 1210, 1010}, m[6] = {21, 26, 11, 16, 6, 9};
    EXPECT_EQ(memcmp(g.qCong, q, sizeof q), 0);
    EXPECT_EQ(memcmp(g.mCong, m, sizeof m), 0);
    // The name is taken by its length field, so no terminating zero is needed.
    EXPECT_EQ(std::string((const char *)g.clli.strg, g.clli.length), "EXCH-ONE");
    // The entries are T18 to T23, T28, one that no timer line of this group sets (5), and TGRES.
    ExpectTimers(g.cirGrTmr, {13, 61, 14, 62, 15, 63, 11, 5, 6});

    SiSAPCfg u;
    ASSERT_EQ(isupGetUSapCfg(1, &u, 0), 0u);
    // ITU97 reads back as 8, here and for the NSAP below.
    EXPECT_EQ(u.swtch, 8);
    EXPECT_EQ(u.wcRout, 1u);
    EXPECT_EQ(u.maxLenU2U, 64u);
    EXPECT_EQ(u.allCallMod, 1u);
    // t1 t2 t5 t6 t7 t8 t9 t16 t17 t31 t33 tCCR t27 t34 tEx tCRM tCRA
    ExpectTimers(u.tmr, {16, 0, 301, 31, 26, 13, 181, 16, 301, 0, 16, 241, 241, 16, 0, 5, 11});

    SiNSAPCfg n;
    ASSERT_EQ(isupGetNSapCfg(1, &n, 0), 0u);
    EXPECT_EQ(n.swtch, 8);
    EXPECT_EQ(n.spId, 0);
    EXPECT_EQ(n.ssf, 2u);
    // The file names the MTP SAP and instance but no entity, so 21 does not come from it.
    EXPECT_EQ(n.dstEnt, 21u);
    EXPECT_EQ(n.dstInst, 1u);
    EXPECT_EQ(n.numResInd, 16u);

    // The single CIRCUIT block with NUM_CIRCUITS 4 becomes four circuits. Their ids run from 1 and
    // their CICs from 101, so circuit 3 has CIC 103; the other values are the same for all four.
    for (uint32_t id = 1; id <= 4; id++) {
        SCOPED_TRACE(id);
        SiCirCfg c;
        ASSERT_EQ(isupGetCircCfg(1, &c, id), 0u);
        EXPECT_EQ(c.cirId, id);
        EXPECT_EQ(c.cic, 100 + id);
        EXPECT_EQ(c.dpc, 0x2002u);
        EXPECT_EQ(c.altOpc, 0x1001u);
        EXPECT_EQ(c.cirType, 2u);
        EXPECT_EQ(c.typeCntrl, 2u);
        EXPECT_EQ(c.ssf, 2u);
        EXPECT_EQ(c.groupChars, 3u);
        EXPECT_EQ(c.contReq, 0u);
        // t4 t12 t13 t14 t15 t37 tPause tVal
        ExpectTimers(c.cirTmr, {0, 16, 301, 16, 301, 31, 3, 31});
    }
    SiCirCfg none;
    // MAX_CIRCUITS 40 leaves room for circuit 5, but the block ended at 4, so the query is
    // refused.
    EXPECT_EQ(isupGetCircCfg(1, &none, 5), ISUP_MGMT_REFUSED);
    SiRoutCfg rt;
    EXPECT_EQ(isupGetRouteCfg(1, &rt), 0u);

    // statistics read (and zeroed), circuit status; control answered (refused while the layer
    // has no role: no MTP3 on this board)
    SiNSapStats ns;
    EXPECT_EQ(isupNSapStats(1, 0, &ns), 0u);
    EXPECT_EQ(isupNSapStatsEx(1, 0, &ns, 0), 0u);
    SiCirStats cs;
    EXPECT_EQ(isupCircuitStats(1, 1, &cs), 0u);
    EXPECT_EQ(isupCircuitStatsEx(1, 2, &cs, 0), 0u);
    // No call has been placed, so every counter of circuit 2 must be zero.
    for (U32 v : cs.cnt)
        EXPECT_EQ(v, 0u);
    SiCirStatus st;
    // The fill makes the zero expected in transState proof that the call wrote it, not a leftover
    // of the stack.
    memset(&st, 0xEE, sizeof st);
    EXPECT_EQ(isupCircuitStatus(1, 3, &st), 0u);
    EXPECT_EQ(st.transState, 0u);
    EXPECT_EQ(st.callState, 12u);
    // Circuit 77 was never configured.
    EXPECT_EQ(isupCircuitStatus(1, 77, &st), ISUP_MGMT_REFUSED);
    EXPECT_EQ(isupBlockCircuit(1, 1), ISUP_MGMT_REFUSED);
    EXPECT_EQ(isupStatusControl(1, 1), ISUP_MGMT_REFUSED);
    EXPECT_EQ(isupTermMgmtAPI(1), 0u);
    // With the API closed for board 1, the call must fail as not open, a different code from the
    // refusals above that the layer gives.
    EXPECT_EQ(isupGenCfg(1, &g), ISUP_MGMT_NOT_OPEN);

    // board 2: the third circuit is one too many
    r = l.RunTool({CALLSETUP_TOOL, "-b", "2", "-f", tmp.at("refused.cfg")});
    // Error 4104 belongs to the circuit step; the failed start of the API below gives 4101.
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "ISUP Circuit Config: Error 4104\n")) << r.out;
    ASSERT_EQ(isupInitMgmtAPI(2, 52), 0u);
    SiCirCfg c2;
    // The refusal undoes nothing: circuit 2 of the same block stays configured, and only the third
    // is absent.
    EXPECT_EQ(isupGetCircCfg(2, &c2, 2), 0u);
    EXPECT_EQ(isupGetCircCfg(2, &c2, 3), ISUP_MGMT_REFUSED);
    EXPECT_EQ(isupTermMgmtAPI(2), 0u);
    // no board 3
    r = l.RunTool({CALLSETUP_TOOL, "-b", "3", "-f", tmp.at("refused.cfg")});
    // Only two boards run, so the tool fails while opening the API, and its message names the
    // directory it searched.
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.out, "Error 4101 initializing API\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "no board 3 in " + l.DevicesDir())) << r.out;
    l.Stop();
}

// Start must return false when a run step exits with an error, and err must carry both the place
// in the topology and the tool's own message.
TEST(CallsetupE2e, AFailingStepFailsTheLaunchersStart)
{
    // The topology loads no isup module; its presence only shows that the board build exists.
    if (!Exists(CALLSETUP_ISUP_MODULE))
        GTEST_SKIP() << "board build not present";
    e2e::TempDir tmp("callsetupfail");
    // CALLSETUP_TOOL must be a string literal, as it is joined to its neighbours by the compiler.
    // missing.cfg is never written, which is what makes the step fail. The run line is the second
    // of the file, hence "one.topo:2:" in the expected error.
    std::ofstream(tmp.at("one.topo")) << "board a\nrun " CALLSETUP_TOOL " -b 1 -f "
                                      << tmp.at("missing.cfg") << "\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(tmp.at("one.topo"), &t, &err)) << err;
    qzlaunch::Launcher l;
    // Not an ASSERT, so the text of err is still checked and printed if Start succeeds.
    EXPECT_FALSE(l.Start(t, qzlaunch::QuietOptions(tmp.at("run")), &err));
    EXPECT_TRUE(Has(err, "one.topo:2: " CALLSETUP_TOOL " failed (exit 1)")) << err;
    EXPECT_TRUE(Has(err, "Open failed on file <" + tmp.at("missing.cfg") + ">")) << err;
}

} // namespace
