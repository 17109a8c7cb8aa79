// The retrieve export and its decoder: the common header, then the body by event (and type).
#include <string.h>

#include "cc_body.h"
#include "cc_codec.h"
#include "vxa/vxa.h"

using namespace callctl;

namespace {

// A record with a body and the extension elements.
uint32_t Rec(IsupCmdBuffer *b, const callctl::Body &d, void *rec, SiElementExt *ext)
{
    uint32_t r = UnpkIndBody(b, d, rec);
    // The extension elements follow the body in the data, so they are read only once the body has
    // decoded; the first nonzero result stops the record and goes back to the caller.
    return r != 0 ? r : UnpkExt(b, ext);
}

uint32_t Typed(IsupCmdBuffer *b, IsupEvntHdr *hdr)
{
    return UnpkU8(b, &hdr->evntType);
}

} // namespace

extern "C" uint32_t isupDecodeInd(const IsupCmdBuffer *in, uint8_t event, IsupEvntUnion *evnt,
                                  IsupEvntHdr *hdr, int *congLevel)
{
    // Unpacking needs a writable buffer, so it runs on a local copy and the caller's const buffer
    // keeps its own indices.
    IsupCmdBuffer b = *in;
    hdr->event = event;
    hdr->board = b.reserved[1];
    uint8_t code;
    uint16_t su;
    // the event code leads the data; the framework's word 5 is the one that counts
    uint32_t r = UnpkU8(&b, &code);
    // The value is read as unsigned and cast back to signed, so 0xFFFF arrives as -1.
    if (r == 0 && (r = UnpkU16(&b, &su)) == 0)
        hdr->suId = static_cast<int16_t>(su);
    if (r == 0)
        r = UnpkU32(&b, &hdr->suInstId);
    if (r == 0)
        r = UnpkU32(&b, &hdr->spInstId);
    if (r == 0)
        r = UnpkU32(&b, &hdr->circuit);
    if (r != 0)
        return r;
    switch (event) {
    case ISUP_EV_BNDCFM:
        return 0;
    case ISUP_EV_CONCFM:
        return Rec(&b, kBodyAnswer, &evnt->con, evnt->con.extElmt);
    case ISUP_EV_CONIND:
        return Rec(&b, kBodyIam, &evnt->con, evnt->con.extElmt);
    // A selector octet precedes the body: 0 picks kBodyPassAlng, any other value kBodyUsr2Usr. It
    // is not copied to hdr->evntType, which this case leaves as it was.
    case ISUP_EV_DATIND: {
        uint8_t sel;
        if ((r = UnpkU8(&b, &sel)) != 0)
            return r;
        return Rec(&b, sel == 0 ? kBodyPassAlng : kBodyUsr2Usr, &evnt->dat, evnt->dat.extElmt);
    }
    case ISUP_EV_RAWIND: {
        uint16_t len;
        if ((r = UnpkU16(&b, &len)) != 0)
            return r;
        // The length comes from the data, so it is checked before the copy: 272 fits raw.data
        // exactly, 273 is refused before anything is stored in the record.
        if (len > ISUP_RAW_LEN)
            return ISUP_REFUSED;
        evnt->raw.length = len;
        for (uint32_t i = 0; i < len && r == 0; i++)
            r = UnpkU8(&b, &evnt->raw.data[i]);
        return r;
    }
    case ISUP_EV_RESMIND:
    case ISUP_EV_SUSPIND:
        return Rec(&b, kBodySusRes, &evnt->susRes, evnt->susRes.extElmt);
    case ISUP_EV_CNSTIND:
        if ((r = Typed(&b, hdr)) != 0)
            return r;
        return Rec(&b, CnStIndBody(hdr->evntType), &evnt->cnSt, evnt->cnSt.extElmt);
    case ISUP_EV_RELCFM:
        return Rec(&b, kBodyRelRsp, &evnt->rel, evnt->rel.extElmt);
    case ISUP_EV_RELIND:
        return Rec(&b, kBodyRelease, &evnt->rel, evnt->rel.extElmt);
    case ISUP_EV_FACIND:
        if ((r = Typed(&b, hdr)) != 0)
            return r;
        return Rec(&b, FacIndBody(hdr->evntType), &evnt->fac, evnt->fac.extElmt);
    case ISUP_EV_STAIND:
        // The global flag comes before the type here, the same order in which kStaFlds lays out a
        // status request.
        if ((r = UnpkU8(&b, &hdr->globalFlag)) != 0 || (r = Typed(&b, hdr)) != 0)
            return r;
        return Rec(&b, StaIndBody(hdr->evntType), &evnt->sta, evnt->sta.extElmt);
    case ISUP_EV_CONGIND: {
        uint16_t ignored;
        uint8_t level;
        // Two 16-bit values are read merely to step over them and reach the level octet.
        if ((r = UnpkU16(&b, &ignored)) != 0 || (r = UnpkU16(&b, &ignored)) != 0 ||
            (r = UnpkU8(&b, &level)) != 0)
            return r;
        if (congLevel != nullptr)
            *congLevel = level;
        return ISUP_NO_MSG;
    }
    default:
        return ISUP_BAD_EVENT;
    }
}

extern "C" uint32_t ISUPSpiRetrieveMessage(uint32_t ctx, IsupEvntUnion *evnt, IsupEvntHdr *hdr,
                                           uint32_t, uint16_t caller)
{
    memset(evnt, 0, sizeof(IsupConnectRec));
    // Clearing the header gives evntType and globalFlag the value 0 for events that do not carry
    // them.
    memset(hdr, 0, sizeof *hdr);
    IsupCmdBuffer b;
    Reset(&b);
    DispCmdBlock blk{};
    blk.command = VXA_ISUP_RETRIEVE;
    blk.context = ctx;
    blk.size1 = VXA_OUTPUT | sizeof b;
    blk.buffer1 = &b;
    blk.caller = caller;
    blk.service = VXA_SVC_ISUP;
    uint32_t r = dispSendCommand(&blk);
    if (r != 0)
        return r == ISUP_NO_MSG ? ISUP_NO_MSG : ISUP_RETRIEVE_FAILED;
    // On return size1 holds the received length; with the output flag masked off, zero means that
    // nothing was queued.
    if ((blk.size1 & ~VXA_OUTPUT) == 0)
        return ISUP_NO_MSG;
    if (isupDebugFlag)
        Dump(&b, static_cast<int16_t>(blk.size1 & 0xFFFF));
    int level = -1;
    uint8_t event = static_cast<uint8_t>(blk.word5);
    r = isupDecodeInd(&b, event, evnt, hdr, &level);
    // The level is still -1 if the indication was cut short; then no acknowledgement goes out and
    // the decode error is returned below.
    if (event == ISUP_EV_CONGIND && level >= 0) {
        DispCmdBlock ack{};
        ack.command = VXA_ISUP_CONG_ACK;
        ack.context = ctx;
        ack.size1 = static_cast<uint32_t>(level);
        ack.caller = caller;
        ack.service = VXA_SVC_ISUP;
        // The result of the acknowledgement is dropped, so the caller sees ISUP_NO_MSG either way.
        dispSendCommand(&ack);
        return ISUP_NO_MSG;
    }
    return r;
}
