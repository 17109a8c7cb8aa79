// The I2C devices through their resources: readings in the message's units, bus faults as
// errors, the EEPROM's page-split writes on the bus trace, and the power monitor's polled ADC.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "boardtest.h"
#include "plat/regmap/i2c.h"

namespace {

using bdt::BoardTest;

class I2cDevices : public BoardTest {};

// Messages of one device address (either direction) on the trace.
std::vector<PLAT_I2C_MSG> of(uint8_t addr, bool writes_only = false)
{
    std::vector<PLAT_I2C_MSG> v;
    // The address byte holds the 7-bit address above the direction bit, which is 0 for a write:
    // 0xA4 >> 1 is 0x52, and 0xA5 is a read of the same device.
    for (const PLAT_I2C_MSG &m : plat_i2c_messages())
        if ((m.addr_byte >> 1) == addr && (!writes_only || !(m.addr_byte & 1)))
            v.push_back(m);
    return v;
}

TEST_F(I2cDevices, TemperatureComesInTenthsAndTheFirstEnableConfiguresTheSensor)
{
    start(0);
    open(I2C_RESTYPE_TEMP_CPU, "Temp_CPU");
    std::vector<PLAT_I2C_MSG> w = of(I2C_ADDR_TEMP_CPU, true);
    ASSERT_EQ(w.size(), 1u);
    // The first byte of the write selects the register and the second is its value.
    EXPECT_EQ(w[0].data, (std::vector<uint8_t>{DS75_REG_CONFIG, 0x60}));
    // Key 100 keeps this socket's handle and answers apart from those of the first, which are
    // stored under the resource type.
    open(I2C_RESTYPE_TEMP_CPU, "Temp_CPU", 100);   // a second socket: no second write
    EXPECT_EQ(of(I2C_ADDR_TEMP_CPU, true).size(), 1u);

    request(I2C_RESTYPE_TEMP_CPU, QZSDC_FUNC_FIELDS);
    auto &a = answers(I2C_RESTYPE_TEMP_CPU);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].status, 0u);
    EXPECT_EQ(a[0].word(QZSDC_OFF_MSGTYPE), QZSDC_RESPONSE);
    EXPECT_EQ(a[0].word(QZSDC_OFF_CATEGORY), (UINT32)QZSDC_CAT_TEMPERATURE);
    EXPECT_EQ(std::string(a[0].msg.data() + QZSDC_OFF_FIELD_DESC(0)), "Temp_CPU");
    EXPECT_EQ(a[0].word(QZSDC_OFF_FIELD_DESC(0) + QZSDC_DESC_OFF_TYPE), (UINT32)QZSDC_FT_CELSIUS);
    // A type of 0 in the second descriptor shows that the sensor describes just one field.
    EXPECT_EQ(a[0].word(QZSDC_OFF_FIELD_DESC(1) + QZSDC_DESC_OFF_TYPE), 0u);

    // Inputs are signed tenths of a degree, but the field is unsigned: -25.0 C must come out as 0,
    // not as a huge wrapped number. The comparison below allows one unit, a tenth of a degree.
    const struct {
        int tenths;
        UINT32 shown;
    } cases[] = {{250, 250}, {-250, 0}, {855, 855}, {0, 0}};
    for (const auto &c : cases) {
        plat_i2c_set_temperature(I2C_ADDR_TEMP_CPU, c.tenths);
        request(I2C_RESTYPE_TEMP_CPU, QZSDC_FUNC_CURRENT);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.back().status, 0u);
        EXPECT_NEAR((double)a.back().current(0), (double)c.shown, 1.0) << c.tenths;
    }
}

