// The packed unsolicited status and trace indications, shared by the board and qzmtp.

#include "mtp3/sn_mgmt.h"

#include <string.h>

namespace {

// Packs status and trace indications into big-endian bytes and back. Both share a 23-byte head, 16
// bytes of header fields and 7 of date and time, followed by the event parameters in reverse order
// and the 16-bit event. Status has eight parameter bytes, trace as many as its length says.
// Unpacking clears the whole SnMngmt first, so fields that are not carried read as zero.
void put16(U8 *o, U16 v)
{
    o[0] = static_cast<U8>(v >> 8);
    o[1] = static_cast<U8>(v);
}
U16 get16(const U8 *i) { return static_cast<U16>(i[0] << 8 | i[1]); }

void packHead(const SnMngmt *m, const DateTime &d, U8 *o)
{
    const Header &h = m->hdr;
    put16(o, h.msgLen);
    o[2] = h.msgType;
    o[3] = h.version;
    put16(o + 4, h.seqNmb);
    o[6] = h.entId.ent;
    o[7] = h.entId.inst;
    put16(o + 8, static_cast<U16>(h.elmId.elmnt));
    put16(o + 10, static_cast<U16>(h.elmId.elmntInst1));
    put16(o + 12, static_cast<U16>(h.elmId.elmntInst2));
    put16(o + 14, static_cast<U16>(h.elmId.elmntInst3));
    const U8 dt[7] = {d.month, d.day, d.year, d.hour, d.min, d.sec, d.tenths};
    memcpy(o + 16, dt, 7);
}

void unpackHead(const U8 *i, SnMngmt *m, DateTime &d)
{
    Header &h = m->hdr;
    h.msgLen = get16(i);
    h.msgType = i[2];
    h.version = i[3];
    h.seqNmb = get16(i + 4);
    h.entId.ent = i[6];
    h.entId.inst = i[7];
    // The signed element fields travel as raw 16 bits and the cast restores the sign: -1 goes out
    // as FF FF and comes back as -1.
    h.elmId.elmnt = static_cast<S16>(get16(i + 8));
    h.elmId.elmntInst1 = static_cast<S16>(get16(i + 10));
    h.elmId.elmntInst2 = static_cast<S16>(get16(i + 12));
    h.elmId.elmntInst3 = static_cast<S16>(get16(i + 14));
    U8 *f[] = {&d.month, &d.day, &d.year, &d.hour, &d.min, &d.sec, &d.tenths};
    for (int k = 0; k < 7; k++)
        *f[k] = i[16 + k];
}

} // namespace

extern "C" void snUstaPkPack(const SnMngmt *m, U8 out[SN_USTA_PK_LEN])
{
    packHead(m, m->t.usta.dt, out);
    // Byte 23 takes evntParm[7] and byte 30 evntParm[0], which puts the event at 31.
    for (int k = 0; k < 8; k++)
        out[23 + k] = m->t.usta.evntParm[7 - k];
    put16(out + 31, m->t.usta.evnt);
}

extern "C" void snUstaPkUnpack(const U8 in[SN_USTA_PK_LEN], SnMngmt *m)
{
    memset(m, 0, sizeof *m);
    unpackHead(in, m, m->t.usta.dt);
    for (int k = 0; k < 8; k++)
        m->t.usta.evntParm[7 - k] = in[23 + k];
    m->t.usta.evnt = get16(in + 31);
}

extern "C" U16 snTrcPkPack(const SnMngmt *m, U8 *out)
{
    // A longer trace is cut to its first SN_TRC_MAX bytes; out must have room for SN_TRC_PK_HEAD
    // plus that many.
    U16 len = m->t.trc.len > SN_TRC_MAX ? SN_TRC_MAX : m->t.trc.len;
    packHead(m, m->t.trc.dt, out);
    for (U16 k = 0; k < len; k++)
        out[23 + k] = m->t.trc.evntParm[len - 1 - k];
    // The event's place moves with the length: with 4 parameter bytes at 23 to 26 it sits at 27.
    put16(out + 23 + len, m->t.trc.evnt);
    return static_cast<U16>(SN_TRC_PK_HEAD + len);
}

extern "C" S16 snTrcPkUnpack(const U8 *in, U16 len, SnMngmt *m)
{
    // These bounds keep n from wrapping below zero and from running past evntParm; on failure m is
    // not touched.
    if (in == nullptr || len < SN_TRC_PK_HEAD || len > SN_TRC_PK_HEAD + SN_TRC_MAX)
        return RFAILED;
    memset(m, 0, sizeof *m);
    unpackHead(in, m, m->t.trc.dt);
    U16 n = static_cast<U16>(len - SN_TRC_PK_HEAD);
    m->t.trc.len = n;
    for (U16 k = 0; k < n; k++)
        m->t.trc.evntParm[n - 1 - k] = in[23 + k];
    m->t.trc.evnt = get16(in + 23 + n);
    return ROK;
}
