// The TUP layer configured, with a stand-in MTP3 (entity 21) on the board's mailbox: what the
// layer sends it is read back, its bind confirms, unit-data and status indications injected.
#pragma once

#include "tup_fixture.h"

namespace tuptest {

constexpr S16 kMtpSap = 2;  // MTP3's SAP for TUP
constexpr U32 kOpc = 0x1001, kDpc = 0x2002;

struct MtpFrame {
    U8 event;
    Bytes data; // the buffer's content
};

class LiTest : public TupTest {
protected:
    void SetUp() override;
    // A management request with its header fields and data record.
    S16 mgmt(U8 op, U8 el, U16 sapId, U32 circId = 0, U16 circCnt = 0, const Bytes &data = {},
             Answer *out = nullptr, U32 rvalu = 0);
    S16 defineNsap(U16 sap, S16 switchType = 1, U8 ssf = 2);
    S16 defineUsap(U16 sap);
    // A range of circuits: CIC = cic + k, number = circuitId + k.
    S16 defineCircuits(U32 circuitId, U16 cic, U16 count, U32 reqCircId, U16 reqCnt, U16 groupId = 0);
    // An SDU from the host application.
    void sdu(U8 evntType, U16 spId, U16 suId, U32 circId = 0, U8 subType = 0, U32 spInstId = 0,
             size_t len = TUP_MDU_WIRE_LEN, U32 id = TUP_SDU_TAG, U8 unitEvent = 0);
    void bindUser(); // bind, MTP3's bind request taken and confirmed
    // Everything sent toward entity 21 since the last call.
    std::vector<MtpFrame> toMtp();
    // From MTP3: bind confirm, unit-data indication, status indication.
    void mtpBndCfm(S16 suId);
    void mtpUDatInd(S16 suId, U32 opc, U32 dpc, U8 sls, const Bytes &tup);
    void mtpStaInd(S16 suId, U32 pc, S16 status, U8 prior = 0, U32 opc = kOpc);
    // SDUs the application got: their fields.
    std::vector<TupSduFields> toUser(std::vector<Answer> *raw = nullptr);
};

} // namespace tuptest
