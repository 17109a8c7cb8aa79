// The retrieve export and its decoder: the framework's retrieve, then the indication read by the
// layer's host reader for its event into the header and the event area.
#include <string.h>

#include "cn_codec.h"
#include "vxa/vxa.h"

using namespace connctl;

namespace {

// Folds the layer's status into this library's result: ROK becomes 0 and any other status becomes
// SCCP_DECODE, so the layer's own code goes no further.
uint32_t Ok(S16 r) { return r == ROK ? 0 : SCCP_DECODE; }

// Serves both unit data and notices, which fill the same record. The layer's reader takes the
// fields first, and TakeData then treats what is left in m as the user data, so the two steps
// cannot be swapped.
uint32_t UnitData(Buffer *m, uint8_t event, SccpEvntUnion *evnt, SccpEvntHdr *hdr)
{
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    SuId suId = 0;
    U8 ret = 0;
    S16 r = event == SCCP_EV_UDATIND ? spui::spHostUnpkUDatInd(m, &suId, &hdr->pc1, &ev)
                                     : spui::spHostUnpkStaInd(m, &suId, &hdr->pc1, &ev, &ret);
    if (r != ROK)
        return SCCP_DECODE;
    hdr->suId = suId;
    // Only the notice reader is given ret. For unit data info keeps the 0 that the retrieve
    // stored.
    if (event == SCCP_EV_NOTICE)
        hdr->info = ret;
    SccpUDatRec *u = &evnt->uDat;
    u->pClass = ev.qos.pClass, u->retOpt = ev.qos.retOpt, u->esc = ev.esc;
    FromSp(ev.cdAddr, &u->cdAddr);
    FromSp(ev.cgAddr, &u->cgAddr);
    return TakeData(m, &u->data);
}

// A connect indication or confirm into the connection record.
uint32_t Connect(Buffer *m, uint8_t event, SccpEvntUnion *evnt, SccpEvntHdr *hdr)
{
    spui::SpConEvnt ev;
    memset(&ev, 0, sizeof ev);
    // The confirm reader has no point code argument, so pc1 stays 0 for a confirm.
    S16 r = event == SCCP_EV_CONIND ? spui::spHostUnpkConInd(m, &hdr->pc1, &ev)
                                    : spui::spHostUnpkConCfm(m, &ev);
    if (r != ROK)
        return SCCP_DECODE;
    FromSp(ev.conId, &hdr->conId);
    SccpConRec *c = &evnt->con;
    c->pClass = ev.qos.pClass, c->retOpt = ev.qos.retOpt, c->credit = ev.qos.credit;
    // The type tells which member of ev.t was filled, and only that member may be read. The
    // responding address of types 4 and 5 lands in cgAddr and leaves cdAddr absent, whereas Con in
    // the request code takes it from cdAddr.
    switch (ev.type) {
    case 0: case 3:
        FromSp(ev.t.req0.cdAddr, &c->cdAddr);
        FromSp(ev.t.req0.cgAddr, &c->cgAddr);
        c->rcs = ev.t.req0.rcs, c->eds = ev.t.req0.eds;
        break;
    case 4: case 5: // the responding address
        FromSp(ev.t.resp.rspAddr, &c->cgAddr);
        c->rcs = ev.t.resp.rcs, c->eds = ev.t.resp.eds;
        break;
    case 1:
        c->rcs = ev.t.req1.rcs, c->eds = ev.t.req1.eds;
        break;
    default: // 2 and 6 carry references the record has no room for
        break;
    }
    return TakeData(m, &c->data);
}

} // namespace

