// callsetup over a recording callmgr: the records each file sends, the messages with FILE:LINE,
// and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "callmgr_double.h"
#include "cs_run.h"
#include "setup_tool_fixture.h"

namespace {

using cmdouble::R;
using setuptool::Has;
using setuptool::Result;

// Each test writes a configuration text, runs CallsetupMain on it in process and then checks the
// exit status, the captured output and the calls the callmgr double recorded. The recorder and the
// point code format are globals, so SetUp puts both back before a test, and a test that runs the
// tool several times resets the recorder between runs. A test can script a refusal through
// R().result, which has to be set after the reset, because the reset clears it.
class Callsetup : public setuptool::Fixture {
protected:
    void SetUp() override
    {
        cmdouble::Reset();
        MakeFile("callsetup");
        cfgPcFormat = CFG_PC_888;
    }

    // The optional args are handed to the fixture's runner; without them the run uses board 2, as
    // WholeFileInOrder checks.
    Result Run(const std::string &file, std::vector<std::string> args = {})
    {
        return RunTool("callsetup", [](int argc, char **argv, FILE *out, FILE *err) {
            return CallsetupMain(argc, argv, CallsetupIo{out, err, nullptr});
        }, file, std::move(args));
    }
};

const char kBase[] = "OPC 0x1001\nMAX_SAPS 2\n";

// One file with every kind of section, checked first for the order of the requests and then for
// the contents of each record.
TEST_F(Callsetup, WholeFileInOrder)
{
    Result r = Run("PC_FORMAT DEFAULT\n"
                   "OPC 0.16.1\nMAX_CIRCUITS 64\nTIMER_RES 5\nCLLINAME exchange1\n"
                   "USER_SAP 0\nSWITCH_TYPE ITU97\nDATABASE ITU97\nMASK 0101\nEND\n"
                   "NSAP 0\nSWITCH_TYPE ITU97\nDATABASE ITU97\nSSF NATIONAL\nMTP_SAP 1\nEND\n"
                   "CIRCUIT 1\nDPC 0.32.2\nCIC 1\nNUM_CIRCUITS 3\nCIRCUIT_TYPE BOTHWAY\nEND\n"
                   "CIRCUIT 4\nDPC 0.32.2\nCIC 4\nSSF INTERNATIONAL\nEND\n"
                   "ROUTE 2002\nDPC 0.32.2 1\nLOAD_SHARE YES\nEND\n");
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "callsetup: ISUP configuration application version 8.1 "));
    EXPECT_TRUE(Has(r.out, "--- Reading file " + path + "\n"));
    EXPECT_TRUE(Has(r.out, " ISUP General configuration successful\n ISUP USAP configuration "
                           "successful\n ISUP NSAP configuration successful\n"));
    std::vector<std::string> order;
    // The first circuit section asks for three circuits and the second for one, hence four cir
    // calls in a row.
    for (const cmdouble::Call &c : R().calls)
        order.push_back(c.what);
    EXPECT_EQ(order, (std::vector<std::string>{"init", "gen", "usap", "nsap", "cir", "cir", "cir",
                                               "cir", "route", "term"}));
    EXPECT_EQ(R().calls[0].board, 2u);
    EXPECT_EQ(R().calls[0].number, 51u);
    const SiGenCfg &g = R().Of("gen")[0]->gen;
    // 0.16.1 in the 8-8-8 format is 16 * 256 + 1, or 0x1001; in the same way 0.32.2 is 0x2002.
    EXPECT_EQ(g.opc, 0x1001u);
    EXPECT_EQ(g.nmbCir, 64u);
    EXPECT_EQ(g.timeRes, 5);
    EXPECT_EQ(g.clli.length, 9u);
    // The name was written in lower case and is expected in capitals. It is compared by length,
    // without relying on a terminator.
    EXPECT_EQ(std::string((const char *)g.clli.strg, 9), "EXCHANGE1");
    const SiSAPCfg &u = R().Of("usap")[0]->usap;
    EXPECT_EQ(u.swtch, 8);
    EXPECT_STREQ(u.database, "ITU97");
    EXPECT_EQ(u.wcRout, 1u);
    // The mask is compared as four characters, so that nothing is assumed about what follows them.
    EXPECT_EQ(std::string(u.wcMask, 4), "0101");
    const SiNSAPCfg &n = R().Of("nsap")[0]->nsap;
    // NATIONAL becomes 2 here, while the INTERNATIONAL of the second circuit section becomes 0.
    EXPECT_EQ(n.ssf, 2u);
    EXPECT_EQ(n.spId, 1);
    EXPECT_EQ(n.dstInst, 33u);
    auto cirs = R().Of("cir");
    // The first three records come from one section: id and CIC rise together, and the other
    // fields repeat.
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(cirs[i]->cir.cirId, 1 + i);
        EXPECT_EQ(cirs[i]->cir.cic, 1 + i);
        EXPECT_EQ(cirs[i]->cir.dpc, 0x2002u);
        EXPECT_EQ(cirs[i]->cir.swtch, 8); // the network SAP's
        EXPECT_EQ(cirs[i]->cir.cirType, 2u);
        EXPECT_EQ(cirs[i]->cir.cirTmr[2].val, 300u);
        EXPECT_EQ(cirs[i]->cir.ssf, 255u); // none: the network SAP's
    }
    EXPECT_EQ(cirs[3]->cir.cic, 4u);
    EXPECT_EQ(cirs[3]->cir.ssf, 0u); // its own: international
    const SiRoutCfg &rt = R().Of("route")[0]->route;
    EXPECT_EQ(rt.nmbDpc, 1);
    // The DPC line of the route carries two values, the point code and the priority.
    EXPECT_EQ(rt.dst[0].dpc, 0x2002u);
    EXPECT_EQ(rt.dst[0].priority, 1u);
    EXPECT_EQ(rt.loadShar, 1u);
    EXPECT_EQ(std::string((const char *)rt.addr.strg, rt.addr.length), "2002");
}

