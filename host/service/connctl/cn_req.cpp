// The request exports: the record converted for the layer, the user data first in the message,
// the fields packed in front of it by the layer's host packer, then the framework's send.
#include <string.h>

#include "cn_codec.h"

using namespace connctl;

namespace {

// A request without user data.
template <typename F> uint32_t Plain(uint32_t ctx, uint16_t caller, F pack)
{
    return Send(ctx, caller, nullptr, pack);
}

// A request carrying `data` behind its fields.
template <typename F> uint32_t WithData(uint32_t ctx, uint16_t caller, const SccpData *data, F pack)
{
    return Send(ctx, caller, data, pack);
}

// Builds both connect requests. The type set here has to match the member of ev.t that is filled,
// because the reader picks the member by it: 4 goes with resp, 0 with req0. A response takes its
// responding address from cdAddr and does not look at cgAddr.
uint32_t Con(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec, bool response,
             uint16_t caller)
{
    if (id == nullptr || rec == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpConEvnt ev;
    memset(&ev, 0, sizeof ev);
    ToSp(id, &ev.conId);
    ev.qos.pClass = rec->pClass, ev.qos.retOpt = rec->retOpt, ev.qos.credit = rec->credit;
    uint32_t r;
    if (response) {
        ev.type = 4;
        r = ToSp(&rec->cdAddr, &ev.t.resp.rspAddr);
        ev.t.resp.rcs = rec->rcs, ev.t.resp.eds = rec->eds;
    } else {
        ev.type = 0;
        r = ToSp(&rec->cdAddr, &ev.t.req0.cdAddr);
        // The second address is converted only if the first one was accepted, so the first error
        // is the one returned.
        if (r == 0)
            r = ToSp(&rec->cgAddr, &ev.t.req0.cgAddr);
        ev.t.req0.rcs = rec->rcs, ev.t.req0.eds = rec->eds;
    }
    // Conversion errors leave before Send, so an address of 33 digit octets sends nothing.
    if (r != 0)
        return r;
    // The lambda holds ev by reference, so the packer has to run while this call is still active.
    return WithData(ctx, caller, &rec->data, [&](Buffer *m) {
        return response ? spui::spHostPkConRsp(m, &ev) : spui::spHostPkConReq(m, &ev);
    });
}

// Request and response share one layout: the id, the reason, then the originator. The response
// export passes reason 0.
uint32_t Rst(uint32_t ctx, const SccpConnId *id, uint8_t rsn, bool response, uint16_t caller)
{
    if (id == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpRstEvnt ev{};
    ToSp(id, &ev.conId);
    ev.rsn = rsn;
    ev.orig = 1; // the user
    return Plain(ctx, caller, [&](Buffer *m) {
        return response ? spui::spHostPkRstRsp(m, &ev) : spui::spHostPkRstReq(m, &ev);
    });
}

// A connection id alone (data acknowledgement, inactivity response).
template <typename P> uint32_t IdOnly(uint32_t ctx, const SccpConnId *id, uint16_t caller, P pk)
{
    // The id is checked here for both callers. The packer pk is handed the message and the
    // converted id, so it has to accept exactly those two arguments.
    if (id == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpConId c{};
    ToSp(id, &c);
    return Plain(ctx, caller, [&](Buffer *m) { return pk(m, &c); });
}

} // namespace

extern "C" {

// With spId 7, class 1, return option 8 and no addresses or data the message is 13 octets: 163, 0
// 7, 1 8 0, then 1 0 for each absent address and three closing zeros. Both addresses are converted
// before anything is sent.
uint32_t SCCPSpiUDataRqst(uint32_t ctx, uint16_t spId, const SccpUDatRec *rec, uint16_t caller)
{
    if (rec == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    ev.qos.pClass = rec->pClass, ev.qos.retOpt = rec->retOpt; // credit 0
    uint32_t r = ToSp(&rec->cdAddr, &ev.cdAddr);
    if (r == 0)
        r = ToSp(&rec->cgAddr, &ev.cgAddr);
    if (r != 0)
        return r;
    ev.esc = rec->esc; // tmr and prior 0
    return WithData(ctx, caller, &rec->data, [&](Buffer *m) {
        return spui::spHostPkUDatReq(m, static_cast<SpId>(spId), &ev);
    });
}

uint32_t SCCPSpiCoordRqst(uint32_t ctx, uint16_t spId, const uint8_t *aSsn, uint16_t caller)
{
    // A null pointer is not refused: the request goes out with subsystem number 0.
    uint8_t ssn = aSsn != nullptr ? *aSsn : 0;
    return Plain(ctx, caller, [&](Buffer *m) {
        return spui::spHostPkCordReq(m, static_cast<SpId>(spId), ssn);
    });
}

uint32_t SCCPSpiCoordResp(uint32_t ctx, uint16_t spId, const uint8_t *aSsn, uint16_t caller)
{
    // As in the coordination request, null stands for 0.
    uint8_t ssn = aSsn != nullptr ? *aSsn : 0;
    return Plain(ctx, caller, [&](Buffer *m) {
        return spui::spHostPkCordRsp(m, static_cast<SpId>(spId), ssn);
    });
}

uint32_t SCCPSpiStateRqst(uint32_t ctx, uint16_t spId, uint8_t aSsn, uint8_t uStat, uint16_t caller)
{
    return Plain(ctx, caller, [&](Buffer *m) {
        return spui::spHostPkSteReq(m, static_cast<SpId>(spId), aSsn, uStat);
    });
}

uint32_t SCCPSpiConnectRqst(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec,
                            uint16_t caller)
{
    return Con(ctx, id, rec, false, caller);
}

uint32_t SCCPSpiConnectResp(uint32_t ctx, const SccpConnId *id, const SccpConRec *rec,
                            uint16_t caller)
{
    return Con(ctx, id, rec, true, caller);
}

// Null data is passed on to Send, which is also how Plain asks for a request without user data,
// while a null id is refused. The final 0 given to the packer is the confirmation octet behind the
// id.
uint32_t SCCPSpiDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data, uint16_t caller)
{
    if (id == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpConId c{};
    ToSp(id, &c);
    return WithData(ctx, caller, data, [&](Buffer *m) { return spui::spHostPkDatReq(m, &c, 0); });
}

// Differs from the data request in having no confirmation octet: the user data follows the 12
// octets of the id directly.
uint32_t SCCPSpiEDataRqst(uint32_t ctx, const SccpConnId *id, const SccpData *data, uint16_t caller)
{
    if (id == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpConId c{};
    ToSp(id, &c);
    return WithData(ctx, caller, data, [&](Buffer *m) { return spui::spHostPkEDatReq(m, &c); });
}

uint32_t SCCPSpiResetRqst(uint32_t ctx, const SccpConnId *id, const uint8_t *rsn, uint16_t caller)
{
    // A missing reason is sent as 0 and not refused.
    return Rst(ctx, id, rsn != nullptr ? *rsn : 0, false, caller);
}

uint32_t SCCPSpiResetResp(uint32_t ctx, const SccpConnId *id, uint16_t caller)
{
    return Rst(ctx, id, 0, true, caller);
}

// The third argument is ignored, so callers may pass null.
uint32_t SCCPSpiDAckRqst(uint32_t ctx, const SccpConnId *id, const void *, uint16_t caller)
{
    return IdOnly(ctx, id, caller, spui::spHostPkDAckReq);
}

// The id and record are both required. The responding address is converted first, and its error
// returns before Send, so a bad address releases nothing.
uint32_t SCCPSpiReleaseRqst(uint32_t ctx, const SccpConnId *id, const SccpRelRec *rec,
                            uint16_t caller)
{
    if (id == nullptr || rec == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpConId c{};
    ToSp(id, &c);
    spcm::SpAddr rsp;
    uint32_t r = ToSp(&rec->rspAddr, &rsp);
    if (r != 0)
        return r;
    return WithData(ctx, caller, &rec->data, [&](Buffer *m) {
        return spui::spHostPkDisReq(m, &c, &rsp, rec->rsn, 1 /* the user */);
    });
}

uint32_t SCCPSpiConnAuditRqst(uint32_t ctx, const SccpConnId *id, uint16_t caller)
{
    if (id == nullptr)
        return SCCP_PACK_BOUND;
    spui::SpConId c{};
    ToSp(id, &c);
    // The audit asks and supplies nothing, so the quality of service and the reason are zero.
    // Behind the id they travel as four zero octets.
    spui::SpQosSet qos{};
    return Plain(ctx, caller, [&](Buffer *m) { return spui::spHostPkInfReq(m, &c, &qos, 0); });
}

uint32_t SCCPSpiInactResp(uint32_t ctx, const SccpConnId *id, uint16_t caller)
{
    return IdOnly(ctx, id, caller, spui::spHostPkInactRsp);
}

} // extern "C"
