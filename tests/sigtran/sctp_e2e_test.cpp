// The sigtran module end to end: the launcher starts one board under qemu-ppc with the module
// loaded in place of mtp, and qzsctp configures its SCTP layer over host channel 22 as the
// host's layer manager would: a request before the general configuration refused, general, SCT
// SAP and transport SAP applied from sctp.cfg with the bind confirmed before the transport SAP's
// confirm, the SAP's status bound, a bad request refused with its reason and nothing changed,
// statistics read and zeroed, then shutdown and a second apply bring the layer back. With the
// board's port on a TAP device, packets of protocol 132 from Linux reach the layer.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "built_options.h"
#include "e2e_background.h"
#include "e2e_harness.h"
#include "launcher.h"

namespace {

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

const char kTopology[] = "board b\n"
                         "load b ss7/sigtran/sigtran --name sigtran --options 0x200\n";

TEST(SctpE2e, ConfiguredBoundAndQueriedOverHostChannel22)
{
    struct stat st;
    if (stat(SCTP_MODULE, &st) != 0)
        GTEST_SKIP() << "board build not present";
    ASSERT_EQ(chdir(SCTP_SOURCE_DIR), 0);
    std::string path = std::string(SCTP_TOOL_PATH) + ":" + (getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    e2e::TempDir dir("qzsctp-e2e");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::ParseTopology(kTopology, "sctp", SCTP_SOURCE_DIR "/tools/topology", &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const std::string b = l.Board("b")->dir;
    auto qzsctp = [&](std::vector<std::string> steps, int exit = 0) {
        steps.insert(steps.begin(), {"qzsctp", "--dir", b});
        qzlaunch::StepResult r = l.RunTool(steps);
        EXPECT_EQ(r.exit, exit) << r.out << "\nboard log:\n" << e2e::ReadFile(b + "/log.txt");
        return r.out;
    };

    std::string out = qzsctp({"status", "general"}, 1);
    EXPECT_TRUE(Has(out, "status general: NOK reason 8")) << out;

    out = qzsctp({"apply", "tools/topology/sctp.cfg"});
    EXPECT_TRUE(Has(out, "general: OK\nsctsap 0: OK\nbind: OK\ntsap 0: OK\n")) << out;
    out = qzsctp({"status", "tsap", "0", "status", "sctsap", "0", "status", "sysid", "read", "general"});
    EXPECT_TRUE(Has(out, "status tsap 0: bound swtch 1, addresses ")) << out;
    EXPECT_TRUE(Has(out, "status sctsap 0: unbound swtch 1")) << out;
    EXPECT_TRUE(Has(out, "status sysid: version 1.3")) << out;
    EXPECT_TRUE(Has(out, "read general: serviceType 9 maxNmbSctSaps 2 maxNmbTSaps 2 maxNmbEndp 8 maxNmbAssoc 16")) << out;

    // bad requests: their reason, and the layer as it was
    out = qzsctp({"sctp", "sctsap", "1", "flcLowThr", "1500", "bind", "0", "status", "sctsap", "1"}, 1);
    EXPECT_TRUE(Has(out, "sctsap 1: NOK reason 13")) << out;
    EXPECT_TRUE(Has(out, "bind 0: NOK reason 11")) << out;
    EXPECT_TRUE(Has(out, "status sctsap 1: NOK reason 12")) << out;

    out = qzsctp({"stats", "tsap", "0", "reset", "stats", "general"});
    EXPECT_TRUE(Has(out, "stats tsap 0: bytesTx 0 bytesRx 0")) << out;
    EXPECT_TRUE(Has(out, "nmbBndRetry 0")) << out;

    out = qzsctp({"shutdown", "status", "tsap", "0"}, 1);
    EXPECT_TRUE(Has(out, "shutdown: OK\nstatus tsap 0: NOK reason 8")) << out;
    out = qzsctp({"apply", "tools/topology/sctp.cfg", "wait", "tsap", "0", "5000"});
    EXPECT_TRUE(Has(out, "general: OK\nsctsap 0: OK\nbind: OK\ntsap 0: OK\n")) << out;
    EXPECT_TRUE(Has(out, "wait tsap 0: bound")) << out;
    l.Stop();
}

// The board's first port on a TAP device in namespace lan, its interface made on the console.
const char kTapTopology[] = "board b board1.cfg\n"
                            "tap t0 b:0 10.79.0.1/24 netns lan\n"
                            "load b ss7/sigtran/sigtran --name sigtran --options 0x200\n";

// The distribution's Python, where setup.sh's python3-scapy goes.
const char kPython[] = "/usr/bin/python3";

// scapy in the namespace sends three SCTP packets to the board: a well-formed one (its CRC32c
// good, a verification tag no association has), the same with a bad checksum, and 3 octets.
const char kSend[] = "from scapy.all import *\n"
                     "conf.L3socket = L3RawSocket\n"
                     "data = SCTPChunkData(tsn=1, data=b'sigtran')\n"
                     "good = SCTP(sport=2905, dport=2905, tag=0x5c7a0001) / data\n"
                     "bad = SCTP(sport=2905, dport=2905, tag=0x5c7a0001, chksum=0xdeadbeef) / data\n"
                     "for p in [IP(dst='10.79.0.2') / good, IP(dst='10.79.0.2') / bad,\n"
                     "          IP(dst='10.79.0.2', proto=132) / Raw(b'abc')]:\n"
                     "    send(p, verbose=0)\n"
                     "print('good', len(bytes(good)))\n";

TEST(SctpE2e, PacketsFromLinuxReachTheLayerAndAreChecked)
{
    struct stat st;
    if (stat(SCTP_MODULE, &st) != 0)
        GTEST_SKIP() << "board build not present";
    if (geteuid() != 0 || system((std::string(kPython) + " -c 'import scapy' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "needs root (TAP devices, network namespaces) and python3-scapy";
    ASSERT_EQ(chdir(SCTP_SOURCE_DIR), 0);
    e2e::TempDir dir("qzsctp-ip");
    qzlaunch::Topology t;
    std::string err;
    ASSERT_TRUE(qzlaunch::ParseTopology(kTapTopology, "sctpip", SCTP_SOURCE_DIR "/tools/topology", &t, &err)) << err;
    qzlaunch::Launcher l;
    ASSERT_TRUE(l.Start(t, qzlaunch::QuietOptions(dir.path), &err)) << err;
    const std::string b = l.Board("b")->dir;
    auto log = [&] { return "\nboard log:\n" + e2e::ReadFile(b + "/log.txt"); };
    auto qzsctp = [&](std::vector<std::string> steps, int exit = 0) {
        steps.insert(steps.begin(), {"qzsctp", "--dir", b});
        qzlaunch::StepResult r = l.RunTool(steps);
        EXPECT_EQ(r.exit, exit) << r.out << log();
        return r.out;
    };
    // the console opens its host channel shortly after the board is up
    std::string con;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            qzlaunch::StepResult r = l.RunTool({"qzcon", "--dir", "@b", "--timeout", "3000", "-c",
                                                "[ip] ifcreate 1 10.79.0.2 255.255.255.0"});
            con = r.out;
            return r.exit == 0 && r.out.find("[con] >") != std::string::npos;
        },
        e2e::kGuardMs, 200))
        << con << log();
    // the module's socket on the router, protocol 132
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            qzlaunch::StepResult r = l.RunTool({"qzcon", "--dir", "@b", "--timeout", "3000", "-c",
                                                "[ip] iface", "-c", "[ip] vsock proto 132"});
            con = r.out;
            return r.out.find("10.79.0.2") != std::string::npos && r.out.find(" UP") != std::string::npos &&
                   r.out.find("Addr 1: 0x00000084") != std::string::npos;
        },
        e2e::kGuardMs, 200))
        << con << log();
    EXPECT_EQ(log().find("vsockAttach failed"), std::string::npos) << log();

