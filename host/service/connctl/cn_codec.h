// connctl's codec: the host records converted to and from the layer's user-interface structures,
// and the primitives themselves packed and read by the layer's one host codec (sp_uihost.h) on
// a runtime message, whose octets are the command buffer's data[start..end). A request is
// packed behind its user data and copied to end at SCCP_CMDBUF_START; an indication is copied
// from data[start..end) and read front to back. Each operation returns 0 or the first failure.
#pragma once

#include <stdint.h>

#include <mutex>

#include "connctl/connctl.h"
#include "sp_uihost.h"

namespace connctl {

// An address for the layer; SCCP_PACK_BOUND for more than SCCP_MAX_DIGITS digit octets.
uint32_t ToSp(const SccpAddr *in, spcm::SpAddr *out);
void FromSp(const spcm::SpAddr &in, SccpAddr *out);
void ToSp(const SccpConnId *in, spui::SpConId *out);
void FromSp(const spui::SpConId &in, SccpConnId *out);

// A message holding the request's user data (absent or empty: none), with room in front for the
// fields; null and *r SCCP_PACK_BOUND when the data cannot be a request's.
Buffer *RequestData(const SccpData *data, uint32_t *r);

// The runtime's messages are not shared between threads by the runtime itself: every use of one
// here holds this lock (an application may retrieve and send from several threads).
std::mutex &RuntimeLock();

// A message of the user data (RequestData) with the fields packed in front of it by `pack` (a
// host packer of sp_uihost.h), copied into a fresh command buffer and sent with the framework's
// send command (outside the lock).
template <typename F> uint32_t Send(uint32_t ctx, uint16_t caller, const SccpData *data, F pack);

// The indication of a retrieved buffer as a message (the event code first); null and
// SCCP_DECODE when start = end or the indices leave the data.
Buffer *IndicationMsg(const SccpCmdBuffer *b, uint32_t *r);
// What remains of m after the fields: the indication's user data, into `out` (pres 1 when there
// is any); SCCP_DECODE when it does not fit the record's field.
uint32_t TakeData(Buffer *m, SccpData *out);

// The framework's send command for a packed buffer; dumps it when the trace is on.
uint32_t SendBuffer(uint32_t ctx, uint16_t caller, SccpCmdBuffer *b);
// The same for a request that did not fit: the trace dump, then SCCP_PACK_BOUND.
uint32_t Refuse(const SccpCmdBuffer *b);
void Trace(const char *what);

template <typename F> uint32_t Send(uint32_t ctx, uint16_t caller, const SccpData *data, F pack)
{
    static thread_local SccpCmdBuffer b;
    b = SccpCmdBuffer{};
    b.start = b.end = SCCP_CMDBUF_START;
    {
        std::lock_guard<std::mutex> g(RuntimeLock());
        uint32_t r = 0;
        Buffer *m = RequestData(data, &r);
        if (m == nullptr)
            return r;
        bool packed = pack(m) == ROK;
        MsgLen n = 0;
        SFndLenMsg(m, &n);
        if (!packed || n > SCCP_CMDBUF_START - (SCCP_CMDBUF_FLOOR - 1)) {
            SPutMsg(m);
            return Refuse(&b);
        }
        b.start = static_cast<int16_t>(SCCP_CMDBUF_START - n);
        MsgLen got = 0;
        SCpyMsgFix(m, 0, n, b.data + b.start, &got);
        SPutMsg(m);
    }
    return SendBuffer(ctx, caller, &b);
}

} // namespace connctl
