// The mtp module end to end: one board under qemu-ppc started by the launcher; qzload loads the
// module, which becomes the MTP1 owner and configures itself; qzmtp applies a two-link file and
// reads back, controls and queries MTP2 on host channel 22 and watches channel 46; the console
// set "mtp1" shows the links' channels. A second copy of the module is refused its attach and
// disturbs nothing. Every wait is a bounded loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp_e2e.h"

namespace {

using e2e::ReadFile;
using mtpe2e::Has;
using mtpe2e::kGuardMs;

class MtpE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzmtp-e2e"};
    qzlaunch::Launcher l;
    const qzlaunch::BoardRun *b = nullptr;

    void SetUp() override
    {
        if (access(MTP_MODULE_FILE, R_OK) != 0)
            GTEST_SKIP() << "board build not present";
        // a board whose information EEPROM gives it 8 SS7 links (its NumSS7Links octet), the
        // module loaded and the two-link file applied by the topology's own lines
        std::string ee(116, '\0');
        ee[36 + 13] = 8;
        std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
        std::ofstream(dir.at("mtp.topo"))
            << "board b " MTP_BOARD_FILE " eeprom=" << dir.at("board.eeprom") << "\n"
            << "load b " MTP_MODULE_FILE " --name mtp --options 0x200\n"
            << "run qzmtp --dir @b apply " MTP_LINKS_FILE "\n";
        qzlaunch::Topology t;
        std::string err;
        ASSERT_TRUE(qzlaunch::LoadTopology(dir.at("mtp.topo"), &t, &err)) << err;
        bool up = l.Start(t, qzlaunch::QuietOptions(dir.path), &err);
        // (a kernel image without the level-1 driver has no MTP1 channel API to export)
        if (!up && Has(err, "unresolved: mtp1CommAttach;"))
            GTEST_SKIP() << "kernel image without the MTP1 channel API";
        ASSERT_TRUE(up) << err;
        b = l.Board("b");
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override { l.Stop(); }

    std::string Log() const { return ReadFile(b->logOut); }
    qzlaunch::StepResult Load(const std::string &name)
    {
        return l.RunTool({"qzload", "--dir", "@b", "--name", name, "--options", "0x200",
                          MTP_MODULE_FILE});
    }
    qzlaunch::StepResult Mtp(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"qzmtp", "--dir", "@b"});
        return l.RunTool(args);
    }
    std::string Console(const std::string &line)
    {
        return l.RunTool({"qzcon", "--dir", "@b", "--timeout", "60000", "-c", line}).out;
    }
};

TEST_F(MtpE2e, LoadConfigureControlAndQuery)
{
    ASSERT_TRUE(e2e::Eventually([&] { return Has(Log(), "MTP2: General Configuration"); }, kGuardMs))
        << Log();
    // the start texts in their order
    std::string log = Log();
    size_t at = 0;
    for (const char *t : {"Registering MTP Layer 2", "Configuring MTP Layer 1", "MTP1 Initializing.",
                          "MTP1 General Configuration", "Configuring MTP Layer 2",
                          "MTP2: General Configuration"}) {
        size_t p = log.find(t, at);
        ASSERT_NE(p, std::string::npos) << t << "\n" << log;
        at = p;
    }

    // the two-link file (the topology applied it once): every line confirmed again
    qzlaunch::StepResult r = Mtp({"apply", MTP_LINKS_FILE});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "line 2 mtp2 link 0 result 0")) << r.out;
    EXPECT_TRUE(Has(r.out, "line 3 mtp2 link 1 result 0")) << r.out;

    // level 1: the console lists the channels level 1 runs; these are configured, not yet
    // connected (MTP3 connects them), so the list is empty
    std::string cfg = Console("[mtp1] cfg");
    EXPECT_TRUE(Has(cfg, "Chan  Flags      Buf Len    Rx Len     Num Flags  Rx Pool")) << cfg;

    // what was applied reads back, level-1 fields included
    r = Mtp({"show", "--links", "4"});
    ASSERT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "link 0\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "link 1\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "link 2\n")) << r.out;
    size_t l1 = r.out.find("link 1\n");
    ASSERT_NE(l1, std::string::npos) << r.out;
    std::string second = r.out.substr(l1);
    for (const char *f : {"baud 22\n", "portNum 2\n", "portType 4\n", "t1 400\n", "flgIdle 1\n",
                          "t2 50\n", "sdTin 4\n"})
        EXPECT_TRUE(Has(second, f)) << f << "\n" << second;

    // not yet bound: llSt 7, hlSt 1; statistics read zero
    r = Mtp({"status", "0", "1"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "link 1\nresult 0\nhlSt 1\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "llSt 7\n")) << r.out;
    r = Mtp({"status"});
    EXPECT_TRUE(Has(r.out, "mVer 2\nmRev 6\nbVer 0\nbRev 0\n")) << r.out;
    r = Mtp({"stats", "0"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "slFailAll 0\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "inService 0\n")) << r.out;
    EXPECT_EQ(Mtp({"stats", "--reset", "1"}).exit, 0);

    // disable, rebind and a new configuration: configured again, one channel for its port
    EXPECT_EQ(Mtp({"control", "0", "disable"}).out, "result 0\n");
    EXPECT_EQ(Mtp({"control", "0", "rebind"}).out, "result 0\n");
    r = Mtp({"apply", MTP_LINKS_FILE});
    EXPECT_EQ(r.exit, 0) << r.out;
    r = Mtp({"show", "--links", "1"});
    EXPECT_TRUE(Has(r.out, "link 0\n")) << r.out;
    r = Mtp({"status", "0"});
    EXPECT_TRUE(Has(r.out, "llSt 16\n")) << r.out;

    // a refused request: a link beyond the table
    r = Mtp({"status", "999"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.out, "result 30\n")) << r.out;

    // unsolicited status on: the next configuration is event 29 on channel 46
    e2e::ProcessGroup watch;
    std::string wlog = dir.at("watch.txt");
    ASSERT_TRUE(watch.Start({std::string(QZ_LAUNCH_TOOL_DIR) + "/qzmtp/qzmtp", "--dir", b->dir,
                             "watch", "--count", "1", "--timeout", "30000"},
                            wlog));
    ASSERT_TRUE(e2e::Eventually([&] { return Has(ReadFile(wlog), "watching"); }, kGuardMs));
    // while it watches, channel 14 (qzisup's and qzsccp's) opens: nothing comes, it is not held
    qzlaunch::StepResult free14 = l.RunTool({"qzchan", "--dir", "@b", "--timeout", "300", "recv", "14"});
    EXPECT_TRUE(Has(free14.out, "recv: status")) << free14.out;
    EXPECT_FALSE(Has(free14.out, "open: status")) << free14.out;
    EXPECT_EQ(Mtp({"control", "general", "usta-on"}).out, "result 0\n");
    EXPECT_EQ(Mtp({"apply", MTP_LINKS_FILE}).exit, 0);
    EXPECT_TRUE(e2e::Eventually([&] { return Has(ReadFile(wlog), "evnt 29"); }, kGuardMs))
        << ReadFile(wlog);
    EXPECT_TRUE(Has(ReadFile(wlog), "usta elmnt 5 link 0 evnt 29")) << ReadFile(wlog);

    // a second copy: its attach is refused, it registers nothing, the first answers on
    ASSERT_EQ(Load("mtpb").exit, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return Has(Log(), "13090"); }, kGuardMs)) << Log();
    r = Mtp({"status", "1"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "hlSt 1\n")) << r.out;
}

} // namespace
