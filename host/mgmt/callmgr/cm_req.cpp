// callmgr's requests: each a thin builder around isupSendMgmtReq.
#include <cstring>

#include "cm_image.h"
#include "mgmt/callmgr.h"
#include "mgmt/mgmtreq.h"

namespace {

using namespace callmgr;

// Builds, sends and decodes callmgr's management requests. Each public call makes a Request on the
// stack, which writes the header, then fills the record if it has one and sends through
// isupSendMgmtReq. The answer comes back in the same buffer, so a read decodes from r.rec(), and
// only when the result is 0; on failure the caller's output is left untouched. kIsup hands the
// mgmt layer the constants and callbacks for this protocol, and gBoards is the table that init,
// term and send share.
constexpr uint8_t kCfgReq = 60, kStaReq = 64, kStsReq = 68, kCntrlReq = 76;
constexpr unsigned kElmntOff = kImgOff + SI_HDR_ELMNT; // element and first instance: 4 bytes

// The answer to a request: its confirmation (code + 1) or the board's refusal (255), about the
// same element and first instance.
bool IsAnswer(const uint8_t *request, const uint8_t *reply, size_t length)
{
    // Checked first so that the memcmp below stays inside the reply.
    if (length < kElmntOff + 4)
        return false;
    uint8_t code = reply[mgmt::kOffCode];
    // The sum is cut back to a byte because the addition is done in int. A configuration request
    // 60 is confirmed by 61 and a control request 76 by 77. Comparing the element and first
    // instance keeps a reply about another SAP from being taken for this one.
    return (code == (uint8_t)(request[mgmt::kOffCode] + 1) || code == 255) &&
           memcmp(reply + kElmntOff, request + kElmntOff, 4) == 0;
}

uint32_t Result(const uint8_t *reply, size_t, bool)
{
    // Only the code decides: a refusal becomes ISUP_MGMT_REFUSED, and a confirmation gives the 0
    // that the read functions test before decoding.
    return reply[mgmt::kOffCode] == 255 ? ISUP_MGMT_REFUSED : 0;
}

// Initialised by position, so the entries must keep the order of MgmtLib's members.
const mgmt::MgmtLib kIsup = {
    0, 32, true, 20, ISUP_MGMT_REQ_LEN, SI_ANS_END, 1996, ISUP_MGMT_REQ_LEN,
    ISUP_MGMT_BAD_BOARD, ISUP_MGMT_NOT_OPEN, ISUP_MGMT_NO_ANSWER,
    {mgmt::Via::Code, ISUP_MGMT_NO_ANSWER},  // send failed
    {mgmt::Via::Code, ISUP_MGMT_NO_ANSWER},  // time-out
    {mgmt::Via::LastError, 0},               // wait error
    {mgmt::Via::LastError, 0},               // other wait result
    {mgmt::Via::Code, ISUP_MGMT_NO_ANSWER},  // nothing (or too little) came
    IsAnswer, Result,
};

mgmt::Table gBoards;

struct Request {
    // Zeroed so that a read request without a record sends zeros in its place.
    uint8_t b[ISUP_MGMT_REQ_LEN] = {};
    // Must stay declared before host: members are initialised in declaration order, and host is
    // computed from board. The argument is masked to a byte, so 0x102 addresses board 2.
    unsigned board;
    bool host;
    uint8_t *rec() { return b + kRecOff; }

    Request(uint32_t boardArg, uint8_t msgType, uint16_t elmnt, uint16_t i1 = 0, uint16_t i2 = 0,
            uint16_t i3 = 0)
        : board(boardArg & 0xFF), host(mgmt::HostOrder(kIsup, board))
    {
        // The instance byte carries the board number, and isupSendMgmtReq reads it back from there
        // to choose the board.
        PutHeader(b + kImgOff, {msgType, (uint8_t)board, elmnt, i1, i2, i3}, host);
    }
    uint32_t Send(uint8_t code) { return isupSendMgmtReq(b, code); }
};

uint32_t Control(uint32_t board, uint16_t elmnt, uint16_t inst2, uint8_t action, uint8_t sub,
                 uint32_t word)
{
    // The first instance stays 0 and inst2 goes in the second. The word shares the record's cirId
    // slot, even when it is a trace mask.
    Request r(board, SI_TCNTRL, elmnt, 0, inst2);
    PutCntrl(r.rec(), action, sub, word, r.host);
    return r.Send(kCntrlReq);
}

} // namespace