TEST_F(I2cDevices, BusFaultsFailTheRequestAndTheBusRecovers)
{
    start(0);
    open(I2C_RESTYPE_TEMP_BOARD, "Temp_Board");
    plat_i2c_set_temperature(I2C_ADDR_TEMP_BOARD, 300);
    // The first two faults are injected with a count of 1 and have nothing to clear, so the
    // failing request must use them up. A stuck bus is a state that lasts until clear releases it.
    // In each case the next request has to succeed and read 30.0 C again, which shows that the
    // driver recovered.
    const struct {
        const char *what;
        std::function<void()> inject, clear;
        UINT32 status;
    } cases[] = {
        {"no acknowledge", [] { plat_i2c_inject_nak(1, I2C_ADDR_TEMP_BOARD, 1); }, [] {},
         I2C_ERR_NAK},
        {"arbitration lost", [] { plat_i2c_inject_arbitration_loss(1, 1); }, [] {},
         I2C_ERR_ARBITRATION},
        {"stuck bus", [] { plat_i2c_set_stuck(1, 1); }, [] { plat_i2c_set_stuck(1, 0); },
         I2C_ERR_BUS_STUCK},
    };
    auto &a = answers(I2C_RESTYPE_TEMP_BOARD);
    for (const auto &c : cases) {
        c.inject();
        request(I2C_RESTYPE_TEMP_BOARD, QZSDC_FUNC_CURRENT);
        ASSERT_FALSE(a.empty()) << c.what;
        EXPECT_EQ(a.back().status, c.status) << c.what;
        // The error must appear twice, as the status of the completed transfer and in the
        // message's own error word.
        EXPECT_EQ(a.back().word(QZSDC_OFF_ERRORCODE), c.status) << c.what;
        c.clear();
        request(I2C_RESTYPE_TEMP_BOARD, QZSDC_FUNC_CURRENT);
        EXPECT_EQ(a.back().status, 0u) << c.what;
        EXPECT_EQ(a.back().current(0), 300u) << c.what;
    }
}

TEST_F(I2cDevices, FunctionsADeviceLacksAreRefused)
{
    start(0);
    open(I2C_RESTYPE_TEMP_CPU, "Temp_CPU");
    request(I2C_RESTYPE_TEMP_CPU, QZSDC_FUNC_READ);
    // 9 stands for a function number the device does not support. Both refusals must still be
    // answered, in order, and must not keep the valid request after them from working.
    request(I2C_RESTYPE_TEMP_CPU, 9);
    request(I2C_RESTYPE_TEMP_CPU, QZSDC_FUNC_CURRENT);
    auto &a = answers(I2C_RESTYPE_TEMP_CPU);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].status, I2C_ERR_UNSUPPORTED);
    EXPECT_EQ(a[1].status, I2C_ERR_UNSUPPORTED);
    EXPECT_EQ(a[2].status, 0u);
}

// Byte i is seed + 7 * i, modulo 256. As 7 is odd, no value repeats within 256 bytes, so a piece
// written from the wrong offset cannot match by chance. Seed 3 starts 3, 10, 17.
std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(seed + i * 7);
    return s;
}