// Timer keywords are searched from the start: a T1 in the second section sets the first's too.
TEST_F(Callsetup, TimersFromTheStartAndCarriedSwitchType)
{
    // Only the second section has timer lines, yet the first is expected to show the same timers;
    // only the first names a switch type, and the second takes it over.
    Result r = Run(std::string(kBase) + "USER_SAP 0\nSWITCH_TYPE ITU97\nEND\n"
                                        "USER_SAP 1\nT1_TIMER 0x10025\nT2_TIMER 0\nEND\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    auto u = R().Of("usap");
    ASSERT_EQ(u.size(), 2u);
    for (const cmdouble::Call *c : u) {
        EXPECT_EQ(c->usap.swtch, 8); // the second carries ITU97
        // Only the low 16 bits of the value remain: 0x10025 becomes 0x25.
        EXPECT_EQ(c->usap.tmr[0].val, 0x25u);
        EXPECT_EQ(c->usap.tmr[0].enb, 1u);
        // A timer value of 0 turns the timer off.
        EXPECT_EQ(c->usap.tmr[1].enb, 0u);
    }
    EXPECT_EQ(u[1]->number, 1u);
}

TEST_F(Callsetup, CircuitsRiseFromTheSectionsIdAndCic)
{
    // The section starts at circuit 10 and CIC 100, so the three records must run 10 to 12 and 100
    // to 102.
    Result r = Run(std::string(kBase) + "CIRCUIT 10\nDPC 0x2002\nCIC 100\nNUM_CIRCUITS 3\nEND\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    auto c = R().Of("cir");
    ASSERT_EQ(c.size(), 3u);
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(c[i]->cir.cirId, 10 + i);
        EXPECT_EQ(c[i]->cir.cic, 100 + i);
        // With a network SAP in the file, as in WholeFileInOrder, this would be that SAP's switch
        // type.
        EXPECT_EQ(c[i]->cir.swtch, 0); // no network SAP
    }
}

// A route holds ten destinations; the eleventh is dropped with a warning, and the route is still
// sent with exit 0.
TEST_F(Callsetup, ElevenDestinationsWarnOnce)
{
    std::string f = std::string(kBase) + "ROUTE 77\n";
    for (int i = 1; i <= 11; i++)
        f += "DPC 0.0." + std::to_string(i) + "\n";
    Result r = Run(f + "END\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    auto rt = R().Of("route");
    ASSERT_EQ(rt.size(), 1u);
    EXPECT_EQ(rt[0]->route.nmbDpc, 10);
    EXPECT_EQ(rt[0]->route.dst[9].dpc, 10u);
    // First and last occurrence being the same rules out a second warning; the check after it
    // proves that there is one.
    EXPECT_EQ(r.out.find("Warning: Destination point code"),
              r.out.rfind("Warning: Destination point code"));
    EXPECT_TRUE(Has(r.out, At(14) + "Warning: Destination point code 0.0.11 exceeds maximum [10]\n"));
}

TEST_F(Callsetup, TraceFlagsInOrder)
{
    // The order shows in the result: with the FALSE line ahead of TRACE_EVENT, the event bit would
    // survive and give 0x1201.
    Result r = Run(std::string(kBase) + "TRACE_EVENT TRUE\nTRACE_DATA FALSE\nTRACE_TOKEN YES\n");
    EXPECT_EQ(r.exit, 0);
    // default 0x200; event sets 0x1; data false clears 0x1FF; token sets 0x1000
    EXPECT_EQ(R().Of("gen")[0]->gen.traceFlags, 0x1200u);
}

TEST_F(Callsetup, GeneralKeywords)
{
    Result r = Run("OPC 0x1001\nMAX_NSAPS 300\nUPPER_LIMIT 9\nIG_PASS_ALNG yes\nEXT_ELMTS no\n"
                   "SLSFROMCICS false\nT18_TIMER 0\nTGRES_TIMER 9\nQCONGONSET2 901\n"
                   "MCONGABATE3 70000\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    const SiGenCfg &g = R().Of("gen")[0]->gen;
    // A number out of range is replaced by the default with a warning, and does not fail the run.
    EXPECT_EQ(g.nmbNSaps, 1u);
    EXPECT_TRUE(Has(r.out, At(2) + "Warning: MAX_NSAPS [300] out of range, setting to default [1]\n"));
    EXPECT_TRUE(Has(r.out, At(10) + "Warning: MCONGABATE3 [70000] out of range, setting to default [8]\n"));
    EXPECT_EQ(g.poolTrUpper, 9);
    EXPECT_EQ(g.igPassAlng, 1u);
    EXPECT_EQ(g.extElmts, 0u);
    EXPECT_EQ(g.slsFromCICs, 0u);
    // T18_TIMER 0 must clear the enable flag as well as the value.
    EXPECT_EQ(g.cirGrTmr[0].enb, 0u);
    EXPECT_EQ(g.cirGrTmr[0].val, 0u);
    EXPECT_EQ(g.cirGrTmr[8].val, 9u);
    EXPECT_EQ(g.cirGrTmr[7].val, 5u); // tFGR has no keyword
    // The onset keyword numbered 2 lands at index 2, while MCONGABATE3 below lands at index 5 with
    // its default, as 70000 was refused.
    EXPECT_EQ(g.qCong[2], 901u);
    EXPECT_EQ(g.mCong[5], 8u);
}

// Files that go wrong: what was sent, the messages with FILE:LINE, the exit status.
TEST_F(Callsetup, FaultyFiles)
{
    // One table row is one run.
    struct Case {
        const char *name;
        std::string file;
        int exit;
        // The complete list of calls in order, so a step that should have been skipped fails the
        // comparison just as a missing one does.
        std::vector<std::string> sent;
        // Texts to be found within the output. A % with a number stands for the FILE:LINE prefix
        // of that line, because the path is known only at run time.
        std::string out, err;
    } cases[] = {
        {"bad value", std::string(kBase) + "MAX_CIRCUITS lots\n", 1,
         {"init", "gen", "term"}, " ISUP General configuration successful\n",
         "%3Error converting MAX_CIRCUITS - integer expected\n"},
        {"no OPC", "MAX_SAPS 2\n", 1, {"init", "term"}, "ISUP Gen Config: OPC not specified\n", ""},
        {"missing END", std::string(kBase) + "USER_SAP 0\nSWITCH_TYPE ITU97\n", 1,
         {"init", "gen", "term"}, "", "%3USER_SAP 0 has no END line\n"},
        {"END missing before the next section", std::string(kBase) +
             "USER_SAP 0\nSWITCH_TYPE ITU97\nUSER_SAP 1\nEND\nNSAP 0\nEND\n", 1,
         {"init", "gen", "term"}, "", "%3USER_SAP 0 has no END line\n"},
        {"unknown switch type", std::string(kBase) + "USER_SAP 0\nSWITCH_TYPE ITU2000\nEND\n", 0,
         {"init", "gen", "usap", "term"},
         "%4Warning: SAP 0 unknown switch type [ITU2000] ignored, defaulting to ANSI92\n", ""},
        {"long CLLINAME", std::string(kBase) + "CLLINAME " + std::string(30, 'c') + "\n", 0,
         {"init", "gen", "term"},
         "%3Warning: CLLINAME [" + std::string(30, 'C') +
             "] longer than 20 characters, cut to 20\n", ""},
        {"user SAP above the limit", std::string(kBase) +
             "USER_SAP 3\nEND\nUSER_SAP 1\nEND\nNSAP 0\nEND\n", 1,
         {"init", "gen", "usap", "nsap", "term"}, " ISUP NSAP configuration successful\n",
         "%3User SAP number 3 exceeds maximum [2]\n"},
        {"NSAP above the limit", std::string(kBase) +
             "NSAP 5\nEND\nNSAP 1\nEND\nCIRCUIT 1\nDPC 0x2002\nEND\n", 1,
         {"init", "gen", "nsap", "cir", "term"}, " ISUP USAP configuration successful\n",
         "%3NSAP number 5 exceeds maximum [1]\n"},
        {"circuit without DPC", std::string(kBase) + "CIRCUIT 4\nCIC 4\nEND\nROUTE 1\nEND\n", 1,
         {"init", "gen", "route", "term"}, "%3Error: CIRCUIT 4 missing DPC\n", ""},
        {"unknown circuit names", std::string(kBase) +
             "CIRCUIT 1\nDPC 0x2002\nCIRCUIT_TYPE SIDEWAYS\nSSF SOMEWHERE\nEND\n", 0,
         {"init", "gen", "cir", "term"},
         "%5Warning: CIRCUIT 1 unknown circuit type [SIDEWAYS]ignored, defaulting to INCOMING\n"
         "%6Warning: Circuit 1 unknown SSF type [SOMEWHERE]ignored, defaulting to NATIONAL\n", ""},
        {"NSAP MTP instance", std::string(kBase) + "NSAP 0\nMTP_INSTANCE 40\nEND\n", 0,
         {"init", "gen", "nsap", "term"},
         "%4Warning: NSAP 0 MTP_INSTANCE [40] out of range 0..32,defaulting to 2\n", ""},
        {"too many routes", std::string(kBase) + "ROUTE 1\nEND\n" + [] {
             std::string s;
             for (int i = 0; i < 16; i++)
                 s += "ROUTE " + std::to_string(i + 2) + "\nEND\n";
             return s; }(), 1,
         {"init", "gen", "route", "route", "route", "route", "route", "route", "route", "route",
          "route", "route", "route", "route", "route", "route", "route", "route", "term"},
         "", "%35Route 17 exceeds maximum [16]\n"},
    };
    // Taken by non-const reference because the % marks are replaced in the row itself.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one test, so SetUp does not run between them.
        cmdouble::Reset();
        Result r = Run(c.file);
        EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
        std::vector<std::string> sent;
        for (const cmdouble::Call &call : R().calls)
            sent.push_back(call.what);
        EXPECT_EQ(sent, c.sent);
        for (std::string *want : {&c.out, &c.err}) {
            // Expands up to two marks in a text. In "%3USER_SAP 0" the mark starts at 0 and the
            // digits end at 2, so the first two characters give way to At(3).
            size_t p = want->find('%');
            if (p != std::string::npos) {
                size_t e = want->find_first_not_of("0123456789", p + 1);
                int line = std::stoi(want->substr(p + 1, e - p - 1));
                want->replace(p, e - p, At(line));
                // Searched again from the start, since the replacement has shifted the rest of the
                // text.
                size_t q = want->find('%');
                if (q != std::string::npos) {
                    size_t f = want->find_first_not_of("0123456789", q + 1);
                    int l2 = std::stoi(want->substr(q + 1, f - q - 1));
                    want->replace(q, f - q, At(l2));
                }
            }
        }
        EXPECT_TRUE(Has(r.out, c.out)) << r.out;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
}

// A request the board refuses fails its step: the later steps do not run, exit 1; circuits and
// routes run whatever the other's result.
TEST_F(Callsetup, RefusedAndSilentRequests)
{
    // Every circuit request is refused. Two circuits are asked for but one call is recorded, so
    // the section stops at the first refusal, while the route is still sent.
    R().result = [](const cmdouble::Call &c) { return c.what == "cir" ? 4104u : 0u; };
    Result r = Run(std::string(kBase) + "CIRCUIT 1\nDPC 0x2002\nNUM_CIRCUITS 2\nEND\nROUTE 5\nEND\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.out, "ISUP Circuit Config: Error 4104\n"));
    EXPECT_EQ(R().Of("cir").size(), 1u);
    EXPECT_EQ(R().Of("route").size(), 1u);

    cmdouble::Reset();
    // For the general configuration 4101 is treated as no response: the request is sent twice
    // before the run gives up, and no user SAP follows.
    R().result = [](const cmdouble::Call &c) { return c.what == "gen" ? 4101u : 0u; };
    r = Run(std::string(kBase) + "USER_SAP 0\nEND\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(R().Of("gen").size(), 2u); // once more
    EXPECT_TRUE(Has(r.out, "ISUP Gen Config: No response from ISUP [2]\n"));
    EXPECT_TRUE(R().Of("usap").empty());

    cmdouble::Reset();
    // Here the same code comes back for the user SAP, and the network SAP after it must not be
    // sent.
    R().result = [](const cmdouble::Call &c) { return c.what == "usap" ? 4101u : 0u; };
    r = Run(std::string(kBase) + "USER_SAP 0\nEND\nNSAP 0\nEND\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.out, "ISUP USAP Config: No response from board\n"));
    EXPECT_TRUE(R().Of("nsap").empty());

    cmdouble::Reset();
    // If the API cannot be initialised, nothing is configured at all, and the message goes to the
    // error stream.
    R().result = [](const cmdouble::Call &c) { return c.what == "init" ? 4101u : 0u; };
    r = Run(kBase);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.err, "Error 4101 initializing API\n"));
    EXPECT_TRUE(R().Of("gen").empty());
}

TEST_F(Callsetup, CommandLine)
{
    // The argument lists that must end the run before any callmgr request, with the exit status of
    // each.
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"-b", "33"}, 1}, {{"-b"}, 1}, {{"-b", "x"}, 1}, {{"-f"}, 1}, {{"-x"}, 1},
        {{"-b", "-1"}, 1}, {{"extra"}, 1}, {{"--help"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        cmdouble::Reset();
        // The help text and the reason for a bad value are looked for in the process's own
        // streams, not in those handed to the tool, so these are captured too.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Result r = Run(kBase, c.args);
        // Both captures are ended in every round, as gtest allows only one capture of a stream at
        // a time.
        std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.exit, c.exit);
        if (c.exit != 0)
            EXPECT_EQ(r.err, "Usage: callsetup [ -b <board number> ] [-f <filename>]\n");
        else
            EXPECT_TRUE(Has(said, "usage: callsetup [ -b <board number> ] [-f <filename>]")) << said;
        // Neither a usage error nor the help may reach the board, not even with init.
        EXPECT_TRUE(R().calls.empty());
    }
    // the long forms, and a board number's range named
    testing::internal::CaptureStderr();
    // 40 lies outside 0 to 32; the text looked for names both the value and the range.
    Result bad = Run(kBase, {"--board=40"});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'40' is not a number from 0 to 32"),
              std::string::npos);
    cmdouble::Reset();
    // The long options are given once with = and once as a separate argument; path is the
    // fixture's file, which holds kBase.
    Result longForms = Run(kBase, {"--board=3", "--file", path});
    EXPECT_EQ(longForms.exit, 0) << longForms.err;
    EXPECT_EQ(R().Of("init")[0]->board, 3u);
    // The file named with -f is opened in place of the fixture's, so the run fails with the
    // system's own error text.
    Result r = Run(kBase, {"-f", "/nonexistent.cfg"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.err, "Open failed on file </nonexistent.cfg>: No such file or directory\n"));
    // Without this reset, the first init found below would be that of an earlier run, with board
    // 3.
    cmdouble::Reset();
    // -d adds the search messages to the output. No board is given here, so the tool's own default
    // applies.
    r = Run(kBase, {"-d", "-f", path});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(Has(r.out, "Seeking for OPC from offset 0\n"));
    EXPECT_EQ(R().Of("init")[0]->board, 1u); // the default board
}

} // namespace