uint32_t isupInitMgmtAPI(uint32_t board, uint8_t srcch)
{
    return mgmt::Init(kIsup, gBoards, board & 0xFF, srcch, 0);
}

uint32_t isupTermMgmtAPI(uint32_t board)
{
    return mgmt::Term(kIsup, gBoards, board & 0xFF);
}

uint32_t isupSendMgmtReq(uint8_t *request, uint8_t code)
{
    // A caller who builds its own request must have set the header's instance byte, since no board
    // argument is passed.
    return mgmt::Send(kIsup, gBoards, request[kImgOff + SI_HDR_INST], request, code);
}

uint32_t isupGenCfg(uint32_t board, SiGenCfg *cfg)
{
    Request r(board, SI_TCFG, STGEN);
    PutGen(*cfg, r.rec(), r.host);
    return r.Send(kCfgReq);
}

uint32_t isupGetGenCfg(uint32_t board, SiGenCfg *cfg)
{
    // The 1 in the third instance marks a read; isupGenCfg sends the same message type and element
    // with 0 there.
    Request r(board, SI_TCFG, STGEN, 0, 0, 1);
    uint32_t s = r.Send(kCfgReq);
    if (s == 0)
        GetGen(r.rec(), cfg, r.host);
    return s;
}

uint32_t isupUSapCfg(uint32_t board, SiSAPCfg *cfg, uint16_t sap)
{
    Request r(board, SI_TCFG, STISAP, sap);
    PutSap(*cfg, r.rec(), r.host);
    return r.Send(kCfgReq);
}

uint32_t isupGetUSapCfg(uint32_t board, SiSAPCfg *cfg, uint16_t sap)
{
    Request r(board, SI_TCFG, STISAP, sap, 0, 1);
    uint32_t s = r.Send(kCfgReq);
    if (s == 0)
        GetSap(r.rec(), cfg, r.host);
    return s;
}

uint32_t isupNSapCfg(uint32_t board, SiNSAPCfg *cfg, uint16_t nsap)
{
    // A value above 32, such as the 33 left by isupInitNSapCfg, is replaced by the board number.
    // This changes the caller's record: after a call for board 4 it holds 4, so using it again for
    // board 5 still sends 4.
    if (cfg->dstInst > 32)
        cfg->dstInst = (uint8_t)board;
    Request r(board, SI_TCFG, STNSAP, nsap);
    PutNSap(*cfg, r.rec(), r.host);
    return r.Send(kCfgReq);
}

uint32_t isupGetNSapCfg(uint32_t board, SiNSAPCfg *cfg, uint16_t nsap)
{
    Request r(board, SI_TCFG, STNSAP, nsap, 0, 1);
    uint32_t s = r.Send(kCfgReq);
    if (s == 0)
        GetNSap(r.rec(), cfg, r.host);
    return s;
}

uint32_t isupCircCfg(uint32_t board, SiCirCfg *cfg)
{
    Request r(board, SI_TCFG, STICIR);
    PutCir(*cfg, r.rec(), r.host);
    return r.Send(kCfgReq);
}

uint32_t isupGetCircCfg(uint32_t board, SiCirCfg *cfg, uint32_t cirId)
{
    Request r(board, SI_TCFG, STICIR, 0, 0, 1);
    // Here the circuit is named inside the record, not in the header, so a read has to send a
    // record that is zero except for cirId.
    SiCirCfg want;
    memset(&want, 0, sizeof want);
    want.cirId = cirId;
    PutCir(want, r.rec(), r.host);
    uint32_t s = r.Send(kCfgReq);
    if (s == 0)
        GetCir(r.rec(), cfg, r.host);
    return s;
}