// Relies on SCCPSpiRetrieveMessage having cleared evnt and hdr, since each case writes just the
// fields its event carries. Cases leave their result in r and break instead of returning, so that
// the message is released at the end.
static uint32_t DecodeInd(const SccpCmdBuffer *in, uint8_t event, SccpEvntUnion *evnt,
                          SccpEvntHdr *hdr, uint32_t ctx, uint16_t caller)
{
    // Set before decoding, so a refused indication still names its event.
    hdr->event = event;
    uint32_t r = 0;
    // Held until the function returns, which covers building the message, reading it, the
    // congestion acknowledgement and the release of the message.
    std::lock_guard<std::mutex> g(RuntimeLock());
    Buffer *m = IndicationMsg(in, &r);
    if (m == nullptr)
        return r;
    SuId suId = 0;
    switch (event) {
    case SCCP_EV_UDATIND:
    case SCCP_EV_NOTICE:
        r = UnitData(m, event, evnt, hdr);
        break;
    case SCCP_EV_CORDIND:
    case SCCP_EV_CORDCFM: {
        U8 smi = 0; // not passed on
        r = Ok(event == SCCP_EV_CORDIND ? spui::spHostUnpkCordInd(m, &suId, &evnt->small[0], &smi)
                                        : spui::spHostUnpkCordCfm(m, &suId, &evnt->small[0], &smi));
        hdr->suId = suId;
        break;
    }
    case SCCP_EV_STEIND:
        // The reader's order differs from that of the small fields: its second octet goes to
        // small[2] and its third to small[1]. Octets 8, 3, 2 therefore end up as small = 8, 2, 3.
        r = Ok(spui::spHostUnpkSteInd(m, &suId, &evnt->small[0], &evnt->small[2], &evnt->small[1],
                                      &hdr->pc1, &hdr->pc2));
        hdr->suId = suId;
        break;
    case SCCP_EV_PCSTEIND:
        r = Ok(spui::spHostUnpkPcSteInd(m, &suId, &hdr->pc1, &evnt->small[2], &hdr->pc2));
        hdr->suId = suId;
        break;
    case SCCP_EV_CONIND:
    case SCCP_EV_CONCFM:
        r = Connect(m, event, evnt, hdr);
        break;
    case SCCP_EV_DATIND: {
        spui::SpDatEvnt ev{};
        r = Ok(spui::spHostUnpkDatInd(m, &ev));
        // The id is copied whatever the status, which is harmless to read because ev starts
        // zeroed. User data is taken only after a good read.
        FromSp(ev.conId, &hdr->conId);
        if (r == 0)
            r = TakeData(m, &evnt->data);
        break;
    }
    case SCCP_EV_EDATIND: {
        spui::SpConId id{};
        r = Ok(spui::spHostUnpkEDatInd(m, &id));
        FromSp(id, &hdr->conId);
        if (r == 0)
            r = TakeData(m, &evnt->data);
        break;
    }
    case SCCP_EV_RSTIND:
    case SCCP_EV_RSTCFM: {
        spui::SpRstEvnt ev{};
        r = Ok(event == SCCP_EV_RSTIND ? spui::spHostUnpkRstInd(m, &ev) : spui::spHostUnpkRstCfm(m, &ev));
        FromSp(ev.conId, &hdr->conId);
        if (r == 0)
            evnt->small[0] = ev.rsn;
        break;
    }
    case SCCP_EV_DACKIND:
    case SCCP_EV_INACTIND: {
        spui::SpConId id{};
        r = Ok(event == SCCP_EV_DACKIND ? spui::spHostUnpkDatAckInd(m, &id)
                                        : spui::spHostUnpkInactInd(m, &id));
        FromSp(id, &hdr->conId);
        break;
    }
    case SCCP_EV_DISIND: {
        spui::SpDisEvnt ev;
        memset(&ev, 0, sizeof ev);
        r = Ok(spui::spHostUnpkDisInd(m, &ev));
        if (r == 0) {
            FromSp(ev.conId, &hdr->conId);
            evnt->rel.rsn = ev.rsn, evnt->rel.orig = ev.orig;
            FromSp(ev.rspAddr, &evnt->rel.rspAddr);
            r = TakeData(m, &evnt->rel.data);
        }
        break;
    }
    case SCCP_EV_INFIND: {
        spui::SpInfEvnt ev;
        memset(&ev, 0, sizeof ev);
        r = Ok(spui::spHostUnpkInfInd(m, &ev));
        // A nonzero reason is the whole answer: with reason 2 info becomes 2, and the connection
        // id and record stay zero. The other fields are copied only for reason 0.
        hdr->info = ev.rsn;
        if (r == 0 && ev.rsn == 0) {
            FromSp(ev.conId, &hdr->conId);
            SccpConRec *c = &evnt->con;
            // The credit goes to infCredit here, not to credit as in a connect indication.
            c->pClass = ev.qos.pClass, c->retOpt = ev.qos.retOpt, c->infCredit = ev.qos.credit;
            FromSp(ev.cdAddr, &c->cdAddr);
            FromSp(ev.cgAddr, &c->cgAddr);
            c->rcs = ev.conState, c->eds = ev.conType;
            hdr->pc1 = ev.opc;
        }
        break;
    }
    case SCCP_EV_CONGIND: {
        U8 type = 0;
        r = Ok(spui::spHostUnpkCongInd(m, &suId, &type, &evnt->small[2]));
        hdr->suId = suId;
        hdr->info = type;
        // Acknowledged only when the indication decoded. Success gives the nonzero
        // SCCP_CONG_ACKED, and a failed acknowledgement gives the framework's error instead.
        if (r == 0) {
            DispCmdBlock blk{};
            blk.command = VXA_SCCP_CONG_ACK;
            blk.context = ctx;
            // size1 carries the congestion level here, not a length, and buffer1 stays null.
            blk.size1 = evnt->small[2];
            blk.caller = caller;
            blk.service = VXA_SVC_SCCP;
            r = dispSendCommand(&blk);
            if (r == 0)
                r = SCCP_CONG_ACKED;
        }
        break;
    }
    case SCCP_EV_RUNSTEIND:
        r = Ok(spui::spHostUnpkRunSteInd(m, &suId, &hdr->info));
        hdr->suId = suId;
        break;
    default: // nothing decoded
        r = 0;
        break;
    }
    SPutMsg(m);
    return r;
}

// Null pointers are refused before the framework is asked, so no indication is taken and lost. The
// records are cleared before the send, so they hold nothing old on an error either.
extern "C" uint32_t SCCPSpiRetrieveMessage(uint32_t ctx, SccpEvntUnion *evnt, SccpEvntHdr *hdr,
                                           uint32_t, uint16_t caller)
{
    if (evnt == nullptr || hdr == nullptr)
        return SCCP_DECODE;
    // no field of an earlier indication passes for this one's
    uint8_t keep = hdr->reserved;
    memset(hdr, 0, sizeof *hdr);
    hdr->reserved = keep;
    memset(evnt, 0, sizeof *evnt);
    // One buffer for each thread, so concurrent retrieves do not share octets.
    static thread_local SccpCmdBuffer b;
    memset(&b, 0, sizeof b);
    DispCmdBlock blk{};
    blk.command = VXA_SCCP_RETRIEVE;
    blk.context = ctx;
    blk.size1 = VXA_OUTPUT | sizeof b;
    blk.buffer1 = &b;
    blk.caller = caller;
    blk.service = VXA_SVC_SCCP;
    uint32_t r = dispSendCommand(&blk);
    if (r != 0)
        return r;
    // The event is the low octet of word5: 0x1B1 would give 0xB1, which is 177.
    uint8_t event = static_cast<uint8_t>(blk.word5);
    if (blk.size1 == 0 || event == 0) {
        hdr->event = 0;
        return 0;
    }
    return DecodeInd(&b, event, evnt, hdr, ctx, caller);
}
