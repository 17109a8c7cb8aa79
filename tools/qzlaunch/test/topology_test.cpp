// Topology files: what they say lands in the topology, and a bad one gives one line naming the
// file, the line and the fault.
#include <gtest/gtest.h>

#include "topology.h"

namespace {

using qzlaunch::ParseTopology;
using qzlaunch::Topology;

// One faulty topology text and the message it must give.
struct BadCase {
    const char *text;
    // Begins with the line number, or with a space where the fault belongs to no line, as when the
    // file has no board at all.
    const char *error;  // the whole message after "t.cfg:"
};

class BadTopology : public ::testing::TestWithParam<BadCase> {};

// Base directory matters here even for bad files: the nosuch.cfg case expects the joined path in
// its message.
TEST_P(BadTopology, GivesOneLineWithTheLineNumber)
{
    Topology t;
    std::string err;
    ASSERT_FALSE(ParseTopology(GetParam().text, "t.cfg", QZ_TOPOLOGY_DIR, &t, &err));
    EXPECT_EQ(err, std::string("t.cfg:") + GetParam().error);
    // Guards the table as well: an expected message that itself held a line break would pass the
    // comparison above but fail here.
    EXPECT_EQ(err.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTopology, ::testing::Values(
    BadCase{"", " no board"},
    BadCase{"# only a comment\n", " no board"},
    BadCase{"board a\nboard a\n", "2: board: 'a' is named twice"},
    BadCase{"board a/b\n", "1: board: 'a/b' is not a name (letters, digits, - and _)"},
    BadCase{"board a nosuch.cfg\n", "1: board a: " QZ_TOPOLOGY_DIR "/nosuch.cfg: cannot be read"},
    BadCase{"board a dip=0x10000\n", "1: board a: dip: '0x10000' is not a number from 0 to 0xFFFF"},
    BadCase{"board a colour=blue\n", "1: board a: unknown setting 'colour'"},
    BadCase{"board a hostwin=/x\n", "1: board a: hostwin is the launcher's to set"},
    BadCase{"board a\nboard b\n\ncable a:0 c:0\n", "4: cable: no board 'c' (boards come first)"},
    BadCase{"board a\nboard b\ncable a:4 b:0\n",
            "3: cable: 'a:4' is not BOARD:TRUNK with a trunk from 0 to 3"},
    BadCase{"board a\ncable a:0 a:0\n", "2: cable: both ends on a:0"},
    BadCase{"board a\nboard b\ncable a:0 b:0\ncable a:0 b:1\n", "4: cable: trunk a:0 is in use already"},
    BadCase{"board a\ncable a:0\n", "2: cable: not 'cable BOARD:TRUNK BOARD:TRUNK'"},
    BadCase{"board a\nbus x\n", "2: bus: not 'bus NAME BOARD...'"},
    BadCase{"board a\nbus x a\nbus y a\n", "3: bus: board a is on a bus already"},
    BadCase{"board a\nhdlc-port a:0:40 p\n",
            "2: hdlc-port: '40' is not a list of time slots (0-31, as 1,2-4)"},
    BadCase{"board a\nhdlc-port a:0:1-2 p\nhdlc-port a:0:2 q\n",
            "3: hdlc-port: time slots 2 of trunk a:0 are in use already"},
    BadCase{"board a\nboard b\ncable a:0 b:0\nhdlc-port a:0:1 p\n",
            "4: hdlc-port: trunk a:0 has a cable"},
    BadCase{"board a\nload b m.so\n", "2: load: no board 'b' (boards come first)"},
    BadCase{"board a\nrun\n", "2: run: no tool named"},
    BadCase{"board a\nclock_rate 0\n", "2: clock_rate: '0' is not a factor from 1 to 10000"},
    BadCase{"board a\nclock_rate\n", "2: clock_rate: not 'clock_rate N'"},
    BadCase{"board a clock_rate=60\n", "1: board a: clock_rate is the launcher's to set"},
    BadCase{"board a\nrestart\n", "2: restart: not 'restart N' with N from 0 to 999"},
    BadCase{"board a\nrestart -1\n", "2: restart: not 'restart N' with N from 0 to 999"},
    BadCase{"board a\nrestart 1000\n", "2: restart: not 'restart N' with N from 0 to 999"},
    BadCase{"board a\nswitch s a\n", "2: unknown line 'switch' (board, cable, bus, hdlc-port, load, run, segment, tap, "
            "netns, netns-bg)"}));

// The hdlc-port is on trunk 1 of board a because trunk 0 has the cable, and a port on a cabled
// trunk is refused.
TEST(Topology, ReadsEveryKindOfLine)
{
    Topology t;
    std::string err;
    ASSERT_TRUE(ParseTopology("board a board1.cfg dip=0x3  # first\n"
                              "board b memory=0x08000000\n"
                              "cable a:0 b:2\n"
                              "bus h100 a b\n"
                              "hdlc-port a:1:1-2 ss7.sock\n"
                              "load b mod.so --name m --options 7\n"
                              "run qzchan --dir @a state\n",
                              "t.cfg", QZ_TOPOLOGY_DIR, &t, &err))
        << err;
    ASSERT_EQ(t.boards.size(), 2u);
    // A relative board file is joined to the base directory. The parser also loads it, so
    // board1.cfg has to exist there for this test to pass.
    EXPECT_EQ(t.boards[0].file, QZ_TOPOLOGY_DIR "/board1.cfg");
    // Just the dip setting: the comment after it is cut before the line is split, or its words
    // would be refused as not KEY=VALUE.
    ASSERT_EQ(t.boards[0].settings.size(), 1u);
    EXPECT_EQ(t.boards[0].settings[0].first, "dip");
    EXPECT_EQ(t.boards[0].settings[0].second, "0x3");
    // The word after the name holds a '=', so it is taken as a setting and the board has no file.
    EXPECT_EQ(t.boards[1].file, "");
    ASSERT_EQ(t.cables.size(), 1u);
    EXPECT_EQ(t.cables[0].a.board, "a");
    EXPECT_EQ(t.cables[0].b.trunk, 2u);
    ASSERT_EQ(t.buses.size(), 1u);
    EXPECT_EQ(t.buses[0].boards, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(t.ports.size(), 1u);
    EXPECT_EQ(t.ports[0].at.trunk, 1u);
    // Slots stay as the text that was written; the parser uses the mask it works out only to find
    // clashes.
    EXPECT_EQ(t.ports[0].slots, "1-2");
    EXPECT_EQ(t.ports[0].path, "ss7.sock");
    ASSERT_EQ(t.loads.size(), 1u);
    EXPECT_EQ(t.loads[0].options, (std::vector<std::string>{"--name", "m", "--options", "7"}));
    ASSERT_EQ(t.runs.size(), 1u);
    // The tool and its three arguments; the keyword run is not kept.
    EXPECT_EQ(t.runs[0].args.size(), 4u);
    EXPECT_EQ(t.runs[0].line, 7);
}

// The clock rate belongs to the topology and not to a board, which is why the same key is refused
// as a board setting.
TEST(Topology, OneClockRateForEveryBoard)
{
    Topology t;
    std::string err;
    ASSERT_TRUE(ParseTopology("board a\nboard b\nclock_rate 300\n", "t.cfg", QZ_TOPOLOGY_DIR, &t,
                              &err))
        << err;
    EXPECT_EQ(t.clock_rate, 300u);
    // The same Topology is parsed into again: 0 shows both the default and that nothing of the
    // earlier 300 is left over.
    ASSERT_TRUE(ParseTopology("board a\n", "t.cfg", QZ_TOPOLOGY_DIR, &t, &err)) << err;
    EXPECT_EQ(t.clock_rate, 0u);
}

// Only the parsed number is tested here; the launcher compares it with the restarts it has made
// for each board.
TEST(Topology, AutomaticRestartsAreBoundedAndOffByDefault)
{
    Topology t;
    std::string err;
    ASSERT_TRUE(ParseTopology("board a\nrestart 3\n", "t.cfg", QZ_TOPOLOGY_DIR, &t, &err)) << err;
    EXPECT_EQ(t.restart, 3u);
    // Reuses t, so the 3 read before must have been cleared for this to give 0.
    ASSERT_TRUE(ParseTopology("board a\n", "t.cfg", QZ_TOPOLOGY_DIR, &t, &err)) << err;
    EXPECT_EQ(t.restart, 0u);
}

// Reads real files through LoadTopology, so the board files they name are looked up beside them
// and loaded too. A renamed or broken board file therefore fails this test.
TEST(Topology, TheShippedFilesRead)
{
    for (const char *name : {"board1.topo", "three.topo", "two_e1.topo", "two_mtp.topo"}) {
        Topology t;
        std::string err;
        // EXPECT and not ASSERT, so that one bad file does not keep the rest from being tried.
        EXPECT_TRUE(qzlaunch::LoadTopology(std::string(QZ_TOPOLOGY_DIR) + "/" + name, &t, &err)) << err;
    }
    // the sigtran board: two ports on TAP devices, the module, its layer configured
    Topology t;
    std::string err;
    // The counts below mean nothing after a failed read, so this one ends the test.
    ASSERT_TRUE(qzlaunch::LoadTopology(std::string(QZ_TOPOLOGY_DIR) + "/sctp.topo", &t, &err)) << err;
    EXPECT_EQ(t.boards.size(), 1u);
    EXPECT_EQ(t.taps.size(), 2u);
    EXPECT_EQ(t.loads.size(), 1u);
    EXPECT_EQ(t.runs.size(), 1u);
}

}  // namespace
