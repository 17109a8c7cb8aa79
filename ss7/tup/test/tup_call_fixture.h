// Circuits with calls: a bound user, circuits with short timers, the far exchange played in
// TUP messages through the stand-in MTP3, and the checkpoints the circuits send recorded.
#pragma once

#include "tup_li_fixture.h"
#include "tup_call.h"
#include "tup_unit.h"

namespace tuptest {

struct Sent {
    U16 cic;
    Bytes msg; // the TUP message, heading first
};

// An SDU the application got, with its wire.
struct Ind {
    TupSduFields f;
    Bytes wire;
};

class CallTest : public LiTest {
protected:
    static std::vector<tup::TupCheckpoint> checkpoints;
    void SetUp() override;
    void TearDown() override;
    // Circuits number = CIC = first ... first + count - 1 on switch type `sw`.
    void circuits(U32 first, U16 count, S16 sw = 1, U16 groupId = 0);
    tup::FSMCNTXT *cir(U32 n) { return tup::getCircuit(n); }
    tup::FSMCNTXT *call(U32 n) { return tup::cirPriv(cir(n))->connection; }
    U16 state(U32 n) { return cir(n) != nullptr ? cir(n)->stastate : 0; }
    U16 callState(U32 n) { return call(n) != nullptr ? call(n)->stastate : 0; }
    // A message from the far end (its OPC the circuit's remote point code) on `cic`.
    void rx(U16 cic, const Bytes &msg, U32 remote = kDpc, U32 local = kOpc);
    // What the layer sent MTP3 since the last call.
    std::vector<Sent> sent();
    std::vector<Bytes> sentOn(U16 cic);
    // An SDU from the application: its fields, then the elements `fill` writes.
    void request(U8 evntType, U32 circId, U8 subType = 0, U32 spInstId = 0, const TupConFields *con = nullptr,
                 const TupCnStFields *cnst = nullptr, U8 answerType = 0xFF, U32 suInstId = 77);
    // A connect request, plain or with the given fields.
    void connect(U32 circId, const TupConFields &con);
    TupConFields plainCall(U8 digitCount = 4, U16 msgInd = 0);
    // An SDU buffer for delivering straight to a machine.
    Buffer *sduBuffer(U8 evntType, U32 circId, U8 subType = 0);
    // Everything the application got, with the wire of each.
    std::vector<Ind> indications();
    // An IAM from the far end (N digits), with or without a continuity check.
    void farIam(U16 cic, U16 msgInd = 0);
};

} // namespace tuptest
