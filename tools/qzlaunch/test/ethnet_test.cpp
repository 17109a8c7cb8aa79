// The topology's Ethernet items: what they say lands in the topology and the board files' lines,
// and a bad one gives one line naming the fault.
#include <gtest/gtest.h>

#include "ethnet.h"
#include "topology.h"

namespace {

using qzlaunch::ParseTopology;
using qzlaunch::Topology;

// One faulty topology text and the message it must give.
struct EthBad {
    const char *text;
    // Starts with the number of the line at fault, which ties each case to where the parser
    // stopped.
    const char *error;  // after "t.topo:"
};

class EthBadTopology : public ::testing::TestWithParam<EthBad> {};

// The name "t.topo" is only a label for messages: the text is passed in directly, and no case
// names a board file, so nothing is read from disk.
TEST_P(EthBadTopology, GivesOneLine)
{
    Topology t;
    std::string err;
    ASSERT_FALSE(ParseTopology(GetParam().text, "t.topo", ".", &t, &err));
    EXPECT_EQ(err, std::string("t.topo:") + GetParam().error);
}

// Apart from the last, each case opens with a good board line, so the fault lies in a later one. A
// port named twice within a line and a port taken by an earlier line give different messages, and
// a tap collides with a segment's port just as another segment does. The mtu of 9000 is over the
// limit of 1500 and gets the same usage message as an address without its /LEN.
INSTANTIATE_TEST_SUITE_P(Cases, EthBadTopology, ::testing::Values(
    EthBad{"board a\nsegment s\n", "2: segment: not 'segment NAME BOARD:PORT...'"},
    EthBad{"board a\nsegment s a:3\n",
           "2: segment: 'a:3' is not BOARD:PORT with a port from 0 to 2"},
    EthBad{"board a\nsegment s b:0\n", "2: segment: no board 'b' (boards come first)"},
    EthBad{"board a\nsegment s a:0 a:0\n", "2: segment: port a:0 is named twice"},
    EthBad{"board a\nsegment s a:0\nsegment t a:0\n", "3: segment: port a:0 is in use already"},
    EthBad{"board a\nsegment s a:0\nsegment s a:1\n", "3: segment: 's' is named twice"},
    EthBad{"board a\nsegment s a:0\ntap t a:0 10.0.0.1/24\n",
           "3: tap: port a:0 is in use already"},
    EthBad{"board a\ntap t a:0 10.0.0.1\n",
           "2: tap: not 'tap NAME BOARD:PORT ADDR/LEN [netns NS] [mtu N]' (NAME up to 8 "
           "characters, MTU 68-1500)"},
    EthBad{"board a\ntap t a:0 10.0.0.1/24 mtu 9000\n",
           "2: tap: not 'tap NAME BOARD:PORT ADDR/LEN [netns NS] [mtu N]' (NAME up to 8 "
           "characters, MTU 68-1500)"},
    EthBad{"board a\nnetns lan\n", "2: netns: not 'netns NS TOOL [ARG...]'"},
    EthBad{"board a eth=0\n", "1: board a: eth is the launcher's to set"}));

// Follows good items through both halves: first the parsed topology, then the board file lines
// that EthNet makes from it.
TEST(EthTopology, ReadsEveryItemAndWritesTheBoardLines)
{
    Topology t;
    std::string err;
    ASSERT_TRUE(ParseTopology("board a\nboard b\nboard c\n"
                              "segment lan0 a:0 b:0 c:1\n"
                              "tap t0 a:2 10.9.0.1/24 netns side mtu 1400\n"
                              "netns side ip link\n"
                              "netns-bg side tcpdump -i any\n",
                              "t.topo", ".", &t, &err))
        << err;
    ASSERT_EQ(t.segments.size(), 1u);
    EXPECT_EQ(t.segments[0].ports.size(), 3u);
    EXPECT_EQ(t.segments[0].line, 4);
    ASSERT_EQ(t.taps.size(), 1u);
    EXPECT_EQ(t.taps[0].netns, "side");
    EXPECT_EQ(t.taps[0].mtu, 1400u);
    ASSERT_EQ(t.netns.size(), 2u);
    EXPECT_FALSE(t.netns[0].background);
    EXPECT_TRUE(t.netns[1].background);
    EXPECT_EQ(t.netns[1].args[0], "tcpdump");

    qzlaunch::EthNet n("/tmp/some-run");
    qzlaunch::EthNet other("/tmp/other-run");
    // Namespace names depend on the run directory, so two runs that both use 'lan' do not meet in
    // one namespace.
    EXPECT_NE(n.NetnsName("lan"), other.NetnsName("lan"));
    // Eight characters is the longest tap name the parser takes, and Linux allows 15 in an
    // interface name.
    EXPECT_LE(n.TapName("abcdefgh").size(), 15u);
    // The last argument is the board's place in the topology counted from 0; it shows up in the
    // fifth byte of the address, 00 for a and 02 for c.
    std::string a = n.BoardLines(t, "a", 0);
    EXPECT_NE(a.find("eth 0 segment /tmp/some-run/sock/lan0.eth\n"), std::string::npos) << a;
    EXPECT_NE(a.find("eth 2 tap " + n.TapName("t0") + " netns " + n.NetnsName("side") + "\n"),
              std::string::npos)
        << a;
    EXPECT_NE(a.find("eth_mac 02:51:5a:00:00:00\n"), std::string::npos) << a;
    // Board c is on the segment by its port 1, so its line must carry that number and not its
    // position in the segment.
    EXPECT_NE(n.BoardLines(t, "c", 2).find("eth 1 segment"), std::string::npos);
    EXPECT_NE(n.BoardLines(t, "c", 2).find("eth_mac 02:51:5a:00:02:00"), std::string::npos);
}

}  // namespace
