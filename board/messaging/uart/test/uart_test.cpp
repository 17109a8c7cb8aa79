// The serial port on a test board: "$serial" on the DUART model, a socket on "Serial" as the
// console attaches one, and keys typed on the model's line.
#include <gtest/gtest.h>

#include <string>

#include "kfixture.h"
#include "plat/cpu.h"
#include "plat/dev.h"
#include "plat/duart_line.h"
#include "plat/regmap/m8568.h"
#include "rko/klog.h"
#include "uart.h"
#include "vsock_fixture.h"

namespace {

using vsx::Recorder;

// What one test shares between its task and its checks: the recorder whose key is given to the
// socket, the socket handle and the pool its frames come from.
struct Port {
    Recorder rec;
    UINT32 sock = 0;
    void *pool = nullptr;
};

/* Task side: a socket on "Serial" enabled like the console's. */
void open_port(Port &p, UINT32 maxTxout = VSOCK_DEFAULT_MAXTXOUT)
{
    vsx::task_setup();
    ASSERT_EQ(rxtxd_pool_create(&p.pool, 2048, nullptr, nullptr), 0u);
    char name[] = "serial user";
    ASSERT_EQ(vsockCreate(name, &p.sock, 0), 0u);
    ASSERT_EQ(vsockSetProperty(p.sock, VSOCK_PROP_MAX_TX_OUT, &maxTxout), 0u);
    RESADDR addr = vsx::single_addr(0);
    char res[] = SERIAL_RES_NAME;
    ASSERT_EQ(vsockAttach(p.sock, SERIAL_RES_TYPE, res, p.rec.key(), &addr, vsx::notif, 0), 0u);
    vsx::pump_until([&] { return p.rec.count(VSOCK_NOTIF_ATTACHED) == 1; });
    ASSERT_EQ(vsockEnable(p.sock, 0), 0u);
    vsx::pump_until([&] { return p.rec.count(VSOCK_NOTIF_ENABLED) == 1; });
    // Output gathered so far is thrown away, so that later comparisons see only what the test
    // itself causes.
    plat_duart_line_take();
}

/* Task side: keys on the line, at most a FIFO's worth before the board takes them. */
void type(const std::string &keys)
{
    // The 1101 keys of the overlong line go in as 68 chunks of 16 and one of 13.
    for (size_t i = 0; i < keys.size(); i += 16) {
        std::string chunk = keys.substr(i, 16);
        plat_duart_line_inject(chunk.data(), chunk.size());
        plat_boundary();  // the interrupt handler takes them
    }
}

void mask_serial_interrupt()
{
    // This overwrites the whole register with the mask bit alone, so unmasking needs a full value
    // written back, not just the bit cleared.
    plat_reg_write32(M8568_CCSR_BASE + PIC_II(M8568_II_DUART) + PIC_VPR, PIC_VPR_MSK);
}

class Serial : public vsx::LayerTest {
protected:
    void SetUp() override
    {
        vsx::LayerTest::SetUp();
        kfx::spawn(SERIAL_TASK_NAME, tsk_serial, 2);
    }
};

TEST_F(Serial, TypedLineIsEchoedEditedAndDeliveredWithItsCarriageReturn)
{
    // Static because the task's lambda captures nothing; the assignment below clears what an
    // earlier run of the same test left in it.
    static Port p;
    p = Port{};
    kfx::spawn_fn("user", 10, [] {
        open_port(p);
        type("ab\bc\r");
        vsx::pump_until([] { return p.rec.count(VSOCK_NOTIF_RX) == 1; });
    });
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_RX), 1) << kfx::log_dump();
    const vsx::Event *e = p.rec.last(VSOCK_NOTIF_RX);
    // The length goes 1, 2 with "ab", back to 1 on the backspace, 2 with "c" and 3 with the
    // carriage return; the appended NUL makes 4.
    EXPECT_EQ(e->length, 4u);
    EXPECT_EQ(e->bytes, std::string("ac\r\0", 4));
    // The echo is the raw keys, backspace included, since each one is echoed before the line is
    // edited.
    EXPECT_EQ(plat_duart_line_take(), "ab\bc\r");
}

TEST_F(Serial, BackspaceOnAnEmptyLineChangesNothing)
{
    static Port p;
    p = Port{};
    kfx::spawn_fn("user", 10, [] {
        open_port(p);
        // The length is unsigned, so a backspace at zero must not decrement it; the frame then
        // holds just "x", CR and NUL.
        type("\b\bx\r");
        vsx::pump_until([] { return p.rec.count(VSOCK_NOTIF_RX) == 1; });
    });
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_RX), 1);
    EXPECT_EQ(p.rec.last(VSOCK_NOTIF_RX)->bytes, std::string("x\r\0", 3));
}

