// The TSI driver on the FPGA model: the configuration load and its handshake failures, the boot
// step, the connection memory's words and queries, range checks, read-back failures, bytes
// between the banks, the port report and the error record.
#include <string.h>

#include <vector>

#include "linefx.h"
#include "plat/dev.h"
#include "plat/regmap/qz9_cpld.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "rko/qzspec.h"
#include "rko/tsa.h"
#include "rko/tsi.h"

using linefx::in_task;

namespace {

// Reads one CPLD register, given its offset from the CPLD base.
uint8_t cpld(uint32_t off)
{
    return plat_reg_read8(QZ9_CPLD_BASE + off);
}

// Tells whether the connection memory is all zero from its base to the end of the 64 KB space,
// checking one 16-bit word at a time.
bool conn_memory_clear()
{
    // The offset is 32 bits wide so that it can reach 0x10000 and end the loop; a 16-bit one would
    // wrap to 0.
    for (uint32_t off = TSI_CONNECT_BASE; off < 0x10000u; off += 2)
        if (plat_tsi_conn(off) != 0)
            return false;
    return true;
}

class Tsi : public linefx::LineTest {
protected:
    void SetUp() override
    {
        tsictx = nullptr;
        LineTest::SetUp();
        UINT32 st = 1;
        // Makes the driver context alone and loads no image. The tests of the boot step clear the
        // context again and leave it to tsi_init.
        in_task([&] { st = tsi_init_ctx(); });
        ASSERT_EQ(st, 0u);
    }
};

// ---- the configuration load -------------------------------------------------------------

TEST_F(Tsi, ABadHeaderWordIsRefusedBeforeTheCpldIsTouched)
{
    struct Row {
        UINT32 w0, w1;
        const char *text;
    };
    // In each row one of the two header words is wrong and the other is right, so both checks are
    // reached.
    const Row rows[] = {
        {0xFFFFFFFEu, 0x5599AA66u, "Exp 0xffffffff Got 0xFFFFFFFE"},
        {0xFFFFFFFFu, 0x5599AA67u, "Exp 0x5599aa66 Got 0x5599AA67"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        std::vector<UINT8> img(64, 0);
        for (int i = 0; i < 4; i++) {
            // The header words are stored high byte first: 0x5599AA67 becomes 55 99 AA 67 in bytes
            // 4 to 7.
            img[i] = (UINT8)(r.w0 >> (24 - 8 * i));
            img[4 + i] = (UINT8)(r.w1 >> (24 - 8 * i));
        }
        // Set beforehand so that a load that started would be noticed: it would have cleared this
        // bit.
        plat_reg_write8(QZ9_CPLD_BASE + QZ9_CPLD_OFF(tsiConfig), TSI_CPLD_CFG_RUN);
        UINT32 st = 0;
        in_task([&] { st = tsi_program_image(img.data(), (UINT32)img.size()); });
        EXPECT_EQ(st, 0x0E00000Bu);
        EXPECT_EQ(kfx::log_count(r.text, "tsi_program"), 1) << kfx::log_dump();
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiConfig)) & TSI_CPLD_CFG_RUN, TSI_CPLD_CFG_RUN);  // not cleared
        EXPECT_EQ(plat_tsi_image_bytes(), 0u);
    }
}

