// A board stand-in for the driver's tests: the board end of the link as the board's host-bus
// task runs it. It connects to the daemon's bell, waits to be released, lays out the window,
// announces itself with BOARD READY, asks the time, takes host messages per channel (echo, sink,
// held for a socket that attaches late or never, answered with a fixed code), sends its own
// messages to host channels, and plays the NMI loop and the processor reset.
//
// One thread runs the board; the test's calls are handed to it. Reset: a CPLD reset pulse, or
// the daemon dropping the bell, makes the stand-in "reboot": it connects again, is held, and
// starts afresh, as a board process that restarts itself would.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace boardsim {

struct Config {
    std::string windowPath;
    std::string bellPath;
    uint32_t boardType = 0x0950;
    uint32_t serial = 0x00C0FFEE;
    bool boardReady = true;     // announce at start
    bool getTimeOnReady = true; // ask the time once the host answered
    uint32_t getTimeMs = 0;     // and then periodically (0: no)
    uint32_t holdMs = 2000;     // messages for a channel without socket
    std::set<uint32_t> echo;    // taken, and sent back to the sender's channel
    std::set<uint32_t> sinks;   // taken
    std::map<uint32_t, uint32_t> answer; // acknowledged at once with this code
    uint32_t control = 0xFFFFFFFFu; // a message here attaches the channel in its first byte
    std::function<void(const std::string &)> report; // one line per event
};

struct Received {
    uint32_t channel;
    uint32_t srcChan;
    std::vector<uint8_t> payload;
};

struct State {
    int boots = 0;             // times released and started
    bool readyAcked = false;
    std::vector<uint8_t> readyAck;
    std::vector<uint8_t> timeAck;
    int timeAcks = 0;
    int nmis = 0;
    bool inNmiLoop = false;
    int resets = 0;
    std::vector<std::pair<uint32_t, uint32_t>> cpldWrites; // register, value
    std::vector<Received> received;
    std::map<uint32_t, std::vector<uint32_t>> txDone;      // host channel -> completion codes
    std::vector<uint32_t> holdExpired;                     // channels whose held messages expired
    std::map<uint32_t, int> holding;                       // channel -> host messages held now
    uint32_t driverAcks = 0;   // acknowledgements of our driver messages
    std::vector<uint32_t> driverAckCodes;
    uint32_t refusals = 0;     // link refusals seen
    uint32_t doorbells = 0;    // doorbells the host rang
};

class BoardSim {
public:
    BoardSim();
    ~BoardSim();
    bool Start(const Config &config, std::string *err);
    void Stop();

    // Board side, done by the board thread.
    void SendToHost(uint32_t srcChan, uint32_t dstChan, const std::vector<uint8_t> &payload);
    void SendDriverMessage(const std::vector<uint8_t> &payload);
    void Attach(uint32_t channel);
    void Detach(uint32_t channel);

    // Waits (bounded) until pred(state) holds, under the state lock.
    bool WaitFor(const std::function<bool(const State &)> &pred, int timeoutMs);
    State Snapshot();

    struct Impl;

private:
    Impl *impl_;
};

} // namespace boardsim
