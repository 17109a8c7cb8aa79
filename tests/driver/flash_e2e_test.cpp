// The board's flash end to end: qzdriverd owns the board under qemu-ppc on a flash file; qzmgr
// burns a new kernel image into the kernel's own section, the board is reset, and the new
// image's identity record reads back from the table of contents the board read from flash.
// Time-outs only guard against hangs; every wait is a bounded loop.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "qzdrvif.h"

namespace {

using e2e::kGuardMs;
constexpr uint32_t kKernelSection = 0x1000000;  // section 2 of the default table, 32 MiB flash

using e2e::ReadFile;
using e2e::RunTool;
using e2e::ToolResult;

class FlashE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"flash-e2e"};
    e2e::ProcessGroup daemon;

    void SetUp() override
    {
        std::ofstream(dir.at("board.cfg")) << "name board1\nmemory 0x20000000\nflash "
                                           << dir.at("flash.bin") << "\n";
        std::string board = std::string(QZ_FLASH_BOARD) + " --board " + dir.at("board.cfg");
        ASSERT_TRUE(daemon.Start({QZDRIVERD, "--dir", dir.path, "--board-cmd", board},
                                 dir.at("daemon.log"), e2e::kNullStdin));
        ASSERT_TRUE(Ready()) << ReadFile(dir.at("daemon.log"));
    }
    bool Ready()
    {
        return e2e::Eventually(
            [&] { return e2e::BoardState(dir.at("qzdriver.sock"), 2000) == QZ_STATE_READY; },
            kGuardMs, 200);
    }
    ToolResult Mgr(const std::vector<std::string> &args)
    {
        std::vector<std::string> a{QZMGR_TOOL, "--dir", dir.path, "--timeout", "60000"};
        a.insert(a.end(), args.begin(), args.end());
        return RunTool(a);
    }
    std::string IdrecName(uint32_t type)
    {
        ToolResult r = Mgr({"idrec", std::to_string(type)});
        size_t at = r.out.find("  name ");
        return r.exit == 0 && at != std::string::npos
                   ? r.out.substr(at + 7, r.out.find(',', at) - at - 7)
                   : "";
    }
};

TEST_F(FlashE2e, ANewKernelImageIsBurntAndReadsBackAfterAReset)
{
    // the new kernel: this board's own image, stripped to fit its section
    ToolResult s = RunTool({QZ_PPC_STRIP, "-o", dir.at("rkok9.new"), QZ_FLASH_KERNEL});
    ASSERT_EQ(s.exit, 0) << s.out;
    std::string img = ReadFile(dir.at("rkok9.new"));
    ASSERT_GT(img.size(), 0u);
    ASSERT_LE(img.size(), 0x400000u);

    ToolResult b = Mgr({"burn", "2", dir.at("rkok9.new"), "newkernel"});
    ASSERT_EQ(b.exit, 0) << b.out;
    EXPECT_NE(b.out.find("burn: done"), std::string::npos) << b.out;
    EXPECT_EQ(IdrecName(2), "newkernel");
    std::string flash = ReadFile(dir.at("flash.bin"));
    ASSERT_GE(flash.size(), kKernelSection + img.size());
    EXPECT_TRUE(flash.compare(kKernelSection, img.size(), img) == 0)
        << "the flash file does not hold the image";

    ToolResult r = RunTool({QZCHAN_TOOL, "--dir", dir.path, "--timeout", "20000", "reset"});
    ASSERT_EQ(r.exit, 0) << r.out;
    ASSERT_TRUE(Ready()) << ReadFile(dir.at("daemon.log"));
    std::string name;
    EXPECT_TRUE(e2e::Eventually([&] { return (name = IdrecName(2)) == "newkernel"; }, kGuardMs,
                                500))
        << name << "\n" << ReadFile(dir.at("daemon.log"));
}

}  // namespace
