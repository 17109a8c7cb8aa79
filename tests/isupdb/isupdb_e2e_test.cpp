// The isupdb module end to end: the launcher starts one board under qemu-ppc with isupdb (ITU97
// and ANSI95) and isup loaded; network SAPs configured with no database name and variants 8 and 5
// find "ITU97" and "ANSI95", one naming a database that is not on the board is refused.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e_harness.h"

namespace {

bool Exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

TEST(IsupdbE2e, NetworkSapsFindTheLoadedDatabasesByVariant)
{
    if (!Exists(ISUPDB_MODULE) || !Exists(ISUPDB_ISUP_MODULE))
        GTEST_SKIP() << "board build not present";
    e2e::TempDir tmp("isupdbe2e");
    const std::string q = std::string("run ") + ISUPDB_QZISUP + " --dir @b ";
    std::ofstream(tmp.at("isupdb.steps"))
        // the layer's two network SAPs, each first with a variant or a name not loaded
        << q << "gen nsap 0 10 nsap 0 8 nsap 1 5 NODB nsap 1 5\n"
        << "status 1\n" // two refused
        << "expect gen: confirm 61\n"
        << "expect nsap 0 10: error indication 255\n"  // ETSIV3 was not loaded
        << "expect nsap 0 8: confirm 61\n"
        << "expect nsap 1 5 NODB: error indication 255\n"
        << "expect nsap 1 5: confirm 61\n"
        << "sleep 300\n"
        << "run cat @b/log.txt\n"
        << "expect isupdb: ITU97 at 0x\n"
        << "expect isupdb: ANSI95 at 0x\n"
        << "expect 0x4945 Network SAP configuration complete [NSAP=0]\n"
        << "expect 0x4945 Network SAP configuration complete [NSAP=1]\n"
        << "expect isupdb: 2 variant databases loaded\n"
        << "expect SiMiLsiCfgReq() Failed, protocol variant <ETSIV3> not loaded\n"
        << "expect SiMiLsiCfgReq() Failed, protocol variant <NODB> not loaded\n"
        << "reject protocol variant <ITU97> not loaded\n"
        << "reject protocol variant <ANSI95> not loaded\n";
    e2e::ToolResult r = e2e::RunTool({ISUPDB_QZLAUNCH, ISUPDB_TOPOLOGY, "--run-dir", tmp.at("run"),
                                      "--script", tmp.at("isupdb.steps")});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("qzlaunch: script passed"), std::string::npos) << r.out;
}

} // namespace
