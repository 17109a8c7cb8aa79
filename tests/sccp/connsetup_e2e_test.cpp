// connsetup and connmgr end to end: one board under qemu-ppc with the mtp and sccp modules,
// configured by connsetup from a file with every section kind; each element read back from the
// layer (elmntInst3 1) holds the file's values; a second run's route the layer refuses (no room
// for another adjacent point code) ends the run with the layer's result and exit status 2.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "built_options.h"
#include "e2e_harness.h"
#include "launcher.h"
#include "mgmt/connmgr.h"
#include "sp_img.h"
#include "topology.h"

namespace {

using e2e::Exists;
using e2e::Has;

const char kFull[] =
    "MAX_USERS 2\nMAX_NSAPS 2\nMAX_ADDRS 4\nMAX_ROUTES 4\nMAX_ADJDPC 1\nALARM_LEVEL 2\n"
    "CONN_TIMER 25\nSST_TIMER 3\nEND\n"
    "USER_SAP 0\nSWITCH_TYPE ITU92\nMAX_HOPS 9\nCONG_THRESH_1 150\nADDR_MASK 12\n"
    "ALT_OPC 0x10\nCONC_PC 0x30\nEND\nEND\n"
    "ROUTE 0x20\nSWITCH_TYPE ITU\nADJACENT TRUE\nSSF NATIONAL\nALT_OPC 0x10\n"
    "SSN 8\nSSN_ACC TRUE\nEND\nEND\n"
    "ADDRESS 1234\nREPLACE_GLT TRUE\nSWITCH_TYPE ITU\nROUTING_IND PC_SSN\nDPC 0x20\nSSN 8\n"
    "GT_FORMAT 4\nGL_TITLE 1234\nNAT_ADDR 4\nEND\n"
    "NSAP 0\nDPC 0x10\nSWITCH_TYPE ITU\nDPC_LEN 14\nMSG_LEN 272\nSSF NATIONAL\nEND\n";

// A second adjacent route: MAX_ADJDPC 1 has no room for it.
const char kRefused[] =
    "MAX_USERS 2\nMAX_NSAPS 2\nMAX_ROUTES 4\nEND\n"
    "ROUTE 0x40\nSWITCH_TYPE ITU\nADJACENT TRUE\nALT_OPC 0x10\nEND\n";

// The octets of an element the layer gives back as it was configured.
struct Span {
    uint32_t from, to;
};

void ExpectSpans(const uint8_t *got, const uint8_t *want, const std::vector<Span> &spans,
                 const char *what)
{
    for (const Span &s : spans)
        for (uint32_t o = s.from; o < s.to; o++)
            EXPECT_EQ(got[o], want[o]) << what << " octet " << o;
}

TEST(ConnsetupE2e, EverySectionKindAppliedAndReadBack)
{
    if (!Exists(CONNSETUP_SCCP_MODULE))
        GTEST_SKIP() << "board build not present";
    e2e::TempDir tmp("connsetupe2e");
    std::ofstream(tmp.at("full.cfg")) << kFull;
    std::ofstream(tmp.at("refused.cfg")) << kRefused;
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(CONNSETUP_TOPOLOGY, &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(tmp.at("run")), &err)) << err;

    qzlaunch::StepResult r = l.RunTool({CONNSETUP_TOOL, "-b", "1", "-f", tmp.at("full.cfg")});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "Warning")) << r.out;
    EXPECT_FALSE(Has(r.out, "Error")) << r.out;

    // the records as the file makes them, and the layer's copies
    ASSERT_EQ(SccpMgmtInit(1, 31, 0), 0u);
    uint8_t want[SP_MNGMT_LEN], got[SP_MNGMT_LEN];
    SccpGenCfg g;
    SccpInitGenCfg(&g);
    g.maxSaps = 2, g.maxNSaps = 2, g.maxAddrs = 4, g.maxRtes = 4, g.maxAdjDpc = 1;
    g.alarmLevel = 2, g.connTimer = {1, 25}, g.sstTimer = {1, 3}, g.smEntity = 30;
    connmgr::GenImage(g, want);
    memcpy(got, want, sizeof got);
    ASSERT_EQ(connmgr::ReadBack(1, got), 0u);
    ExpectSpans(got, want, {{20, 38}, {40, 56}, {57, 80}, {84, 88}, {104, 164}, {164, 166}, {168, 180}}, "gen");

    SccpUSapCfg u;
    SccpInitUSapCfg(&u, 4);
    u.hopCnt = 9, u.qThresh1 = 150, u.useMsk = 1, u.addrMsk[0] = {1, {0x21}};
    u.numAltPc = 1, u.altPc[0].opc = 0x10, u.altPc[0].numConPc = 1, u.altPc[0].conPcList[0] = 0x30;
    connmgr::USapImage(u, 0, want);
    memcpy(got, want, sizeof got);
    ASSERT_EQ(connmgr::ReadBack(1, got), 0u);
    ExpectSpans(got, want, {{20, 22}, {28, 516}}, "usap");

    SccpRouteCfg rt;
    SccpInitRteCfg(&rt, 0x20);
    rt.swType = 1, rt.ssf = 2, rt.numAltOpc = 1, rt.altOpc[0] = {0x10, 0x09};
    rt.numSsns = 1, rt.ssnList[0].swType = 1, rt.ssnList[0].ssn = 8, rt.ssnList[0].status = 0x01;
    connmgr::RouteImage(rt, want);
    memcpy(got, want, sizeof got);
    ASSERT_EQ(connmgr::ReadBack(1, got), 0u);
    ExpectSpans(got, want, {{20, 30}, {32, 37}, {96, 101}, {106, 112}}, "route");

    const uint8_t gti[2] = {0x21, 0x43};
    SccpAddrMapCfg a;
    SccpInitAddrCfg(&a, gti, 2);
    a.replGt = 1, a.addr.swType = 1, a.addr.pcInd = 1, a.addr.pc = 0x20, a.addr.ssnInd = 1;
    a.addr.ssn = 8, a.addr.format = 4, a.addr.natAddr = 4, a.addr.numPlan = 1, a.addr.encSch = 2;
    a.addr.digits = {2, {0x21, 0x43}};
    connmgr::AddrImage(a, want);
    memcpy(got, want, sizeof got);
    ASSERT_EQ(connmgr::ReadBack(1, got), 0u);
    ExpectSpans(got, want, {{56, 57}, {60, 120}}, "address");

    SccpNSapCfg n;
    SccpInitNSapCfg(&n, 0, 0x10, 1);
    connmgr::NSapImage(n, 0, 1, want);
    memcpy(got, want, sizeof got);
    ASSERT_EQ(connmgr::ReadBack(1, got), 0u);
    ExpectSpans(got, want, {{20, 32}, {180, 192}}, "nsap");
    SccpMgmtTerm(1);

    r = l.RunTool({CONNSETUP_TOOL, "-b", "1", "-f", tmp.at("refused.cfg")});
    EXPECT_EQ(r.exit, 2) << r.out;
    EXPECT_TRUE(Has(r.out, "Error, SCCP_PARAM [0x100e] returned by SccpSetRteCfg().\n")) << r.out;
}

} // namespace
