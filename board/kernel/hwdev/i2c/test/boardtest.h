// A kernel test board with the I2C buses, their devices and the PHYs modelled, the host link and
// the log path up (alarms reach a host end), "$i2c" running, and a client task that runs the
// test's closures in the board: it opens sockets on device resources and sends them requests.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostend.h"
#include "kfixture.h"
#include "plat/board_devices.h"
#include "rko/i2c.h"

namespace bdt {

struct Answer {
    UINT32 status;
    std::string msg;   // the QZSDC_MSG as it came back
    UINT32 word(UINT32 off) const { return be_get32(msg.data() + off); }
    UINT32 current(UINT32 i) const { return word(QZSDC_OFF_FIELD_STATUS(i)); }
};

struct Alarm {
    UINT32 number;
    UINT32 severity;
    std::string text;
};

// Tasks besides "$i2c" a test starts.
enum : unsigned { WITH_SYSMON = 1, WITH_PHY = 2, WITH_EEPROM = 4 };

class BoardTest : public ::testing::Test {
protected:
    hostend::HostEnd host;
    PLAT_BOARD_CFG cfg;
    std::function<void()> preset;   // sets the models' values before the board first runs

    void SetUp() override;
    void TearDown() override;
    void start(unsigned tasks);
    // Runs the board for ms milliseconds, the host taking what it sends.
    void advance(UINT32 ms);
    // Runs fn in the client task.
    void act(std::function<void()> fn);
    // Client side: a socket on the resource; its answers are kept under key (the type).
    void open(UINT32 resType, const char *name, UINT32 key = 0);
    void request(UINT32 key, UINT32 func, UINT32 offset = 0, UINT32 count = 0,
                 const std::string &block = "");
    std::vector<Answer> &answers(UINT32 key);
    std::vector<Alarm> alarms();
    std::string trace_path;
};

}  // namespace bdt