TEST_F(Tsi, TheBootStepLoadsTheImageAndProgramsTheStartUpRegisters)
{
    UINT32 st = 1;
    // SetUp already made a context. It is dropped so that the one checked below must come from
    // tsi_init.
    tsictx = nullptr;
    in_task([&] { st = tsi_init(nullptr); });
    ASSERT_EQ(st, 0u) << kfx::log_dump();
    EXPECT_TRUE(plat_tsi_configured());
    EXPECT_EQ(plat_tsi_image_bytes(), TSI_IMAGE_BYTES);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiCtl)) & TSI_CPLD_CTL_DATAPATH, 0);  // closed again
    // After a good load RUN is still set and DONE has come up.
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiConfig)) & (TSI_CPLD_CFG_RUN | TSI_CPLD_CFG_DONE),
              TSI_CPLD_CFG_RUN | TSI_CPLD_CFG_DONE);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK), 0x8F00);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_H100_STREAM), 0xFFFF);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CONTROL_STATUS), TSI_CS_SNAP);
    ASSERT_NE(tsictx, nullptr);
    EXPECT_EQ(tsictx->tsi_id, 0x21545349u);
    EXPECT_EQ(tsictx->tsi_endid, 0x3C545349u);
    // This is not the number of rows in use in local.stream: the count is 3, yet the row at index
    // 5 is filled too. Do not use it as a bound for that table.
    EXPECT_EQ(tsictx->local_cnt, 3u);
    EXPECT_EQ(tsictx->local.stream[2].connection, 161u);
    EXPECT_EQ(tsictx->local.stream[0].connection, 176u);
    EXPECT_EQ(tsictx->local.stream[5].connection, 240u);
    // The same address, so callers work on the table inside the context and not on a copy.
    EXPECT_EQ(swi_get_local_map(), &tsictx->local);
    EXPECT_EQ(swi_get_local_count(), 3u);
}

TEST_F(Tsi, EachStuckHandshakeLineEndsTheLoadWithItsLogLine)
{
    struct Row {
        unsigned line;
        int level;
        const char *text;
    };
    // Level 1 holds a line high and 0 holds it low. Each of the three lines is tried both ways, as
    // the load waits for it to go low and later to come up.
    const Row rows[] = {
        {PLAT_TSI_LINE_PROGRAM, 1, "Program pin remain high"},
        {PLAT_TSI_LINE_INIT, 1, "Init pin remain high"},
        {PLAT_TSI_LINE_DONE, 1, "Done pin remain high"},
        {PLAT_TSI_LINE_PROGRAM, 0, "Program pin remain low"},
        {PLAT_TSI_LINE_INIT, 0, "Init pin remain low"},
        {PLAT_TSI_LINE_DONE, 0, "Done pin remain low"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        plat_tsi_set_stuck(r.line, r.level);
        UINT32 st = 0;
        in_task([&] { st = tsi_program(); });
        // Releases the line before the checks, so that a stuck line does not spoil the next row.
        plat_tsi_set_stuck(r.line, -1);
        // The code is the same for all six failures, so the log line is what tells which step
        // stopped.
        EXPECT_EQ(st, 0x0E000017u);
        EXPECT_EQ(kfx::log_count(r.text, "tsi_program"), 1) << kfx::log_dump();
        // The data path has to be closed after a failed load as well, not just after a good one.
        EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiCtl)) & TSI_CPLD_CTL_DATAPATH, 0);
    }
}

TEST_F(Tsi, AFailedBootLoadLogsAndLeavesTheDataPathClosed)
{
    // DONE held low lets the earlier handshakes pass and fails at the end of the load.
    plat_tsi_set_stuck(PLAT_TSI_LINE_DONE, 0);
    tsictx = nullptr;
    UINT32 st = 0;
    in_task([&] { st = tsi_init(nullptr); });
    EXPECT_EQ(st, 0x0E000017u);
    // The code is logged without its leading zero, so a search for 0x0E000017 would miss it.
    EXPECT_EQ(kfx::log_count("** Failed ** 0xe000017", "tsiInit"), 1) << kfx::log_dump();
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiCtl)) & TSI_CPLD_CTL_DATAPATH, 0);
    EXPECT_EQ(cpld(QZ9_CPLD_OFF(tsiConfig)) & (TSI_CPLD_CFG_PROGRAM | TSI_CPLD_CFG_RUN), 0);
    // A failed load leaves no context behind.
    EXPECT_EQ(tsictx, nullptr);
}

// ---- register access --------------------------------------------------------------------

