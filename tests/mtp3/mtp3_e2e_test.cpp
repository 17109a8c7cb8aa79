// MTP3 on a running board: the launcher starts a board under qemu-ppc, qzload loads the mtp
// module with task option 0x20 (and the runtime's 0x200, the host port's send limit), and qzmtp configures a whole MTP3 (with the MTP2 lines of its
// links), reads every element back, and applies lines MTP3 refuses. The board's log shows the
// start-up texts, the run state and the 8-bit SLS text of each link. On a second board a stand-in
// for the health monitor, loaded first, drives MTP3 through backup, primary, connected and
// isolated, and a refused switch to stand-alone. Every wait is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp3cfg.h"
#include "mtpfile.h"

namespace {

using e2e::kGuardMs;

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

std::vector<qzmtp::Line> Mtp3Lines(const std::string &file)
{
    std::vector<qzmtp::Line> all, out;
    std::string err;
    EXPECT_TRUE(qzmtp::ParseFile(e2e::ReadFile(file), &all, &err)) << err;
    for (const qzmtp::Line &l : all)
        if (l.section == "mtp3")
            out.push_back(l);
    return out;
}

TEST(Mtp3E2e, ConfiguredReadBackAndRefusedOnABoard)
{
    if (access(MTP_MODULE_FILE, R_OK) != 0 || access(HMSTUB_MODULE_FILE, R_OK) != 0)
        GTEST_SKIP() << "board build not present";
    e2e::TempDir dir("qzmtp3-e2e");
    // two boards whose information EEPROM gives them 8 SS7 links (the NumSS7Links octet)
    std::string ee(116, '\0');
    ee[36 + 13] = 8;
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    std::ofstream(dir.at("mtp3.topo")) << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom="
                                       << dir.at("board.eeprom") << "\n"
                                       << "board h " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom="
                                       << dir.at("board.eeprom") << "\n";
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("mtp3.topo"), &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const qzlaunch::BoardRun *b = l.Board("b");
    ASSERT_NE(b, nullptr);
    auto log = [&] { return e2e::ReadFile(b->logOut); };

    qzlaunch::StepResult r =
        l.RunTool({"qzload", "--dir", "@b", "--name", "mtp", "--options", "0x220", MTP_MODULE_FILE});
    if (r.exit != 0 && r.out.find("unresolved: mtp1CommAttach;") != std::string::npos) {
        l.Stop();
        GTEST_SKIP() << "kernel image without the MTP1 channel API";
    }
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(e2e::Eventually([&] { return log().find("MTP3 now Stand-alone") != std::string::npos; },
                                kGuardMs))
        << log();
    std::string text = log();
    size_t at = 0;
    for (const char *s : {"Registering MTP Layer 2", "Registering MTP Layer 3", "Configuring MTP Layer 1",
                          "Configuring MTP Layer 2", "MTP3: Ready..."}) {
        size_t p = text.find(s, at);
        ASSERT_NE(p, std::string::npos) << s << "\n" << text;
        at = p;
    }

    // the whole file: every element confirmed with 0
    r = l.RunTool({"qzmtp", "--dir", "@b", "apply", MTP3_DIR "/full.cfg"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(Count(r.out, " result 0\n"), Count(r.out, "\n")) << r.out;
    std::vector<qzmtp::Line> lines = Mtp3Lines(MTP3_DIR "/full.cfg");
    for (const qzmtp::Line &x : lines) {
        std::string want = "line " + std::to_string(x.number) + " mtp3 " + x.element;
        if (x.index >= 0)
            want += " " + std::to_string(x.index);
        EXPECT_NE(r.out.find(want + " result 0\n"), std::string::npos) << want << "\n" << r.out;
    }
    EXPECT_EQ(Count(r.out, "mtp2 link "), 2) << r.out;
    // each link's 8-bit SLS text, once per link
    ASSERT_TRUE(e2e::Eventually(
        [&] { return Count(log(), "8 bit sls values configured via command line option -o 0x20") == 2; },
        e2e::kGuardMs))
        << log();

    // read back: each element as the line that applied it
    r = l.RunTool({"qzmtp", "--dir", "@b", "show", "mtp3", MTP3_DIR "/full.cfg"});
    EXPECT_EQ(r.exit, 0) << r.out;
    for (const qzmtp::Line &x : lines) {
        SnMngmt m;
        qzmtp::BuildMtp3(x, 0, qzmtp::Mtp3Res{}, &m);
        std::string want = "line " + std::to_string(x.number) + " result 0 done\n" + qzmtp::Mtp3Line(m) + "\n";
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "in:\n" << r.out;
    }

    // refused lines with their results
    r = l.RunTool({"qzmtp", "--dir", "@b", "apply", MTP3_DIR "/bad.cfg"});
    EXPECT_EQ(r.exit, 1) << r.out;
    for (const char *want :
         {"line 2 mtp3 nsap 1 result 1 refused\n", "line 3 mtp3 link 2 result 1 refused\n",
          "line 4 mtp3 link 3 result 1 refused\n", "line 5 mtp3 nsap 5 result 26 SAP not configured\n",
          "line 6 mtp3 link 9 result 30 link not configured\n", "line 7 mtp3 route 12291 result 1 refused\n",
          "line 8 mtp3 route 16388 result 1 refused\n"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "in:\n" << r.out;
    EXPECT_TRUE(e2e::Eventually(
        [&] { return log().find("SnMiLsnCfgReq invalid thresholds in NSAP") != std::string::npos; }, e2e::kGuardMs))
        << log();

    // values out of their range: refused, named in the log, and the board's links as they were
    const std::string mtp3Before = l.RunTool({"qzmtp", "--dir", "@b", "show", "mtp3", MTP3_DIR "/full.cfg"}).out;
    const std::string mtp2Before = l.RunTool({"qzmtp", "--dir", "@b", "show", "--links", "2"}).out;
    r = l.RunTool({"qzmtp", "--dir", "@b", "apply", MTP3_DIR "/range.cfg"});
    EXPECT_EQ(r.exit, 1) << r.out;
    for (const char *line : {"line 3 mtp2 link 0 result ", "line 4 mtp3 link 0 result ", "line 5 mtp3 link 1 result "})
        EXPECT_TRUE(r.out.find(line) != std::string::npos && r.out.find(std::string(line) + "0\n") == std::string::npos)
            << line << " refused, in:\n" << r.out;
    for (const char *text : {"t1 of 60000 ticks out of range (0 to 600)", "SnMiLsnCfgReq lnkTstSLC above 15 in DLSAP",
                             "SnMiLsnCfgReq adjDpc beyond the point-code length in DLSAP"})
        EXPECT_TRUE(e2e::Eventually([&] { return log().find(text) != std::string::npos; }, 20000)) << text << "\n"
                                                                                                   << log();
    EXPECT_EQ(l.RunTool({"qzmtp", "--dir", "@b", "show", "mtp3", MTP3_DIR "/full.cfg"}).out, mtp3Before);
    EXPECT_EQ(l.RunTool({"qzmtp", "--dir", "@b", "show", "--links", "2"}).out, mtp2Before);
    // a trunk configuration the framer refuses part-way (a coding E1 has not): status 202, and
    // the trunk's framing is what it was
    ASSERT_EQ(l.RunTool({"qzswi", "--dir", "@b", "trunk", "1", "config", "5", "1"}).exit, 0);
    const std::string trunkBefore = l.RunTool({"qzswi", "--dir", "@b", "trunk", "1", "status"}).out;
    ASSERT_NE(trunkBefore.find("frameMode 5\n"), std::string::npos) << trunkBefore;
    r = l.RunTool({"qzswi", "--dir", "@b", "trunk", "1", "config", "3", "2"});
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find("202"), std::string::npos) << r.out;
    const std::string trunkAfter = l.RunTool({"qzswi", "--dir", "@b", "trunk", "1", "status"}).out;
    EXPECT_NE(trunkAfter.find("frameMode 5\n"), std::string::npos) << trunkAfter;

    // the second board: the stand-in monitor first, then the module; no stand-alone report then
    const qzlaunch::BoardRun *h = l.Board("h");
    ASSERT_NE(h, nullptr);
    auto hlog = [&] { return e2e::ReadFile(h->logOut); };
    r = l.RunTool({"qzload", "--dir", "@h", "--name", "hmstub", HMSTUB_MODULE_FILE});
    ASSERT_EQ(r.exit, 0) << r.out;
    r = l.RunTool({"qzload", "--dir", "@h", "--name", "mtp", "--options", "0x200", MTP_MODULE_FILE});
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(e2e::Eventually([&] { return hlog().find("MTP3: Ready...") != std::string::npos; },
                                kGuardMs))
        << hlog();
    // the shipped files configure it as the mtp3 topology does
    for (const char *f : {"mtp2.cfg", "mtp3.cfg"}) {
        r = l.RunTool({"qzmtp", "--dir", "@h", "apply", std::string(QZ_LAUNCH_TOPOLOGY_DIR "/") + f});
        EXPECT_EQ(r.exit, 0) << f << "\n" << r.out;
    }
    // host frame to the monitor's channel 25: start 0, end 2, the event and the state
    struct Step {
        const char *hex;
        const char *text;
    };
    const Step steps[] = {{"000000023002", "MTP3 now Backup"},
                          {"000000023101", "MTP3 Connected"},
                          {"000000023003", "MTP3 now Primary"},
                          {"000000023102", "MTP3 Isolated"},
                          {"000000023004", "Cannot switch from PRIMARY/BACKUP to STANDALONE mode"}};
    for (const Step &st : steps) {
        r = l.RunTool({"qzchan", "--dir", "@h", "send", "25", "25", "--hex", st.hex});
        ASSERT_EQ(r.exit, 0) << r.out;
        EXPECT_TRUE(e2e::Eventually([&] { return hlog().find(st.text) != std::string::npos; }, e2e::kGuardMs))
            << st.text << "\n" << hlog();
    }
    EXPECT_EQ(hlog().find("MTP3 now Stand-alone"), std::string::npos) << hlog();
    l.Stop();
}

} // namespace
