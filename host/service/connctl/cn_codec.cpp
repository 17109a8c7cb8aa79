// The record conversions and the command buffer's copies.
#include "cn_codec.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "apidump/apidump.h"
#include "vxa/vxa.h"

// The constant initializer takes effect before any constructor runs, so the 1 that DebugFromEnv
// may store at load is not overwritten.
uint16_t sccpDebugFlag = 0;

namespace connctl {

namespace {

// The trace flag from the environment, once at load.
struct DebugFromEnv {
    DebugFromEnv()
    {
        // Unset, empty and exactly "0" leave the trace off; any other text turns it on, even "00"
        // or "no".
        const char *v = getenv("QZ_CONNCTL_DEBUG");
        if (v != nullptr && v[0] != 0 && !(v[0] == '0' && v[1] == 0))
            sccpDebugFlag = 1;
    }
} gDebugFromEnv;

bool Ansi(uint16_t sw) { return sw == 2; }

} // namespace

// The mutex is built on the first call, so it is ready even for code that runs during static
// initialization.
std::mutex &RuntimeLock()
{
    static std::mutex m;
    return m;
}

void Trace(const char *what)
{
    if (sccpDebugFlag)
        printf("%s\n", what);
}

// A null or not-present address is no error: out is left all zero, with pres 0, and the result is
// 0. The digit count is checked before anything is copied, which keeps the memcpy below within the
// digits.
uint32_t ToSp(const SccpAddr *in, spcm::SpAddr *out)
{
    Trace("packAddress()");
    memset(out, 0, sizeof *out);
    if (in == nullptr || in->pres != 1)
        return 0;
    if (in->digitCount > SCCP_MAX_DIGITS)
        return SCCP_PACK_BOUND;
    out->pres = 1;
    out->sw = static_cast<S16>(in->sw);
    out->niInd = in->niInd != 0;
    out->rtgInd = in->rtgInd != 0;
    out->ssnInd = in->ssnInd != 0;
    out->pcInd = in->pcInd != 0;
    out->ssn = in->ssn;
    out->pc = in->pc;
    // Only the low four bits select the layout of gt, so 0x13 is handled as format 3.
    uint8_t f = in->gtFormat & 0x0F;
    out->gt.format = f;
    U8 *g = out->gt.gt;
    // Format 1 has this two-octet form only when sw is not 2; with sw 2 it falls to the branch
    // shared with formats 3 and 4. A natAddr of 0x83 is stored as 0x03, since the top bit is
    // dropped.
    if (f == 1 && !Ansi(in->sw)) {
        g[0] = in->encSch == 1; // odd number of digits
        g[1] = in->natAddr & 0x7F;
    } else if (f == 2) {
        g[0] = in->tType;
    } else if (f == 1 || f == 3 || f == 4) {
        g[0] = in->tType, g[1] = in->numPlan, g[2] = in->encSch;
        if (f == 4)
            g[3] = in->natAddr;
    }
    // Format 0 and formats above 4 carry no digits, even when digitCount is not 0.
    if (f >= 1 && f <= 4) {
        out->gt.addr.length = in->digitCount;
        memcpy(out->gt.addr.strg, in->digits, in->digitCount);
    }
    return 0;
}

void FromSp(const spcm::SpAddr &in, SccpAddr *out)
{
    Trace("unpackAddress()");
    memset(out, 0, sizeof *out);
    out->pres = in.pres;
    if (!in.pres)
        return;
    out->sw = static_cast<uint16_t>(in.sw);
    out->niInd = in.niInd, out->rtgInd = in.rtgInd, out->ssnInd = in.ssnInd, out->pcInd = in.pcInd;
    out->ssn = in.ssn;
    out->pc = in.pc;
    uint8_t f = in.gt.format;
    out->gtFormat = f;
    const U8 *g = in.gt.gt;
    if (f == 1 && !Ansi(out->sw)) {
        // The reverse of ToSp keeps only odd or not odd: an encSch of 1 comes back as 1, but 0 or
        // 4 comes back as 2.
        out->encSch = g[0] ? 1 : 2;
        out->natAddr = g[1];
    } else if (f == 2) {
        out->tType = g[0];
    } else if (f == 1 || f == 3 || f == 4) {
        out->tType = g[0], out->numPlan = g[1], out->encSch = g[2];
        if (f == 4)
            out->natAddr = g[3];
    }
    if (f >= 1 && f <= 4) {
        // the layer's reader stores no more than its field; neither does this
        uint8_t n = in.gt.addr.length > SCCP_MAX_DIGITS ? SCCP_MAX_DIGITS : in.gt.addr.length;
        out->digitCount = n;
        memcpy(out->digits, in.gt.addr.strg, n);
    }
}

void ToSp(const SccpConnId *in, spui::SpConId *out)
{
    Trace("packConnId()");
    out->suId = in->suId, out->spId = in->spId;
    out->suInstId = in->suInstId, out->spInstId = in->spInstId;
}

void FromSp(const spui::SpConId &in, SccpConnId *out)
{
    Trace("unpackConnId()");
    out->suId = in.suId, out->spId = in.spId;
    out->suInstId = in.suInstId, out->spInstId = in.spInstId;
}

// The message returned belongs to the caller, who releases it with SPutMsg; on failure there is
// none to release.
Buffer *RequestData(const SccpData *data, uint32_t *r)
{
    Trace("packData()");
    *r = 0;
    uint16_t n = data != nullptr && data->pres ? data->len : 0;
    // The second limit is the most that can end at SCCP_CMDBUF_START without beginning below
    // SCCP_CMDBUF_FLOOR - 1. It covers the user data alone, so Send tests the length again once
    // the fields are in front.
    if (n > SCCP_DATA_LEN || n > SCCP_CMDBUF_START - (SCCP_CMDBUF_FLOOR - 1)) {
        *r = SCCP_PACK_BOUND;
        return nullptr;
    }
    Buffer *m = nullptr;
    // the data at the message's end, the fields' room in front of it
    if (SGetMsgIdx(0, 0, &m, static_cast<U16>(SS_BUF_DATA - n)) != ROK) {
        *r = SCCP_PACK_BOUND;
        return nullptr;
    }
    if (n > 0 && SAddPstMsgMult(data->data, n, m) != ROK) {
        SPutMsg(m);
        *r = SCCP_PACK_BOUND;
        return nullptr;
    }
    return m;
}

// The result is set to SCCP_DECODE first, so each early return already carries it; only the full
// copy clears it to 0. The caller owns the message.
Buffer *IndicationMsg(const SccpCmdBuffer *b, uint32_t *r)
{
    *r = SCCP_DECODE;
    // These tests come before the copy because the indices arrive with the buffer: start 512 with
    // end 512 is refused as empty, and an end equal to SCCP_CMDBUF_DATA is still allowed.
    if (b->start < 0 || b->start >= b->end || b->end > SCCP_CMDBUF_DATA)
        return nullptr;
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return nullptr;
    if (SAddPstMsgMult(b->data + b->start, b->end - b->start, m) != ROK) {
        SPutMsg(m);
        return nullptr;
    }
    *r = 0;
    return m;
}

uint32_t TakeData(Buffer *m, SccpData *out)
{
    Trace("unpackData()");
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    // Tested before out is touched, so a refused message leaves the record unchanged. The message
    // stays the caller's in either case.
    if (n > SCCP_DATA_LEN)
        return SCCP_DECODE;
    out->pres = n > 0;
    out->len = static_cast<uint16_t>(n);
    MsgLen got = 0;
    // With nothing left after the fields, pres and len become 0 and the data octets are not
    // written.
    if (n > 0)
        SCpyMsgFix(m, 0, n, out->data, &got);
    return 0;
}

uint32_t SendBuffer(uint32_t ctx, uint16_t caller, SccpCmdBuffer *b)
{
    DispCmdBlock blk{};
    blk.command = VXA_SCCP_SEND;
    blk.context = ctx;
    // The whole command buffer is handed over, not just the packed octets; its start and end tell
    // the receiver which part counts.
    blk.size1 = sizeof *b;
    blk.buffer1 = b;
    blk.caller = caller;
    blk.service = VXA_SVC_SCCP;
    return dispSendCommand(&blk);
}

uint32_t Refuse(const SccpCmdBuffer *b)
{
    if (sccpDebugFlag)
        apiHexDump(static_cast<int16_t>(sizeof *b), b);
    return SCCP_PACK_BOUND;
}

} // namespace connctl