TEST_F(Tsi, AWriteFillsAndEmptyRequestsAreRefused)
{
    UINT32 wst = 0, rst = 0, fill = 1;
    UINT16 words[4] = {};
    in_task([&] {
        UINT16 v = 0x8033;
        // The source is one word and the 3 is the number of times it is written, so one variable
        // is enough.
        fill = tsi_write(0xC000, &v, 3);
        // Reads one word more than was written; the fourth must be 0, which shows that the fill
        // stopped in time.
        tsi_read(0xC000, words, 4);
        // Missing data and, in the next call, a count of 0 are both refused with 0x0E00000B.
        wst = tsi_write(0xC000, nullptr, 1);
        rst = tsi_read(0xC000, words, 0);
    });
    EXPECT_EQ(fill, 0u);
    EXPECT_EQ(words[0], 0x8033);
    EXPECT_EQ(words[1], 0x8033);
    EXPECT_EQ(words[2], 0x8033);
    EXPECT_EQ(words[3], 0);
    EXPECT_EQ(wst, 0x0E00000Bu);
    EXPECT_EQ(rst, 0x0E00000Bu);
    EXPECT_EQ(kfx::log_count("TSI write requested with no data to write", "tsi_write"), 1);
    EXPECT_EQ(kfx::log_count("TSI read requested with no data to read", "tsi_read"), 1);
}

// ---- connection memory --------------------------------------------------------------------

TEST_F(Tsi, ConnectPatternAndQueryWriteAndDecodeTheirWords)
{
    UINT32 c = 1, p = 1, q1 = 1, q2 = 1, q3 = 0;
    // Filled with 9, a value that no result here has, so an output that the query leaves alone can
    // be told from one it sets.
    UINT32 sb = 9, ss = 9, sx = 9, mode = 9, pat = 9;
    UINT32 mode2 = 9, pat2 = 9;
    UINT32 nb = 9, ns = 9, nx = 9, nmode = 9, npat = 9;
    in_task([&] {
        // The source end point comes first, then the destination, and the last argument asks for
        // the reverse direction. With 0 just the destination's word is written.
        c = tsi_makeConnection(0, 3, 7, 1, 2, 0, 0);
        q1 = tsi_queryConnect(1, 2, 0, &sb, &ss, &sx, &mode, &pat);
        p = tsi_sendPattern(0, 5, 10, 0x7E);
        UINT32 d = 0;
        q2 = tsi_queryConnect(0, 5, 10, &d, &d, &d, &mode2, &pat2);
        q3 = tsi_queryConnect(0, 6, 1, &nb, &ns, &nx, &nmode, &npat);
    });
    EXPECT_EQ(c, 0u);
    // The word is 0xC000 for a connection, the source bank 2 (H.100) in bits 12 and 13, the stream
    // 3 << 7 and the slot 7: together 0xE187. Its address, 0xE000, is QE stream 0, slot 0.
    EXPECT_EQ(plat_tsi_conn(0xE000), 0xE187);
    EXPECT_EQ(plat_tsi_conn(0xC30E), 0);  // mode 0: one way only
    EXPECT_EQ(q1, 0u);
    EXPECT_EQ(sb, 0u);
    EXPECT_EQ(ss, 3u);
    EXPECT_EQ(sx, 7u);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(pat, 9u);  // untouched
    EXPECT_EQ(p, 0u);
    // Stream 5 and slot 10 give 0xC000 + 0x500 + 0x14, and the pattern 0x7E is stored with bit 15
    // set.
    EXPECT_EQ(plat_tsi_conn(0xC514), 0x807E);
    EXPECT_EQ(q2, 0u);
    EXPECT_EQ(mode2, 1u);
    EXPECT_EQ(pat2, 0x7Eu);
    // An output with nothing on it is answered with a code of its own, but the query still sets
    // the mode and clears the other outputs.
    EXPECT_EQ(q3, 0x0E000007u);
    EXPECT_EQ(nmode, 0u);
    EXPECT_EQ(nb + ns + nx + npat, 0u);
}

