// connsetup over a recording connmgr: the records each file sends, the messages with FILE:LINE,
// and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cn_run.h"
#include "connmgr_double.h"
#include "setup_tool_fixture.h"

namespace {

using cnmdouble::R;
using setuptool::Has;
using setuptool::Result;

class Connsetup : public setuptool::Fixture {
protected:
    void SetUp() override
    {
        cnmdouble::Reset();
        MakeFile("connsetup");
    }

    // The lambda ties the tool's main function to the caught streams. A test that gives its own
    // arguments must add -f and path itself when the file is to be read.
    Result Run(const std::string &file, std::vector<std::string> args = {})
    {
        return RunTool("connsetup", [](int argc, char **argv, FILE *out, FILE *err) {
            return ConnsetupMain(argc, argv, ConnsetupIo{out, err});
        }, file, std::move(args));
    }
};

const char kGen[] = "MAX_USERS 2\nMAX_NSAPS 2\nMAX_ADDRS 4\nMAX_ROUTES 4\nEND\n";

TEST_F(Connsetup, EverySectionKindInOrder)
{
    // The sections stand here in another order than the one they are sent in. Within the first
    // ROUTE the SSN block has an END of its own, so the second END closes the route.
    Result r = Run(std::string(kGen) +
                   "NSAP 0\nDPC 0x1001\nSWITCH_TYPE ITU\nDPC_LEN 14\nEND\n"           // 6-10
                   "USER_SAP 0\nSWITCH_TYPE ITU92\nADDR_MASK 1200\nEND\n"             // 11-14
                   "ROUTE 0x2002\nSWITCH_TYPE ITU\nALT_OPC 0x1001\nSSF NATIONAL\n"     // 15-18
                   "SSN 8\nSSN_ACC TRUE\nEND\nEND\n"                                   // 19-22
                   "ROUTE 0x1001\nSWITCH_TYPE ITU\nADJACENT TRUE\nALT_OPC 0x1001\nEND\n" // 23-27
                   "ADDRESS 2002\nREPLACE_GLT TRUE\nSWITCH_TYPE ITU\nROUTING_IND PC_SSN\n"
                   "DPC 0x2002\nSSN 8\nGT_FORMAT 4\nGL_TITLE 2002\nNAT_ADDR 4\nEND\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> order;
    for (const auto &c : R().calls)
        order.push_back(c.what);
    // Records go out by kind, not by place in the file: the NSAP comes first in the file but is
    // sent last, after the addresses and the routes. Sections of the same kind keep their file
    // order.
    EXPECT_EQ(order, (std::vector<std::string>{"init", "gen", "usap", "addr", "route", "route",
                                               "nsap", "term"}));
    EXPECT_EQ(R().calls[0].number, 30u);
    EXPECT_EQ(R().calls[0].board, 2u);
    const SccpNSapCfg &n = R().Of("nsap")[0]->nsap;
    EXPECT_EQ(n.dpc, 0x1001u);
    EXPECT_EQ(n.swType, 1);
    // The record holds a code and not the number of bits: DPC_LEN 14 is stored as 0.
    EXPECT_EQ(n.dpcLen, 0);
    EXPECT_EQ(n.spId, 0);
    const SccpUSapCfg &u = R().Of("usap")[0]->usap;
    EXPECT_EQ(u.swType, 4);
    EXPECT_EQ(u.useMsk, 1);
    EXPECT_EQ(u.addrMsk[0].length, 1); // "12": the trailing zeros go
    // Digits are packed two to a byte with the first in the low half, so "12" becomes 0x21.
    EXPECT_EQ(u.addrMsk[0].bcd[0], 0x21);
    const SccpRouteCfg &r1 = R().Of("route")[0]->route, &r2 = R().Of("route")[1]->route;
    EXPECT_EQ(r1.dpc, 0x2002u);
    EXPECT_EQ(r1.ssf, 2);
    EXPECT_EQ(r1.numAltOpc, 1);
    // These two bits tell whether the route is adjacent. They are clear here because the first
    // route has no ADJACENT line, and the second one, with ADJACENT TRUE, shows 0x08.
    EXPECT_EQ(r1.altOpc[0].status & 0x0C, 0);
    EXPECT_EQ(r1.numSsns, 1);
    EXPECT_EQ(r1.ssnList[0].ssn, 8);
    EXPECT_EQ(r1.ssnList[0].status, 0x01);
    EXPECT_EQ(r2.altOpc[0].status & 0x0C, 0x08);
    const SccpAddrMapCfg &a = R().Of("addr")[0]->addr;
    // The four digits 2002 fill two bytes, and the first pair "20" is stored as 0x02.
    EXPECT_EQ(a.gtI.length, 2);
    EXPECT_EQ(a.gtI.bcd[0], 0x02);
    EXPECT_EQ(a.replGt, 1);
    EXPECT_EQ(a.addr.swType, 1);
    EXPECT_EQ(a.addr.pc, 0x2002u);
    EXPECT_EQ(a.addr.ssn, 8);
    EXPECT_EQ(a.addr.rtgInd, 1);
    EXPECT_EQ(a.addr.format, 4);
    EXPECT_EQ(a.addr.natAddr, 4);
    // No line of the file sets the encoding scheme; the tool supplies 2 itself for this four-digit
    // title.
    EXPECT_EQ(a.addr.encSch, 2);
    EXPECT_EQ(a.addr.digits.length, 2);
}

// Part of the edge cases: timers, the library default kept, the ROUTE/NSAP SSF difference, the
// flags of each ROUTE section, parse only.
TEST_F(Connsetup, EdgeCases)
{
    Result r = Run("MAX_USERS 300\nCONN_TIMER 70000\nRXINACT_TIMER 0\nEND\n"
                   "ROUTE 0x2002\nADJACENT TRUE\nSSF XYZ\nEND\n"
                   "ROUTE 0x3003\nEND\n"
                   "NSAP 0\nDPC 0x1001\nSSF XYZ\nEND\n");
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_TRUE(Has(r.err, At(1) + "Warning, GEN CONFIG definition MAX_USERS 300 is out of range, defaulting to 2.\n")) << r.err;
    EXPECT_TRUE(Has(r.err, At(13) + "Warning, NSAP 0 definition SSF XYZ is invalid, definition ignored.\n")) << r.err;
    // Two lines in all, so the bad SSF in the ROUTE raises no message, although the same text in
    // the NSAP does.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    const SccpGenCfg &g = R().Of("gen")[0]->gen;
    EXPECT_EQ(g.maxSaps, 2);
    // The timer value is kept in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(g.connTimer.value, 4464);
    EXPECT_EQ(g.connTimer.enable, 1);
    // A timer given as 0 is switched off.
    EXPECT_EQ(g.rxInactTimer.enable, 0);
    ASSERT_EQ(R().Of("route").size(), 2u);
    // The SSF that a ROUTE gets when its text is not recognised.
    EXPECT_EQ(R().Of("route")[0]->route.ssf, 4);
    EXPECT_EQ(R().Of("route")[0]->route.altOpc[0].status & 0x0C, 0x08);
    EXPECT_EQ(R().Of("route")[1]->route.altOpc[0].status & 0x0C, 0); // each section starts clear
    // parse only: nothing reaches the board, the same messages and status
    cnmdouble::Reset();
    // With this print mask not even init and term are called, while the warning still sets the
    // exit status to 1.
    Result p = Run("MAX_USERS 300\nEND\n", {"-d", "0x200", "-b", "2", "-f", path});
    EXPECT_EQ(p.exit, 1);
    EXPECT_TRUE(R().calls.empty());
}

// A table of faulty files: each message with its FILE:LINE, the exit status and what was sent.
TEST_F(Connsetup, FaultyFiles)
{
    std::string long70(70, '1');
    // The status is 1 when there are only warnings and 2 as soon as there is an error. An error
    // need not stop everything: after an NSAP without DPC the next NSAP is still sent, but a
    // rejected ADDRESS also keeps the valid ROUTE behind it from being sent. Section numbers start
    // at 0, so USER_SAP 2 is already beyond a maximum of 2. The DPC 0x4000 is reported at the
    // section's head line; its lower 14 bits are all zero, hence the text 0.0.0.
    const struct {
        const char *name;
        std::string file;
        int exit;
        std::vector<std::string> messages; // each with "@N " for the file's line N
        std::vector<std::string> sent;     // what reached connmgr between init and term
    } cases[] = {
        {"general part without END", "MAX_USERS 2\nMAX_NSAPS 2\n", 2,
         {"Error, GEN CONFIG is missing an END statement.\n"}, {}},
        {"a USER_SAP before the general END", "MAX_USERS 2\nUSER_SAP 1\nEND\n", 2,
         {"Error, GEN CONFIG is missing an END statement.\n"}, {}},
        {"a head value that does not convert", std::string(kGen) + "USER_SAP X\nEND\n", 2,
         {"@6 Error, USER_SAP syntax error, cannot continue.\n"}, {"gen"}},
        {"NSAP without DPC", std::string(kGen) + "NSAP 0\nSWITCH_TYPE ITU\nEND\nNSAP 1\nDPC 7\nEND\n", 2,
         {"@6 Error, NSAP 0 requires a DPC, section ignored.\n"}, {"gen", "nsap"}},
        {"GT_FORMAT 4 without GL_TITLE",
         std::string(kGen) + "ADDRESS 2002\nREPLACE_GLT TRUE\nSWITCH_TYPE ITU\nGT_FORMAT 4\nEND\n"
                             "ROUTE 0x2002\nEND\n",
         2, {"@6 Error, ADDRESS 2002 GT_FORMAT 4 requires an outgoing global title, section ignored.\n"},
         {"gen"}},
        {"MAX_USERS 300", "MAX_USERS 300\nEND\n", 1,
         {"@1 Warning, GEN CONFIG definition MAX_USERS 300 is out of range, defaulting to 2.\n"}, {"gen"}},
        {"a ninth ALT_OPC",
         std::string(kGen) + "USER_SAP 0\nSWITCH_TYPE ITU92\n" +
             [] {
                 std::string s;
                 for (int i = 1; i <= 9; i++)
                     s += "ALT_OPC " + std::to_string(0x100 + i) + "\nEND\n";
                 return s;
             }() + "END\n",
         1, {"@24 Warning, USER_SAP 0 ALT_OPC 0x109 exceeds maximum [8], section ignored.\n"}, {"gen", "usap"}},
        {"a 70-character ADDR_MASK", std::string(kGen) + "NSAP 0\nDPC 0x1001\nDPC_LEN 14\nADDR_MASK " + long70 + "\nEND\n", 1,
         {"@9 Warning, NSAP 0 definition ADDR_MASK is too long, truncating to first 64 characters.\n"},
         {"gen", "nsap"}},
        {"a fifth ADDR_MASK",
         std::string(kGen) + "USER_SAP 0\nADDR_MASK 1\nADDR_MASK 2\nADDR_MASK 3\nADDR_MASK 4\nADDR_MASK 5\nEND\n", 1,
         {"@11 Warning, USER_SAP 0 definition ADDR_MASK 5 exceeds maximum [4], definition ignored.\n"},
         {"gen", "usap"}},
        {"a general keyword after the general END", std::string(kGen) + "MAX_CONN 9\nUSER_SAP 0\nEND\n", 1,
         {"@6 Warning, GEN CONFIG definition MAX_CONN 9 found after end of section, value ignored.\n"},
         {"gen", "usap"}},
        {"an ADDRESS head of 65 digits", std::string(kGen) + "ADDRESS " + std::string(65, '1') + "\nEND\n", 1,
         {"@6 Warning, ADDRESS " + std::string(65, '1') + " exceeds 64 characters, section ignored.\n"}, {"gen"}},
        {"a USER_SAP beyond MAX_USERS", std::string(kGen) + "USER_SAP 2\nEND\n", 1,
         {"@6 Warning, USER_SAP 2 exceeds maximum [2], section ignored.\n"}, {"gen"}},
        {"a route point code of 0", std::string(kGen) + "ROUTE 0\nEND\n", 1,
         {"@6 Warning, ROUTE 0x0 out of range, section ignored.\n"}, {"gen"}},
        {"an unknown switch type", std::string(kGen) + "USER_SAP 0\nSWITCH_TYPE Q999\nEND\n", 1,
         {"@7 Warning, USER_SAP 0 definition SWITCH_TYPE Q999 is invalid, defaulting to ANSI92.\n"},
         {"gen", "usap"}},
        {"a bad DPC_LEN (the ANSI default of 24 bits stays)",
         std::string(kGen) + "NSAP 0\nDPC 0x1001\nDPC_LEN 16\nEND\n", 1,
         {"@8 Warning, PCLEN 0 definition DPC_LEN 16 ignored, value must be 14 or 24.\n",
          "@8 Warning, NSAP 0 definition DPC_LEN 16 ignored, value must be 14 or 24.\n"},
         {"gen", "nsap"}},
        {"a DPC beyond 14 bits",
         std::string(kGen) + "NSAP 0\nDPC 0x4000\nSWITCH_TYPE ITU\nDPC_LEN 14\nEND\n", 2,
         {"@6 Warning, NSAP 0 definition DPC 0.0.0 (0x4000) is out of range, definition ignored.\n",
          "@6 Error, NSAP 0 requires a DPC, section ignored.\n"},
         {"gen"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cnmdouble::Reset();
        Result r = Run(c.file);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        // Only the presence of each message is checked here; further messages would not fail the
        // case.
        for (const std::string &m : c.messages) {
            std::string want = m;
            if (m[0] == '@') {
                size_t sp = m.find(' ');
                want = At(std::stoi(m.substr(1, sp - 1))) + m.substr(sp + 1);
            }
            EXPECT_TRUE(Has(r.err, want)) << "want: " << want << "got: " << r.err;
        }
        // Init and term are left out because they frame every run of this table, including those
        // where no record is sent.
        std::vector<std::string> sent;
        for (const auto &k : R().calls)
            if (k.what != "init" && k.what != "term")
                sent.push_back(k.what);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(R().Of("term").size(), 1u); // always, after a successful init
    }
}

// Print flag 0x1 echoes each record in the file's layout, 0x2 dumps its fields.
TEST_F(Connsetup, EchoAndDump)
{
    // Mask 3 asks for both the echo and the dump.
    Result r = Run(std::string(kGen) + "NSAP 0\nDPC 0x1001\nSWITCH_TYPE ITU\nDPC_LEN 14\nEND\n"
                                       "ROUTE 0x2002\nADJACENT TRUE\nEND\n",
                   {"-d", "3", "-b", "2", "-f", path});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The echo also shows values the file never sets, such as CONN_TIMER 30. The same route code
    // appears in two layouts: 0x2002 is 4.0.2 in the echo, split 3-8-3, and 0.32.2 in the dump,
    // split into bytes.
    for (const char *want : {"    Board number:       2\n", "GENERAL CONFIGURATION:\n    MAX_USERS      2\n",
                             "    CONN_TIMER     30\n", "    GUARD_TIMER    0\n", "    SCCP_ONLINE    TRUE\n",
                             "GEN CONFIG SccpGenCfg structure:\n    maxSaps = 2\n",
                             "NSAP 0\n    DPC            2.0.1 (0x1001)\n", "    ADDR_MASK      <None>\n",
                             "NSAP 0 SccpNSapCfg structure:\n", "ROUTE 4.0.2 (0x2002)\n",
                             "    ADJACENT       TRUE\n    TRANSLATOR     FALSE\n",
                             "ROUTE 0.32.2 [0x2002] SccpRouteCfg structure:\n"})
        EXPECT_TRUE(Has(r.out, want)) << want << "\n" << r.out;
}

TEST_F(Connsetup, CommandLineAndLibraryErrors)
{
    Result r = Run(kGen, {"-x"});
    EXPECT_EQ(r.exit, 2);
    // The whole error text is compared, so the usage line must come alone.
    EXPECT_EQ(r.err, "\nUsage: connsetup [ -d[mask]] [ -b <board number> ] [-f <filename>]\n");
    r = Run(kGen, {"-b", "33", "-f", path});
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, "Error, board number must be between 1 and 32 inclusive.\n");
    r = Run(kGen, {"-b"});
    EXPECT_EQ(r.exit, 2);
    // a refused record: its name, code and call; fatal
    cnmdouble::Reset();
    // The recorder asks this function for the answer to each call. 4110 is the 0x100e in the
    // expected message.
    R().result = [](const cnmdouble::Call &c) { return c.what == "route" ? 4110u : 0u; };
    r = Run(std::string(kGen) + "ROUTE 0x2002\nEND\nNSAP 0\nDPC 1\nEND\n");
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(Has(r.err, "Error, SCCP_PARAM [0x100e] returned by SccpSetRteCfg().\n")) << r.err;
    // Routes are sent before NSAPs, so the refused route ends the run before the NSAP's turn; term
    // must still follow, because init had succeeded.
    EXPECT_TRUE(R().Of("nsap").empty());
    EXPECT_EQ(R().Of("term").size(), 1u);
    // the init refused: nothing else
    cnmdouble::Reset();
    R().result = [](const cnmdouble::Call &c) { return c.what == "init" ? 4101u : 0u; };
    r = Run(kGen);
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(Has(r.err, "Error, SCCP_DRIVER [0x1005] returned by SccpMgmtInit().\n")) << r.err;
    // Term is not called either, since there is nothing to end after a refused init.
    EXPECT_EQ(R().calls.size(), 1u);
    // the file the -f names, the first 79 characters
    cnmdouble::Reset();
    // Here the option values are joined to their letters, where the other tests pass them as
    // separate arguments.
    r = Run(kGen, {"-b2", "-f" + path});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(R().calls[0].board, 2u);
}

} // namespace