TEST_F(Serial, OverlongLineIsCutIntoAFullFrameAndTheRest)
{
    static Port p;
    p = Port{};
    kfx::spawn_fn("user", 10, [] {
        open_port(p);
        type(std::string(1100, 'k') + "\r");
        vsx::pump_until([] { return p.rec.count(VSOCK_NOTIF_RX) == 2; });
    });
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_RX), 2);
    // The first 1024 keys fill a slot, and key 1025 closes it. A full frame has no room for the
    // NUL, so its length stays 1024.
    EXPECT_EQ(p.rec.events[p.rec.events.size() - 2].length, 1024u);
    EXPECT_EQ(p.rec.last(VSOCK_NOTIF_RX)->length, 78u);  // 76 keys, CR and NUL
}

TEST_F(Serial, LineFeedGoesOutAfterACarriageReturn)
{
    static Port p;
    p = Port{};
    kfx::spawn_fn("user", 10, [] {
        open_port(p);
        vsockTx(p.sock, vsx::frame(p.pool, "x\n"), 0);
        vsx::pump_until([] { return p.rec.count(VSOCK_NOTIF_TXCOMPLETE) == 1; });
    });
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_TXCOMPLETE), 1);
    EXPECT_EQ(p.rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, 0u);
    EXPECT_EQ(plat_duart_line_take(), "x\r\n");
}

TEST_F(Serial, OverlongFrameIsRefused)
{
    static Port p;
    p = Port{};
    kfx::spawn_fn("user", 10, [] {
        open_port(p);
        // One byte over the limit. Level 1 refuses it, and the status op_tx returns reaches the
        // socket as a TX COMPLETE with nothing sent.
        vsockTx(p.sock, vsx::frame(p.pool, std::string(1025, 'z')), 0);
        vsx::pump_until([] { return p.rec.count(VSOCK_NOTIF_TXCOMPLETE) == 1; });
    });
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_TXCOMPLETE), 1);
    EXPECT_EQ(p.rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, UART_ERR_TOO_LONG);
    EXPECT_EQ(plat_duart_line_take(), "");
}

TEST_F(Serial, BusyLineQueuesThirtyThreeFramesAndRefusesMore)
{
    static Port p;
    p = Port{};
    kfx::spawn_fn("user", 10, [] {
        // The socket must allow at least 35 frames outstanding, so that the refusal comes from the
        // port and not from the socket's own limit.
        open_port(p, 64);
        // With the port's interrupt held off the first frame stays on the line.
        mask_serial_interrupt();
        // Frame 0 goes to the line, frames 1 to 33 fill the queue and frame 34 is refused.
        for (int i = 0; i < 35; i++)
            vsockTx(p.sock, vsx::frame(p.pool, std::string(1, (char)('A' + i))), 0);
        // The accepted frames cannot complete while the interrupt is masked, so the one completion
        // here is the refusal.
        vsx::pump_until([] { return p.rec.count(VSOCK_NOTIF_TXCOMPLETE) >= 1; });
    });
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_TXCOMPLETE), 1) << kfx::log_dump();
    EXPECT_EQ(p.rec.last(VSOCK_NOTIF_TXCOMPLETE)->status, UART_ERR_BUSY);
    EXPECT_EQ(p.rec.last(VSOCK_NOTIF_TXCOMPLETE)->bytes, std::string(1, (char)('A' + 34)));
    plat_reg_write32(M8568_CCSR_BASE + PIC_II(M8568_II_DUART) + PIC_VPR, 0x008E0500);
    // With the interrupt back, each completion starts the next queued frame, and the 34 accepted
    // ones leave in the order they were sent.
    kfx::run();
    ASSERT_EQ(p.rec.count(VSOCK_NOTIF_TXCOMPLETE), 35);
    std::string expect;
    for (int i = 0; i < 34; i++)
        expect += (char)('A' + i);
    EXPECT_EQ(plat_duart_line_take(), expect);
    for (const vsx::Event &e : p.rec.events) {
        if (e.type == VSOCK_NOTIF_TXCOMPLETE && e.bytes != std::string(1, (char)('A' + 34))) {
            EXPECT_EQ(e.status, 0u) << e.bytes;
        }
    }
}

}  // namespace
