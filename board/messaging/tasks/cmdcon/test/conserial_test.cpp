// The console over its serial transport on a test board: "$console" and "$serial" as they run
// on the board, keys typed on the DUART model's line, and what the line shows back.
#include <gtest/gtest.h>

#include <string>

#include "../contrans.h"
#include "kfixture.h"
#include "plat/cpu.h"
#include "plat/duart_line.h"
#include "rko/svcq.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "uart.h"
#include "vsock_fixture.h"

namespace {

class ConsoleSerial : public vsx::LayerTest {
protected:
    void SetUp() override
    {
        vsx::LayerTest::SetUp();
        ASSERT_EQ(cmd_init(), 0u);
        kfx::spawn(SERIAL_TASK_NAME, tsk_serial, 2);
        kfx::spawn("$console", tsk_console, 2, 16192);
        kfx::run();
        kfx::advance_ms(600);  // the console opens its transports after its start-up delay
        plat_duart_line_take();
    }

    /* Types keys (at most a FIFO's worth at a time) and runs the board until it is idle. */
    std::string type(const std::string &keys)
    {
        for (size_t i = 0; i < keys.size(); i += 16) {
            std::string chunk = keys.substr(i, 16);
            plat_duart_line_inject(chunk.data(), chunk.size());
            kfx::advance_ms(2);
        }
        kfx::advance_ms(20);
        return plat_duart_line_take();
    }
};

TEST_F(ConsoleSerial, TransportOpensOnTheSerialResourceOnly)
{
    TASK_VSOCK *ser = con_transport(CON_T_SERIAL);
    ASSERT_NE(ser, nullptr);
    EXPECT_EQ(ser->state, (UINT32)CON_TS_ENABLED) << kfx::log_dump();
    EXPECT_STREQ(ser->name, "$console_Serial_0");
    // No "HBUS" or "UDP" resource on this board: those rows stay closed, nothing is logged.
    EXPECT_EQ(con_transport(CON_T_HBUS)->state, (UINT32)CON_TS_CREATED);
    EXPECT_EQ(kfx::log_count("con_vsock"), 0) << kfx::log_dump();
}

// "$serial" starting only after the console's start-up delay: the console finds its resource on
// a later look and is reachable on it.
class ConsoleLateSerial : public vsx::LayerTest {};

TEST_F(ConsoleLateSerial, TransportOpensWhenItsResourceComesLate)
{
    ASSERT_EQ(cmd_init(), 0u);
    kfx::spawn("$console", tsk_console, 2, 16192);
    // a task of the board creates "$serial" a second after the console's start-up delay
    kfx::spawn_fn("$later", 20, [] {
        GPTIMER *t = timer_create(nullptr, [](GPTIMER *self, void *) {
            timer_destroy(self);
            rko_task_create(SERIAL_TASK_NAME, tsk_serial, 2, 0, 0, nullptr);
        });
        timer_start(t, 1500, GPT_ONESHOT);
    });
    kfx::run();
    kfx::advance_ms(600);
    EXPECT_EQ(con_transport(CON_T_SERIAL)->state, (UINT32)CON_TS_CREATED);
    kfx::advance_ms(3000);
    EXPECT_EQ(con_transport(CON_T_SERIAL)->state, (UINT32)CON_TS_ENABLED) << kfx::log_dump();
    EXPECT_EQ(con_transport(CON_T_HBUS)->state, (UINT32)CON_TS_CREATED);
    EXPECT_EQ(kfx::log_count("con_vsock"), 0) << kfx::log_dump();
    plat_duart_line_take();
    plat_duart_line_inject("\r", 1);
    kfx::advance_ms(20);
    EXPECT_EQ(plat_duart_line_take(), "\r(0) [con] >");
}

TEST_F(ConsoleSerial, LineIsEchoedAnsweredAndPrompted)
{
    std::string out = type("[cmd] outlinex\bs 1\r");
    EXPECT_EQ(out.substr(0, 19), "[cmd] outlinex\bs 1\r");
    std::string rest = out.substr(19);
    EXPECT_EQ(rest.substr(0, 2), "\r\n");  // the empty line before every answer
    EXPECT_NE(rest.find("Test line        1 of        1 ........4"), std::string::npos) << rest;
    EXPECT_EQ(rest.substr(rest.size() - 13), "\r\n(0) [con] >") << rest;
}

TEST_F(ConsoleSerial, CommentsAndEmptyLinesGetAPromptOnly)
{
    EXPECT_EQ(type("\r"), "\r(0) [con] >");
    EXPECT_EQ(type("# note\r"), "# note\r(0) [con] >");
}

TEST_F(ConsoleSerial, OnlyTheFirst80CharactersOfALineCount)
{
    // The parameter stands past the 80th character: the command does not see it.
    std::string line = "[cmd] outlines" + std::string(70, ' ') + "2";
    std::string out = type(line + "\r");
    EXPECT_NE(out.find("ERROR: Expecting: outlines <number of output lines>"), std::string::npos)
        << out;
}

TEST_F(ConsoleSerial, UartSetShowsTheLevelOneContext)
{
    std::string out = type("[uart] info\r");
    EXPECT_NE(out.find("UART Info Block"), std::string::npos) << out;
    EXPECT_NE(out.find("uart no:    0"), std::string::npos) << out;
    EXPECT_NE(out.find("Timers enabled:  FALSE     FIFO enabled:   TRUE"), std::string::npos)
        << out;
    EXPECT_NE(out.find("txFrames:   "), std::string::npos) << out;
}

TEST_F(ConsoleSerial, ManyLinesOfOutputAllArriveInOrder)
{
    std::string out = type("[cmd] outlines 200\r");
    size_t last = 0;
    for (int i = 1; i <= 200; i++) {
        char want[40];
        snprintf(want, sizeof want, "Test line %8d of %8d", i, 200);
        size_t at = out.find(want, last);
        ASSERT_NE(at, std::string::npos) << i;
        last = at;
    }
    EXPECT_EQ(out.substr(out.size() - 11), "(0) [con] >");
}

}  // namespace
