// The DUART model driven through the register accessors, and its pseudo-terminal line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/duart_line.h"
#include "plat/models.h"
#include "plat/regmap/duart.h"

namespace {

// Reads here have side effects, as on the hardware: RBR gives up a byte and IIR acknowledges a
// transmit interrupt, so the order and number of reads matter in each test.
uint8_t rd(uint32_t reg) { return plat_reg_read8(DUART_UART_ADDR(0) + reg); }
void wr(uint32_t reg, uint8_t v) { plat_reg_write8(DUART_UART_ADDR(0) + reg, v); }
bool irq() { return (plat_irq_lines() >> PLAT_IRQ_INT(M8568_II_DUART)) & 1; }

class DuartTest : public ::testing::Test {
protected:
    // The trailing register writes leave DLAB clear, so offsets 0 and 1 are data and IER, and turn
    // on empty FIFOs with the trigger at 14 bytes. The interrupt tests below depend on that level.
    void start(const std::string &serial)
    {
        plat_clock_use_virtual(1);
        plat_cpu_reset();
        PLAT_BOARD_CFG cfg;
        cfg.serial = serial;
        ASSERT_EQ(plat_models_create(cfg), 0);
        wr(UART_LCR, 0x03);
        wr(UART_FCR, 0x07 | 0xC0);
    }
    void SetUp() override { start("none"); }
    void TearDown() override
    {
        plat_models_destroy();
        plat_dev_clear();
        plat_clock_use_virtual(0);
    }
};

TEST_F(DuartTest, DivisorLatchSharesTheDataRegisters)
{
    // DLAB (bit 7 of LCR) turns offsets 0 and 1 into the divisor latch. IER shares offset 1 with
    // DMB, so its reading 0x00 once DLAB is clear shows that 0x0A went to the latch alone.
    wr(UART_LCR, 0x80);
    wr(UART_DLB, 0x2C);
    wr(UART_DMB, 0x0A);
    EXPECT_EQ(rd(UART_DLB), 0x2C);
    EXPECT_EQ(rd(UART_DMB), 0x0A);
    wr(UART_LCR, 0x03);
    EXPECT_EQ(rd(UART_IER), 0x00);
    EXPECT_EQ(rd(UART_LCR), 0x03);
}

TEST_F(DuartTest, ReceivedBytesRaiseTheInterruptUntilRead)
{
    wr(UART_IER, UART_IER_ERDAI | UART_IER_ELSI);
    EXPECT_FALSE(irq());
    EXPECT_EQ(rd(UART_IIR) & UART_IIR_ID_MASK, UART_IIR_NONE);
    plat_duart_line_inject("ab", 2);
    EXPECT_TRUE(irq());
    // Below the trigger level of 14 the UART reports a character time-out.
    EXPECT_EQ(rd(UART_IIR), UART_IIR_FIFOS | UART_IIR_CTO);
    EXPECT_EQ(rd(UART_LSR) & UART_LSR_DR, UART_LSR_DR);
    EXPECT_EQ(rd(UART_RBR), 'a');
    EXPECT_EQ(rd(UART_RBR), 'b');
    EXPECT_EQ(rd(UART_LSR) & UART_LSR_DR, 0);
    EXPECT_FALSE(irq());
}

TEST_F(DuartTest, TriggerLevelGivesDataAvailable)
{
    wr(UART_IER, UART_IER_ERDAI);
    // Exactly 14 bytes reach the trigger, so the cause is data available and not the time-out that
    // two bytes gave above.
    plat_duart_line_inject("0123456789abcd", 14);
    EXPECT_EQ(rd(UART_IIR) & UART_IIR_ID_MASK, UART_IIR_RDA);
}

TEST_F(DuartTest, FullFifoTakesNoMoreBytes)
{
    std::string s(DUART_FIFO_DEPTH, 'x');
    plat_duart_line_inject(s.data(), s.size());
    int n = 0;
    while (rd(UART_LSR) & UART_LSR_DR) {
        rd(UART_RBR);
        n++;
    }
    EXPECT_EQ(n, (int)DUART_FIFO_DEPTH);
}

TEST_F(DuartTest, TransmitEmptyInterruptFollowsEnableAndWrites)
{
    wr(UART_IER, UART_IER_ETHREI);
    // The transmitter is already empty, so enabling the interrupt raises it without any byte sent.
    EXPECT_TRUE(irq());
    EXPECT_EQ(rd(UART_IIR) & UART_IIR_ID_MASK, UART_IIR_THRE);
    EXPECT_FALSE(irq());  // reading the identification acknowledged it
    wr(UART_THR, 'h');
    wr(UART_THR, 'i');
    // The THR writes raise the interrupt again after the acknowledgement. IIR isn't read this
    // time, so clearing IER is what drops the line.
    EXPECT_TRUE(irq());
    wr(UART_IER, 0);
    EXPECT_FALSE(irq());
    EXPECT_EQ(plat_duart_line_take(), "hi");
    EXPECT_EQ(rd(UART_LSR) & (UART_LSR_THRE | UART_LSR_TEMT), UART_LSR_THRE | UART_LSR_TEMT);
}

TEST_F(DuartTest, LoopbackReceivesWhatIsSent)
{
    wr(UART_MCR, UART_MCR_LOOP);
    wr(UART_THR, 'z');
    EXPECT_EQ(rd(UART_RBR), 'z');
    EXPECT_EQ(plat_duart_line_take(), "");
}

TEST_F(DuartTest, ClearingTheReceiveFifoDropsItsBytes)
{
    plat_duart_line_inject("abc", 3);
    // FEN goes along with the reset bit because a write to FCR without it would switch the FIFOs
    // off.
    wr(UART_FCR, UART_FCR_FEN | UART_FCR_RFR);
    EXPECT_EQ(rd(UART_LSR) & UART_LSR_DR, 0);
}

TEST_F(DuartTest, PseudoTerminalCarriesBothWays)
{
    // SetUp has already built a board with no serial line; it must go before start() can build one
    // with the pty setting. TearDown then removes the second board.
    plat_models_destroy();
    plat_dev_clear();
    std::string link = ::testing::TempDir() + "duart_test_tty" + std::to_string(getpid());
    start("pty:" + link);
    ASSERT_FALSE(plat_duart_line_pty().empty());
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // In the default cooked mode the terminal would hold back 'r' until a newline came, and would
    // echo it.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    ASSERT_EQ(write(fd, "q", 1), 1);
    bool got = false;
    // The byte arrives through the host's terminal, so this waits in real time, at most 400 x 5 ms
    // = 2 s, although the models' clock is virtual.
    for (int i = 0; i < 400 && !got; i++) {
        got = rd(UART_LSR) & UART_LSR_DR;
        if (!got)
            usleep(5000);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(rd(UART_RBR), 'q');
    wr(UART_THR, 'r');
    struct pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char c = 0;
    ASSERT_EQ(read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'r');
    close(fd);
}

TEST(DuartConfig, SerialSettingAcceptsItsForms)
{
    struct Row {
        const char *value;
        bool ok;
    };
    const Row rows[] = {{"none", true}, {"stdio", true}, {"pty", true}, {"pty:/tmp/x", true},
                        {"tcp", false}, {"", false}};
    for (const Row &r : rows) {
        // A fresh configuration for each row keeps an earlier accepted value from passing for this
        // one.
        PLAT_BOARD_CFG cfg;
        std::string err;
        EXPECT_EQ(plat_board_cfg_set(&cfg, "serial", r.value, &err), r.ok) << r.value;
        if (r.ok) {
            EXPECT_EQ(cfg.serial, r.value);
        }
    }
}

}  // namespace
