// The host's NMI and the machine check on the simulated core: the NMI raised through the
// interrupt controller's critical output interrupts a running task, its registers are kept, the
// NMI loop runs (here without a host window: it returns at once) and the board restarts through
// the boot ROM; a machine check quiesces the board and restarts it with the boot flag word.
#include <vector>

#include "kfixture.h"
#include "plat/dev.h"
#include "plat/models.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/nmi.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"

namespace {

struct Restart {
    UINT32 address, r31;
};
std::vector<Restart> g_restarts;

void record_restart(UINT32 address, UINT32 r31)
{
    g_restarts.push_back({address, r31});
}

class CriticalTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        g_restarts.clear();
        cpu_set_restart_hook(record_restart);
    }
    void TearDown() override
    {
        cpu_set_restart_hook(nullptr);
        kfx::KernelTest::TearDown();
    }
};

TEST_F(CriticalTest, TheHostNmiRunsTheLoopAndRestartsTheBoard)
{
    kfx::spawn_fn("worker", 10, [] {
        plat_pic_msi_signal(2, 1);   // the host's NMI, as the MSI index register sets it
    });
    kfx::run();
    ASSERT_EQ(g_restarts.size(), 1u) << kfx::log_dump();
    EXPECT_EQ(g_restarts[0].address, 0xFE000100u);
    EXPECT_EQ(g_restarts[0].r31, 0xFFFF0000u);
    ASSERT_NE(gRegSet, nullptr);
    EXPECT_EQ(rkoctx.rkoexcframe->exc_type, (UINT32)EXC_SMI);
    EXPECT_EQ(kfx::log_count("host window not in board memory", "nmi_loop"), 1);
    EXPECT_EQ(plat_pic_critical_output(), 0) << "the NMI request is cleared";
    // the interrupted task's frame went into its register area
    EXPECT_EQ(cpu_getPC(TCB_OF(kfx::task("worker"))), gRegSet->super.srr0);
}

TEST_F(CriticalTest, AMachineCheckRestartsWithTheBootFlag)
{
    struct Row {
        UINT8 swtest;
        UINT32 r31;
    };
    for (Row r : {Row{0x00, 0xFFFF0000u}, Row{0x01, 1u}}) {
        g_restarts.clear();
        plat_reg_write8(QZ9_CPLD_REG(swTest), r.swtest);
        PPC_SAVE_REGS f = {};
        f.super.srr0 = 0x1234;
        ExceptionMachineCheck(&f);
        ASSERT_EQ(g_restarts.size(), 1u);
        EXPECT_EQ(g_restarts[0].address, 0xFE000100u);
        EXPECT_EQ(g_restarts[0].r31, r.r31);
    }
    EXPECT_EQ(plat_reg_read32(M8568_CCSR_BASE + PIC_GCR) & PIC_GCR_RST, 0u);
}

std::vector<UINT32> g_doorbells;

TEST_F(CriticalTest, TheHostDoorbellReachesBoardInterrupt0)
{
    g_doorbells.clear();
    ASSERT_EQ(register_isr([](UINT32 key) {
        g_doorbells.push_back(key);
        (void)plat_reg_read32(M8568_CCSR_BASE + PIC_MSIR(1));   // reading acknowledges it
    }, 0xB0, HWISR_HOST_DOORBELL), 0u);
    hwisr_enableint(HWISR_HOST_DOORBELL);
    // what the host writes through its BAR: the MSI index register, doorbell bit
    plat_reg_write32(M8568_CCSR_BASE + PIC_MSIIR, 0x20000000u);
    kfx::run();
    EXPECT_EQ(g_doorbells, std::vector<UINT32>{0xB0}) << kfx::log_dump();
    EXPECT_EQ(kfx::log_count("Unsupported"), 0);
    EXPECT_TRUE(g_restarts.empty()) << "a doorbell is not an NMI";
}

}  // namespace