TEST_F(Tsi, ABothWayConnectionWritesTheReverseWordAndQueriesConvertTheQeStream)
{
    UINT32 st = 1, q = 1, sb = 9, ss = 9, sx = 9, mode = 9, pat = 0;
    in_task([&] {
        st = tsi_makeConnection(0, 3, 7, 1, 3, 5, 1);
        q = tsi_queryConnect(0, 3, 7, &sb, &ss, &sx, &mode, &pat);
    });
    EXPECT_EQ(st, 0u);
    // Bus-1 stream 3 is stream 1 of the QE bank, as bus-1 streams 2 and 3 make up that bank.
    // Callers keep using the bus-1 number, and the query converts back to it.
    EXPECT_EQ(plat_tsi_conn(0xE000 | 1 << 8 | 5 << 1), 0xE187);
    EXPECT_EQ(plat_tsi_conn(0xC30E), 0xC000 | 3 << 12 | 1 << 7 | 5);
    EXPECT_EQ(q, 0u);
    EXPECT_EQ(sb, 1u);
    EXPECT_EQ(ss, 3u);  // QE bank stream 1 is the bus-1 stream 3
    EXPECT_EQ(sx, 5u);
    EXPECT_EQ(mode, 2u);
    UINT32 b = 1;
    // Takes the destination end point, whose word then reads 0.
    in_task([&] { b = tsi_breakConnection(1, 3, 5); });
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(plat_tsi_conn(0xE000 | 1 << 8 | 5 << 1), 0);
}

TEST_F(Tsi, EveryEndPointIsRangeCheckedBeforeAnyAccess)
{
    struct Row {
        UINT32 bus, stream, slot, code;
    };
    // Each row has one bad part, just past its limit or far beyond it: buses are 0 and 1, streams
    // 0 to 31 on bus 0 and 0 to 3 on bus 1, slots 0 to 127. The value 0xFFFFFFFF would slip
    // through a signed comparison.
    const Row rows[] = {
        {2, 0, 0, 0x0E000004u},   {0xFFFFFFFFu, 0, 0, 0x0E000004u},
        {0, 32, 0, 0x0E000002u},  {1, 4, 0, 0x0E000002u},
        {0, 0, 128, 0x0E000010u}, {1, 3, 0xFFFFFFFFu, 0x0E000010u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.bus << "," << r.stream << "," << r.slot);
        UINT32 got[6] = {};
        in_task([&] {
            UINT32 d = 0;
            UINT8 byte = 0;
            // The bad end point is given first as the source and then as the destination. With
            // both directions asked for, checking one end late would leave a word of the other
            // behind.
            got[0] = tsi_makeConnection(r.bus, r.stream, r.slot, 0, 0, 0, 1);
            got[1] = tsi_makeConnection(0, 0, 0, r.bus, r.stream, r.slot, 1);
            got[2] = tsi_breakConnection(r.bus, r.stream, r.slot);
            got[3] = tsi_sendPattern(r.bus, r.stream, r.slot, 0x55);
            got[4] = tsi_receivePattern(r.bus, r.stream, r.slot, &byte);
            got[5] = tsi_queryConnect(r.bus, r.stream, r.slot, &d, &d, &d, &d, &d);
        });
        for (UINT32 g : got)
            EXPECT_EQ(g, r.code);
        EXPECT_TRUE(conn_memory_clear());
        EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK), 0);
        EXPECT_EQ(tsictx->error.last.ccode, r.code);
    }
}

TEST_F(Tsi, AReadBackThatNeverMatchesFailsAndIsRecorded)
{
    struct Row {
        unsigned corrupt;
        UINT32 code;
    };
    // Nine spoiled reads still end in success and ten in failure, so the driver reads back up to
    // ten times.
    const Row rows[] = {{9, 0}, {10, 0x0E00000Eu}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.corrupt);
        plat_tsi_corrupt_reads(r.corrupt);
        UINT32 st = 1;
        in_task([&] { st = tsi_makeConnection(0, 3, 7, 1, 2, 0, 1); });
        // Turned off again so that leftover spoiled reads do not reach later accesses.
        plat_tsi_corrupt_reads(0);
        EXPECT_EQ(st, r.code);
    }
    EXPECT_EQ(kfx::log_count("destAddr=0xe000 dataVal=0xe187 readData=0xe186", "tsi_mConn"), 1)
        << kfx::log_dump();
    EXPECT_EQ(tsictx->error.last.ccode, 0x0E00000Eu);
    EXPECT_STREQ(tsictx->error.last.func_name, "tsi_makeConnection");
    // The record keeps the address of the word that failed, here QE stream 0, slot 0.
    EXPECT_EQ(tsictx->error.last.info[3], 0xE000u);
}

