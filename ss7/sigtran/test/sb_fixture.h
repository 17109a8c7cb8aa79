// The sigtran layers on the runtime and a stand-in board: requests of the host's layer manager
// on SCTP's host port, the confirms it sends there, the adapter's socket driven by hand.
#pragma once

#include "hi.h"
#include "it.h"
#include "sb.h"
#include "sctu.h"
#include "sg_frame.h"
#include "ss_fakeio.h"
#include "ss_rtint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sbtest {

using Bytes = std::vector<U8>;
constexpr Inst kBoard = 3;
constexpr U32 kIf0 = 0x0A000102, kIf1 = 0x0A010102; // 10.0.1.2/24, 10.1.1.2/24
constexpr U32 kMask = 0xFFFFFF00;

// A request image: header element, instance 3, the record written by the caller.
struct Req {
    SbMgmt m{};
    Req(S16 elmnt, S16 inst3 = 0);
};
SbGenCfg defaultGen();
SbSctSapCfg defaultSctSap(S16 spId = 0);
SbTSapCfg defaultTSap(S16 suId = 0, U8 sel = 1);
// A route record as the IP stack sends it.
Bytes routeRecord(U32 type, U32 status, U32 addr, U32 mask, U32 gw = 0);

struct Cfm {
    U8 event = 0;
    SbMgmt m{};
    SbHead h{};
    U16 status() const { return h.cfm.status; }
    U16 reason() const { return h.cfm.reason; }
};

class SbTest : public ::testing::Test {
protected:
    SsBoard brd = ssfake::defaultBoard();
    SsIo io{};

    void SetUp() override;
    void TearDown() override;

    // The request's confirms and indications, in the order sent (the host port's answers).
    std::vector<Cfm> request(U8 event, const SbMgmt &m);
    Cfm one(U8 event, const SbMgmt &m); // the one answer, checked to be one
    Cfm cfgGen(const SbGenCfg &g = defaultGen());
    Cfm cfgSctSap(const SbSctSapCfg &c = defaultSctSap());
    std::vector<Cfm> cfgTSap(const SbTSapCfg &c = defaultTSap());
    Cfm cntrl(S16 elmnt, U16 action, U16 subAction, S16 sapId = 0, U32 dbgMask = 0);
    Cfm sta(S16 elmnt, S16 sapId = 0);
    Cfm sts(S16 elmnt, S16 sapId, U16 action);
    // The two interface routes up (kIf0, kIf1).
    void interfacesUp();
    void tick(int n = 1);
    int logged(U32 err) const; // SLogError lines with this number
    int alarms(U32 number, const std::string &part = "") const;
    int prints(const std::string &part) const;
    ssfake::Sock *adapterSock();
    void adapterReady();
    U32 adapterKey();
    // A received packet from the IP stack: its descriptor, as the resource hands it up.
    RXTXD *packet(const Bytes &bytes, U32 src = 0x0A000101, U32 dst = kIf0);
};

Bytes sctpPacket(U32 tag, U16 sport, U16 dport, const Bytes &chunks, bool goodCrc = true);

} // namespace sbtest