TEST_F(I2cDevices, EepromWritesSplitAtPagesOnTheTrace)
{
    start(0);
    open(I2C_RESTYPE_BOARD_EEPROM, "Board_EEPROM");
    // Opening the socket may already have caused bus traffic, so the list is emptied to leave only
    // what the request causes.
    plat_i2c_clear_messages();
    std::string data = pattern(100, 3);
    request(I2C_RESTYPE_BOARD_EEPROM, QZSDC_FUNC_WRITE, 0x10, 100, data);
    auto &a = answers(I2C_RESTYPE_BOARD_EEPROM);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].status, 0u);
    EXPECT_EQ(a[0].word(QZSDC_OFF_ACTUAL), 100u);

    // The 100 bytes from 0x10 must be cut at multiples of 32: 16 bytes reach 0x20, two full pages
    // reach 0x60, and 20 remain.
    const struct {
        UINT32 at, len;
    } pieces[] = {{0x10, 16}, {0x20, 32}, {0x40, 32}, {0x60, 20}};
    std::vector<PLAT_I2C_MSG> w = of(I2C_ADDR_BOARD_EEPROM, true);
    ASSERT_EQ(w.size(), 4u);
    UINT32 from = 0;
    for (size_t i = 0; i < 4; i++) {
        // Each write message starts with a two-byte memory address, high byte first, followed by
        // the data of its piece.
        ASSERT_EQ(w[i].data.size(), 2 + pieces[i].len);
        EXPECT_EQ(w[i].data[0] << 8 | w[i].data[1], (int)pieces[i].at);
        EXPECT_EQ(std::string(w[i].data.begin() + 2, w[i].data.end()),
                  data.substr(from, pieces[i].len));
        from += pieces[i].len;
    }
    char stored[100];
    plat_i2c_eeprom_peek(I2C_ADDR_BOARD_EEPROM, 0x10, stored, 100);
    EXPECT_EQ(std::string(stored, 100), data);

    // the same boundaries as tshark reads them from the pcap trace
    plat_i2c_trace_flush();
    // Without tshark the rest is skipped; the checks on the recorded messages and the stored bytes
    // have already run by then.
    if (system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed";
    std::string cmd = "tshark -r " + trace_path +
                      " -Y 'i2c.addr == 0x52' -T fields -e i2c.bus -e data.data 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> lines;
    char buf[1024];
    while (fgets(buf, sizeof buf, p) != nullptr) {
        std::string l = buf;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    std::vector<std::string> writes;
    // A line is the bus digit, a tab, then the message in hex. Characters 2 and 3 are therefore
    // the address byte, and a4 is 0x52 shifted left with the direction bit clear, which leaves out
    // reads.
    for (const std::string &l : lines)
        if (l.size() > 4 && l.compare(2, 2, "a4") == 0)
            writes.push_back(l);
    ASSERT_EQ(writes.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        char head[16];
        snprintf(head, sizeof head, "2\ta4%04x", pieces[i].at);
        EXPECT_EQ(writes[i].substr(0, 8), head);
        EXPECT_EQ(writes[i].size(), 8 + 2 * pieces[i].len);
    }
}

TEST_F(I2cDevices, AnEepromWriteInsideOnePageIsOneTransfer)
{
    start(0);
    open(I2C_RESTYPE_BOARD_EEPROM, "Board_EEPROM");
    // 0x45 to 0x4E lies within the page from 0x40 to 0x5F, so one transfer is enough. Two bytes at
    // 0x5F fall on both sides of a boundary and take two. A count of 0 succeeds without touching
    // the bus.
    const struct {
        UINT32 at, len;
        size_t transfers;
    } cases[] = {{0x00, 32, 1}, {0x45, 10, 1}, {0x5F, 2, 2}, {0x80, 0, 0}};
    for (const auto &c : cases) {
        plat_i2c_clear_messages();
        request(I2C_RESTYPE_BOARD_EEPROM, QZSDC_FUNC_WRITE, c.at, c.len, pattern(c.len, 1));
        EXPECT_EQ(answers(I2C_RESTYPE_BOARD_EEPROM).back().status, 0u) << c.at;
        EXPECT_EQ(answers(I2C_RESTYPE_BOARD_EEPROM).back().word(QZSDC_OFF_ACTUAL), c.len) << c.at;
        EXPECT_EQ(of(I2C_ADDR_BOARD_EEPROM, true).size(), c.transfers) << c.at;
    }
}

TEST_F(I2cDevices, EepromReadsWithinTheBlockOnly)
{
    start(0);
    open(I2C_RESTYPE_BOOT_EEPROM, "Boot_EEPROM");
    std::string data = pattern(64, 11);
    // The 64 bytes run from 0x1F8 to 0x237, so the read also covers a carry into the high address
    // byte at 0x200.
    plat_i2c_eeprom_load(I2C_ADDR_BOOT_EEPROM, 0x1F8, data.data(), 64);
    request(I2C_RESTYPE_BOOT_EEPROM, QZSDC_FUNC_READ, 0x1F8, 64);
    // One byte more than the block holds: this must fail with nothing transferred instead of
    // returning a shortened read.
    request(I2C_RESTYPE_BOOT_EEPROM, QZSDC_FUNC_READ, 0, 257);
    request(I2C_RESTYPE_BOOT_EEPROM, QZSDC_FUNC_READ, 0, 1);
    auto &a = answers(I2C_RESTYPE_BOOT_EEPROM);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].status, 0u);
    EXPECT_EQ(a[0].word(QZSDC_OFF_ACTUAL), 64u);
    EXPECT_EQ(a[0].msg.substr(QZSDC_OFF_BLOCK, 64), data);
    EXPECT_EQ(a[1].status, I2C_ERR_COUNT);
    EXPECT_EQ(a[1].word(QZSDC_OFF_ACTUAL), 0u);
    EXPECT_EQ(a[2].status, 0u);   // a one-byte read: not acknowledged, STOP before it is taken
    EXPECT_EQ(a[2].word(QZSDC_OFF_ACTUAL), 1u);
}

