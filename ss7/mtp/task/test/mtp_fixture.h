// The mtp module's tests: the runtime on a stand-in board (its posts, prints and errors
// recorded), and a stand-in MTP1 channel API that keeps the kernel's rules (one record per port,
// kept by destroy; the channel states) and records every call.
#pragma once

#include "mtp/mtp_start.h"
#include "mtp1glue/se.h"
#include "mtp2/sd.h"
#include "ss_fakeio.h"
#include "ss_testrt.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mtptest {

using Bytes = std::vector<U8>;

struct Chan {
    UINT32 port = 0;
    void *key = nullptr;
    MTP1CFG cfg{};
    int state = 1; // 1 created or disabled, 2 enabled
    int configs = 0;
};

struct Mtp1 {
    bool attached = false;
    UINT32 attachResult = 0;
    MTP1_ATTACH_CTL ctl{};
    std::map<UINT32, std::unique_ptr<Chan>> chans; // by port, for the board's run
    std::vector<std::string> calls;
    std::vector<RXTXD *> sent;   // accepted by tx, in order
    UINT32 txResult = 0;
    size_t ring = 0;             // frames a channel holds (0: no limit); beyond: refused, full
    bool abortGivesBack = false; // txAbort hands the channel's frames back unsent, as level 1 does
    UINT32 enableResult = 0;
    int pools = 0;
    Chan *byPort(UINT32 p) { return chans.count(p) ? chans[p].get() : nullptr; }
};

Mtp1 &mtp1();
// static memory runs out after n more blocks (-1: never)
void limitSBufs(int n);
const SeKernelOps *fakeKernel();

// A frame as level 1 receives one: `su` in a fresh descriptor.
RXTXD *rxFrame(const Bytes &su);
// A message buffer of the module's pool holding `su`.
Buffer *suMsg(const Bytes &su);

// One LSD request image (event, prefix, image) as the host sends it, through the activation.
struct LmAnswer {
    Event event = 0;
    SdMngmt m{};
    bool ok = false; // a confirmation of the right shape came back
};

class MtpTest : public ::testing::Test {
public:
    sstest::Recorder rec;
    SsBoard brd = ssfake::defaultBoard();
    U8 board = 3;

    void SetUp() override;
    void TearDown() override;
    // starts the runtime and the module (mtpStart) on a board with `links` SS7 links
    void start(U32 links = 8);

    LmAnswer request(Event evnt, const SdMngmt &m, S16 action = 0);
    SdMngmt hdr(U8 type, S16 elmnt, S16 inst1) const;
    SdMngmt linkCfg(S16 link, U8 port) const; // an ITU link on TDM port `port`
    S16 cfg(const SdMngmt &m) { return request(EVTLSDCFGREQ, m).m.hdr.elmntInst2; }
    S16 cntrl(S16 link, U8 action, U8 sub);
    bool printed(const std::string &part) const;
    bool logged(ErrCode code) const;
    std::vector<sstest::Posted> postsWith(Event evnt) const;
};

} // namespace mtptest
