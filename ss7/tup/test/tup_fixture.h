// The TUP layer on the runtime and a stand-in board: units on the layer's host port, the answers
// it sends there, the board's alarms and prints.
#pragma once

#include "tup.h"
#include "ss_fakeio.h"
#include "ss_rtint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tuptest {

using Bytes = std::vector<U8>;

constexpr Inst kBoard = 3; // the stand-in board's number
constexpr Ent kLm = 14;    // the host channel the requests come from

// A wire unit (event first) built from its fields.
struct Unit {
    U8 w[TUP_MDU_WIRE_LEN] = {};
    Unit(U8 op, U8 el);
    TupMduFields f() const;
    void set(const TupMduFields &f) { tupMduEncode(&f, w); }
    U8 *data() { return w + TUP_MDU_WIRE(TUP_MDU_DATA); }
    const U8 *data() const { return w + TUP_MDU_WIRE(TUP_MDU_DATA); }
    Bytes bytes() const { return Bytes(w, w + TUP_MDU_WIRE_LEN); }
};

// The general configuration the host's layer manager sends by default.
TupGenParms defaultGen();
Unit genUnit(const TupGenParms &g = defaultGen());
Unit traceUnit(U32 mask, bool on, U16 sapId = 0);

struct Answer {
    S16 start = -1, end = -1;
    Bytes wire; // the buffer's data from its start: the event first
    U32 dstDemux = 0;
    S16 ccode() const { return wire.size() >= TUP_MDU_WIRE_LEN ? tupMduCcode(wire.data()) : S16(0x7FFF); }
    const U8 *data() const { return wire.data() + TUP_MDU_WIRE(TUP_MDU_DATA); }
};

class TupTest : public ::testing::Test {
protected:
    SsBoard brd = ssfake::defaultBoard();
    SsIo io{};

    void SetUp() override;
    void TearDown() override;

    // A message for the layer on its host port: `wire` is the buffer's data, event first.
    void send(const Bytes &wire, Ent from = kLm);
    void send(const Unit &u) { send(u.bytes()); }
    // An event straight into the activation function, with or without a message.
    void event(U8 ev, const Bytes &content = {}, bool withMsg = false);
    std::vector<Answer> answers();
    // The one answer to a unit, checked to be a whole one to the requester.
    Answer ask(const Unit &u);
    S16 cc(const Unit &u) { return ask(u).ccode(); }
    void configure(const TupGenParms &g = defaultGen());
    int alarms(U32 number, const std::string &part = "") const;
    int prints(const std::string &part) const;
    void clearAlarms() { ssfake::board().alarms.clear(); }
};

} // namespace tuptest