uint32_t isupRouteCfg(uint32_t board, SiRoutCfg *cfg)
{
    Request r(board, SI_TCFG, STROUT);
    PutRout(*cfg, r.rec(), r.host);
    return r.Send(kCfgReq);
}

uint32_t isupGetRouteCfg(uint32_t board, SiRoutCfg *cfg)
{
    Request r(board, SI_TCFG, STROUT, 0, 0, 1);
    uint32_t s = r.Send(kCfgReq);
    if (s == 0)
        GetRout(r.rec(), cfg, r.host);
    return s;
}

uint32_t isupResetCircuit(uint32_t board, uint32_t cirId)
{
    return Control(board, STICIR, 0, 4, 1, cirId);
}

uint32_t isupValidateCircuit(uint32_t board, uint32_t cirId)
{
    return Control(board, STICIR, 0, 13, 1, cirId);
}

uint32_t isupBlockCircuit(uint32_t board, uint32_t cirId)
{
    // Block and unblock pass 1 as the second instance, where the other circuit controls pass 0.
    return Control(board, STICIR, 1, 2, 1, cirId);
}

uint32_t isupUnblockCircuit(uint32_t board, uint32_t cirId)
{
    return Control(board, STICIR, 1, 1, 1, cirId);
}

uint32_t isupDeleteCircuit(uint32_t board, uint32_t cirId)
{
    return Control(board, STICIR, 0, 7, 1, cirId);
}

uint32_t isupQuietReset(uint32_t board)
{
    return Control(board, STICIR, 0, 16, 3, 0);
}

uint32_t isupBillingControl(uint32_t board, uint16_t enable)
{
    // Any nonzero enable becomes action 1 and zero becomes action 2. Billing, status and trace
    // share this scheme and differ in the subaction: 2, 3 and 4.
    return Control(board, STGEN, 0, enable != 0 ? 1 : 2, 2, 0);
}

uint32_t isupStatusControl(uint32_t board, uint16_t enable)
{
    return Control(board, STGEN, 0, enable != 0 ? 1 : 2, 3, 0);
}

uint32_t isupTraceControl(uint32_t board, uint8_t enable, uint32_t mask)
{
    return Control(board, STGEN, 0, enable != 0 ? 1 : 2, 4, mask);
}

uint32_t isupNSapStatsEx(uint32_t board, uint16_t nsap, SiNSapStats *out, uint8_t reset)
{
    // The flag is inverted on its way into the third instance: reset 0 sends 1, anything else
    // sends 0. isupNSapStats passes 1 and so sends 0.
    Request r(board, SI_TSTS, STNSAP, nsap, 0, reset == 0 ? 1 : 0);
    uint32_t s = r.Send(kStsReq);
    if (s == 0)
        GetNSapStats(r.rec(), out, r.host);
    return s;
}

uint32_t isupNSapStats(uint32_t board, uint16_t nsap, SiNSapStats *out)
{
    return isupNSapStatsEx(board, nsap, out, 1);
}

uint32_t isupCircuitStatsEx(uint32_t board, uint32_t cirId, SiCirStats *out, uint8_t reset)
{
    // The circuit id is split over two 16-bit instances: 0x00012345 travels as 0x0001 and 0x2345.
    Request r(board, SI_TSTS, STICIR, (uint16_t)(cirId >> 16), (uint16_t)cirId,
              reset == 0 ? 1 : 0);
    uint32_t s = r.Send(kStsReq);
    if (s == 0)
        GetCirStats(r.rec(), out, r.host);
    return s;
}

uint32_t isupCircuitStats(uint32_t board, uint32_t cirId, SiCirStats *out)
{
    return isupCircuitStatsEx(board, cirId, out, 1);
}

uint32_t isupCircuitStatus(uint32_t board, uint32_t cirId, SiCirStatus *out)
{
    Request r(board, SI_TSSTA, STICIR, (uint16_t)(cirId >> 16), (uint16_t)cirId);
    uint32_t s = r.Send(kStaReq);
    if (s == 0)
        GetCirStatus(r.rec(), out);
    return s;
}