TEST_F(I2cDevices, PowerMonitorPollsEachConversionAndScalesTheChannels)
{
    start(0);
    open(I2C_RESTYPE_POWER_MON, "Power_Mon");
    // With a conversion taking two reads to finish, a driver that took the first result it saw
    // would not get the planted codes.
    plat_i2c_set_powr_conversion_reads(2);
    // The expected fields follow from these codes: 1500 * 8 = 12000, 1650 * 2 = 3300 and 1234 * 2
    // = 2468. The current is 400 * 5825422 / 2^20, cut to 2222. Fields do not track the codes
    // throughout: 0x19 is field 9, but 0x1D is field 11.
    plat_i2c_set_powr_code(0x10, 1500);   // 12 V channel, x8
    plat_i2c_set_powr_code(0x11, 1650);   // x2
    plat_i2c_set_powr_code(0x19, 400);    // 3.3V current
    plat_i2c_set_powr_code(0x1D, 1234);   // the last channel
    plat_i2c_clear_messages();
    request(I2C_RESTYPE_POWER_MON, QZSDC_FUNC_CURRENT);
    // Twelve polled channels need more bus time than the 20 ms that request allows.
    advance(100);
    auto &a = answers(I2C_RESTYPE_POWER_MON);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].status, 0u);
    EXPECT_EQ(a[0].current(0), 12000u);
    EXPECT_EQ(a[0].current(1), 3300u);
    EXPECT_EQ(a[0].current(9), (UINT32)(((uint64_t)400 * 5825422u) >> 20));
    EXPECT_EQ(a[0].current(11), 2468u);
    // every channel: the first result read, two polls, the result read again
    int low_reads = 0;
    // Only messages made of the low register's number alone are counted: each one selects that
    // register for a read. Four per channel over 12 channels makes 48.
    for (const PLAT_I2C_MSG &m : of(I2C_ADDR_POWER_MON, true))
        low_reads += m.data == std::vector<uint8_t>{POWR_REG_ADC_LOW};
    EXPECT_EQ(low_reads, 12 * 4);
}

TEST_F(I2cDevices, FanSpeedFromTheCpldCounter)
{
    start(0);
    open(I2C_RESTYPE_FAN_CPU, "Fan_CPU");
    plat_cpld_set_fan(80);
    request(I2C_RESTYPE_FAN_CPU, QZSDC_FUNC_CURRENT);
    auto &a = answers(I2C_RESTYPE_FAN_CPU);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].current(0), 4687u);
    // 0xBF has only bit 6 clear, the seventh counting from 1, so a switch that is on reads as 0.
    // The counter value stays at 80, and the reported speed must halve: 4687 / 2 gives 2343.
    plat_cpld_set_dip(0xBF, 0xFF);   // switch 7 on: a blower
    request(I2C_RESTYPE_FAN_CPU, QZSDC_FUNC_CURRENT);
    EXPECT_EQ(a.back().current(0), 2343u);
}

}  // namespace