TEST_F(Tsi, BytesPassBetweenTheBanksAndAreSampled)
{
    UINT32 st[4] = {1, 1, 1, 1};
    in_task([&] {
        st[0] = tsi_makeConnection(0, 5, 10, 1, 2, 0, 1);   // H.100 <-> QE stream 0 slot 0
        st[1] = tsi_makeConnection(1, 3, 1, 1, 0, 6, 0);    // QE stream 1 slot 1 -> framer 2, slot 1
        st[2] = tsi_makeConnection(1, 0, 6, 0, 7, 2, 0);    // framer -> H.100 (0, 7, 2)
        st[3] = tsi_sendPattern(0, 9, 4, 0x13);
    });
    for (UINT32 s : st)
        EXPECT_EQ(s, 0u);
    // The model returns -1 for an output that has had no byte, which keeps it apart from a byte of
    // 0.
    EXPECT_EQ(plat_tsi_output(TSI_BANK_QE, 0, 0), -1);  // nothing received yet
    // A byte fed in on one end must come out on the other end it is joined to. The two directions
    // use different values, 0x42 and 0x24, so a mix-up would show.
    plat_tsi_input(TSI_BANK_H1X0, 5, 10, 0x42);
    EXPECT_EQ(plat_tsi_output(TSI_BANK_QE, 0, 0), 0x42);
    plat_tsi_input(TSI_BANK_QE, 0, 0, 0x24);
    EXPECT_EQ(plat_tsi_output(TSI_BANK_H1X0, 5, 10), 0x24);
    plat_tsi_input(TSI_BANK_QE, 1, 1, 0x99);
    EXPECT_EQ(plat_tsi_output(TSI_BANK_FRAMER, 0, 6), 0x99);
    plat_tsi_input(TSI_BANK_FRAMER, 0, 6, 0x66);
    EXPECT_EQ(plat_tsi_output(TSI_BANK_H1X0, 7, 2), 0x66);
    UINT8 got[4] = {};
    in_task([&] {
        tsi_receivePattern(1, 2, 0, &got[0]);   // the QE input
        tsi_receivePattern(0, 5, 10, &got[1]);  // the bus as this board drives it
        tsi_receivePattern(0, 7, 2, &got[2]);
        tsi_receivePattern(0, 9, 4, &got[3]);   // a pattern on the bus
    });
    EXPECT_EQ(got[0], 0x24);
    // The byte 0x42 was fed in on this slot, but the board itself drives 0x24 there, and the
    // driven byte is what the sample gives.
    EXPECT_EQ(got[1], 0x24);
    EXPECT_EQ(got[2], 0x66);
    EXPECT_EQ(got[3], 0x13);
}

TEST_F(Tsi, TheSwitchResetClearsTheConnectionsAndEnablesTheSwitch)
{
    UINT32 st = 1;
    in_task([&] {
        // Gives the reset something to clear; on an empty memory the check below would prove
        // nothing.
        tsi_sendPattern(0, 1, 1, 0x10);
        tsi_makeConnection(0, 3, 7, 1, 2, 0, 1);
        st = tsi_init_layer();
    });
    EXPECT_EQ(st, 0u);
    EXPECT_TRUE(conn_memory_clear());
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK), 0x8F00);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_H100_STREAM), 0xFFFF);
    EXPECT_EQ(tsictx->status.state, 1u);
    in_task([] { tsi_disableTSI(); });
    EXPECT_EQ(plat_tsi_reg(TSI_REG_CLOCK), 0);
    EXPECT_EQ(plat_tsi_reg(TSI_REG_H100_STREAM), 0);
    // Rate 1 reads back as 0x5555, which is 1 in each two-bit field; the 0xFFFF after the reset is
    // 3 in each.
    in_task([] { tsi_setStreamRates(1); });
    EXPECT_EQ(plat_tsi_reg(TSI_REG_H100_STREAM), 0x5555);
}

