// The sigtran module end to end: the launcher starts one board under qemu-ppc with the module
// loaded in place of mtp, and qzsctp configures its SCTP layer over host channel 22 as the
// host's layer manager would: a request before the general configuration refused, general, SCT
// SAP and transport SAP applied from sctp.cfg with the bind confirmed before the transport SAP's
// confirm, the SAP's status bound, a bad request refused with its reason and nothing changed,
// statistics read and zeroed, then shutdown and a second apply bring the layer back.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "built_options.h"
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

} // namespace