    std::string out = qzsctp({"apply", "tools/topology/sctp.cfg", "wait", "tsap", "0", "5000", "trace", "on",
                              "debug", "on", "8"});
    EXPECT_TRUE(Has(out, "wait tsap 0: bound")) << out;
    e2e::BackgroundTool watch;
    ASSERT_TRUE(watch.Start(l, {"qzsctp", "--dir", b, "watch", "60000", "3"}, dir.path + "/watch.out",
                            QZ_LAUNCH_TOOL_DIR));
    ASSERT_TRUE(watch.Printed("watch: listening")) << watch.Output();

    std::string sent;
    ASSERT_EQ(l.Eth()->Netns("lan", {kPython, "-c", kSend}, false, &sent), 0) << sent;
    ASSERT_TRUE(Has(sent, "good ")) << sent;
    const size_t at = sent.find("good ") + 5;
    const std::string good = sent.substr(at, sent.find('\n', at) - at); // its length in octets
    e2e::ToolResult w = watch.Finish();
    EXPECT_EQ(w.exit, 0) << w.out;
    // each traced as received: the two whole packets, then the 3 octets
    EXPECT_TRUE(Has(w.out, "watch: rx " + good + " octets: 0b 59 0b 59 5c 7a 00 01")) << w.out << log();
    EXPECT_TRUE(Has(w.out, "watch: rx 3 octets: 61 62 63\nwatch: 3 traces")) << w.out;
    // the good one counted, the bad one dropped for its checksum, the short one released
    EXPECT_TRUE(e2e::Eventually([&] { return Has(log(), "Message too short: (3) bytes)"); }, e2e::kAnswerMs, 100))
        << log();
    EXPECT_TRUE(Has(log(), "sbVaDatInd: Checksum doesn't match")) << log();
    out = qzsctp({"stats", "general"});
    EXPECT_TRUE(Has(out, "bytesTx 0 bytesRx " + good + " ")) << out;
    // and the board runs on
    out = qzsctp({"status", "tsap", "0"});
    EXPECT_TRUE(Has(out, "status tsap 0: bound")) << out;
    l.Stop();
}

} // namespace