// ---- the port report ------------------------------------------------------------------------

TEST_F(Tsi, ThePortReportFindsSlotsJoinedToAnH100StreamPair)
{
    // Static storage keeps the 3612-byte report off the stack.
    static SWIX_COMM_PORT_ALL rep;
    UINT32 small = 0, ok = 1;
    in_task([&] {
        // One byte short of the full size is refused.
        small = tsi_getPortConfig(&rep, sizeof rep - 1);
        tsi_makeConnection(0, 4, 9, 1, 2, 0, 0);   // port 1 receives from (0, 4, 9)
        tsi_makeConnection(1, 2, 0, 0, 5, 9, 0);   // and sends on (0, 5, 9)
        // Slot 2 belongs to port 3, as slot 0 belongs to port 1. With no connection back it is
        // reported as 0xFF, the same as port 2, which has none at all.
        tsi_makeConnection(0, 7, 3, 1, 2, 2, 0);   // slot 2: received only, no pair back
        ok = tsi_getPortConfig(&rep, sizeof rep);
    });
    EXPECT_EQ(sizeof rep, 3612u);
    EXPECT_EQ(small, 0x0E000014u);
    ASSERT_EQ(ok, 0u);
    EXPECT_EQ(rep.port[1].interm.bus, 0u);
    EXPECT_EQ(rep.port[1].interm.stream, 4u);
    EXPECT_EQ(rep.port[1].interm.timeslot, 9u);
    EXPECT_EQ(rep.port[1].outterm.stream, 5u);
    EXPECT_EQ(rep.port[1].outterm.timeslot, 9u);
    // A bus of 0xFF marks a port without a joined pair, up to the last one, 128.
    EXPECT_EQ(rep.port[2].interm.bus, 0xFFu);
    EXPECT_EQ(rep.port[3].interm.bus, 0xFFu);
    EXPECT_EQ(rep.port[128].outterm.bus, 0xFFu);

    // With the rows marked unused the report has no stream to work from and fails with 0x0E000007,
    // although the connections made above are still in place.
    for (SWIX_LOCAL_INFO &row : tsictx->local.stream)
        row.connection = SWIX_CONN_UNUSED;
    UINT32 none = 0;
    in_task([&] { none = tsi_getPortConfig(&rep, sizeof rep); });
    EXPECT_EQ(none, 0x0E000007u);
}

// ---- the error record ---------------------------------------------------------------------

TEST(SwiResult, KeepsTheFirstAndTheLastError)
{
    SWI_RESULTS r;
    // The record must start zeroed, so that the check after the ignored call sees a code of 0.
    memset(&r, 0, sizeof r);
    // A code of 0 is success and is not recorded, so it does not take the place of the first
    // error.
    swiLogResult(&r, "ignored", 0, 1, 2, 3, 4, 5);
    EXPECT_EQ(r.last.ccode, 0u);
    swiLogResult(&r, "first", 0x0E000004u, 1, 2, 3, 4, 5);
    // The second error replaces just the last record. Its name has 37 characters and is cut to 31,
    // and the five numbers go to info[0] to info[4] in order.
    swiLogResult(&r, "a_function_name_of_more_than_31_chars", 0x0E000007u, 6, 7, 8, 9, 10);
    EXPECT_STREQ(r.first.func_name, "first");
    EXPECT_EQ(r.first.ccode, 0x0E000004u);
    EXPECT_EQ(r.first.info[4], 5u);
    EXPECT_EQ(r.last.ccode, 0x0E000007u);
    EXPECT_EQ(strlen(r.last.func_name), 31u);
    EXPECT_EQ(r.last.info[0], 6u);
}

}  // namespace
