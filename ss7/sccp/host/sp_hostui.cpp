/*
 * Turns plain address, connection and user-data values into message octets for the SCCP user
 * interface, and turns received octets back into values or a line of text. Requests funnel through
 * Pack, which wraps one codec packer call around a message buffer and returns an empty vector on
 * failure. Received messages go through Read, which does the reverse with an unpacker; GetConInd
 * builds on it for connection-oriented events, and Describe uses both to print a message. The
 * first octet is the event code and picks the unpacker. No state is kept between calls, and a
 * message buffer does not outlive the call that allocated it.
 */
#include "sp_hostui.h"

#include <cstdio>
#include <cstring>

#include "sp_uihost.h"
#include "ss7/cm_bcd.h"
#include "ss7/ss_hframe_host.h"

namespace sphost {

namespace {

using spcm::SpAddr;

// Fills the codec's fixed-size address from the plain one. The zeroing comes first so that fields
// not set here, and the tail of the digit array, hold no stack garbage.
void ToSp(const Addr &a, SpAddr *s)
{
    memset(s, 0, sizeof *s);
    s->pres = a.pres;
    s->sw = a.sw;
    s->niInd = a.niInd, s->rtgInd = a.rtgInd, s->ssnInd = a.ssnInd, s->pcInd = a.pcInd;
    s->ssn = a.ssn;
    s->pc = a.pc;
    s->gt.format = a.gtFormat;
    memcpy(s->gt.gt, a.gt, sizeof a.gt);
    // more than the field holds: the packer refuses the address
    s->gt.addr.length = static_cast<U8>(a.digits.size() > 255 ? 255 : a.digits.size());
    // An empty vector may hand out a null data pointer, so the copy is skipped. Otherwise it stops
    // at the array size even when the length field states more; that larger length is what makes
    // the packer refuse.
    if (!a.digits.empty())
        memcpy(s->gt.addr.strg, a.digits.data(),
               a.digits.size() < sizeof s->gt.addr.strg ? a.digits.size() : sizeof s->gt.addr.strg);
}

// The reverse of ToSp. An address marked absent comes back as a default Addr, so its other fields
// are not carried over, and sw then reads 1 whatever the source held.
Addr FromSp(const SpAddr &s)
{
    Addr a;
    a.pres = s.pres != 0;
    if (!a.pres)
        return a;
    a.sw = s.sw;
    a.niInd = s.niInd, a.rtgInd = s.rtgInd, a.ssnInd = s.ssnInd, a.pcInd = s.pcInd;
    a.ssn = s.ssn;
    a.pc = s.pc;
    a.gtFormat = s.gt.format;
    memcpy(a.gt, s.gt.gt, sizeof a.gt);
    // Formats 1 to 4 carry digits. With format 0 or a higher value the digit vector stays empty
    // and the length field is not consulted.
    if (a.gtFormat >= 1 && a.gtFormat <= 4)
        a.digits.assign(s.gt.addr.strg, s.gt.addr.strg + s.gt.addr.length);
    return a;
}

// A request: the user data in a fresh buffer, the packer's fields in front of it.
template <typename F> Bytes Pack(const Bytes &data, F pack)
{
    // Keeps the subtraction below from reaching zero or wrapping: the payload must leave at least
    // one octet of the buffer for the fields.
    if (data.size() >= SS_BUF_DATA)
        return {};
    Buffer *m = nullptr; // the data at the message's end, the fields' room in front of it
    if (SGetMsgIdx(0, 0, &m, static_cast<U16>(SS_BUF_DATA - data.size())) != ROK)
        return {};
    // The order matters: user data is appended first, then the packer puts its fields in front of
    // it. The || chain stops at the first failure, so the packer does not run on a message whose
    // data was not added.
    if ((!data.empty() && SAddPstMsgMult(data.data(), static_cast<MsgLen>(data.size()), m) != ROK) ||
        pack(m) != ROK) {
        SPutMsg(m);
        return {};
    }
    // On the failure paths the message is released here with SPutMsg; on success it is handed to
    // Take and not touched again.
    return ss7hf::Take(m);
}

// An indication read by its unpacker; *rest the user data behind its fields. false when the
// message is cut short.
template <typename F> bool Read(const Bytes &content, F unpack, Bytes *rest = nullptr)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 0) != ROK)
        return false;
    if (SAddPstMsgMult(content.data(), static_cast<MsgLen>(content.size()), m) != ROK) {
        SPutMsg(m);
        return false;
    }
    // The unpacker consumes its fields from the front, so what is left in the message afterwards
    // is the user data. On failure *rest is left as the caller had it.
    if (unpack(m) != ROK) {
        SPutMsg(m);
        return false;
    }
    // Take runs even when the caller wants no remainder, because it is also how the message is
    // disposed of on success.
    Bytes r = ss7hf::Take(m);
    if (rest != nullptr)
        *rest = std::move(r);
    return true;
}

// Both conversions initialise by position, so they depend on the two structs' member order: suId,
// spId, suInstId, spInstId.
spui::SpConId ToSp(const ConId &id) { return {id.suId, id.spId, id.suInstId, id.spInstId}; }
ConId FromSp(const spui::SpConId &id) { return {id.suId, id.spId, id.suInstId, id.spInstId}; }

// Adds up the octets modulo 65536, which makes the result fit the four hex digits it is printed
// with. For example, 258 octets of 0xFF add up to 65790 and give 0x00FE. Order does not affect it,
// so swapped octets go unnoticed.
uint32_t Sum(const Bytes &d)
{
    uint32_t sum = 0;
    for (uint8_t b : d)
        sum = (sum + b) & 0xFFFF;
    return sum;
}

} // namespace

Bytes Bcd(const std::string &digits)
{
    // Rounds up, so an odd digit gets an octet of its own: 5 digits take 3 octets, 6 digits also
    // take 3.
    Bytes o((digits.size() + 1) / 2);
    if (cmBcdPack(digits.data(), digits.size(), o.data(), o.size()) < 0)
        return {};
    return o;
}

// Routing stays on global title because rtgInd keeps its default of false; ssnInd and pcInd are
// false too, so a caller that wants a subsystem number or point code sets them afterwards. If a
// digit is invalid, the address is still marked present with its format, but digits is empty.
Addr GtAddr(const std::string &digits, uint8_t fmt, int16_t sw)
{
    Addr a;
    a.pres = true;
    a.sw = sw;
    a.gtFormat = fmt;
    // Taken from the text, since the packed octets no longer show whether the last half octet is a
    // digit.
    bool odd = digits.size() % 2 != 0;
    // Formats 1, 3 and 4 record the parity in their header fields: 5 digits give gt[0] = 1 in
    // format 1 and gt[2] = 1 in formats 3 and 4. Format 2 falls to the default with all header
    // fields zero and so keeps no parity.
    switch (fmt) {
    case 1: a.gt[0] = odd, a.gt[1] = 4; break;      // odd indicator, international
    case 3: a.gt[1] = 1, a.gt[2] = odd ? 1 : 2; break; // E.164, BCD odd or even
    case 4: a.gt[1] = 1, a.gt[2] = odd ? 1 : 2, a.gt[3] = 4; break;
    default: break;
    }
    a.digits = Bcd(digits);
    return a;
}

Bytes BndReq(int16_t suId, int16_t spId, uint8_t ssn, uint8_t type)
{
    // Pack calls the lambda before it returns, so capturing the parameters and locals by reference
    // is sound here and in the other request builders.
    return Pack({}, [&](Buffer *m) { return spui::spHostPkBndReq(m, suId, spId, ssn, type); });
}

// Both addresses are converted before packing. If the packer refuses either one, the whole request
// comes back empty rather than without that address.
Bytes UDatReq(int16_t spId, const UDat &u)
{
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    ev.qos.pClass = u.pClass, ev.qos.retOpt = u.retOpt, ev.qos.credit = u.credit;
    ToSp(u.cd, &ev.cdAddr);
    ToSp(u.cg, &ev.cgAddr);
    ev.tmr = u.tmr, ev.esc = u.esc, ev.prior = u.prior;
    return Pack(u.data, [&](Buffer *m) { return spui::spHostPkUDatReq(m, spId, &ev); });
}

Bytes UbndReq(int16_t spId, int16_t reason)
{
    return Pack({}, [&](Buffer *m) { return spui::spHostPkUbndReq(m, spId, reason); });
}

Bytes SteReq(int16_t spId, uint8_t aSsn, uint8_t uStat)
{
    return Pack({}, [&](Buffer *m) { return spui::spHostPkSteReq(m, spId, aSsn, uStat); });
}

Bytes CordReq(int16_t spId, uint8_t aSsn)
{
    return Pack({}, [&](Buffer *m) { return spui::spHostPkCordReq(m, spId, aSsn); });
}

Bytes CordRsp(int16_t spId, uint8_t aSsn)
{
    return Pack({}, [&](Buffer *m) { return spui::spHostPkCordRsp(m, spId, aSsn); });
}

Bytes ConReq(const ConId &id, uint8_t pClass, uint8_t credit, const Addr &cd, const Addr &cg,
             const Bytes &data)
{
    spui::SpConEvnt ev;
    memset(&ev, 0, sizeof ev);
    // The type goes with the union member filled in below: type 0 is used with req0, which holds
    // the two addresses.
    ev.type = 0;
    ev.conId = ToSp(id);
    ev.qos.pClass = pClass, ev.qos.credit = credit;
    ToSp(cd, &ev.t.req0.cdAddr);
    ToSp(cg, &ev.t.req0.cgAddr);
    return Pack(data, [&](Buffer *m) { return spui::spHostPkConReq(m, &ev); });
}

Bytes ConRsp(const ConId &id, uint8_t pClass, uint8_t credit, const Bytes &data)
{
    spui::SpConEvnt ev;
    memset(&ev, 0, sizeof ev);
    // A response is packed as type 4 and gives no addresses, so the union stays zeroed.
    ev.type = 4;
    ev.conId = ToSp(id);
    ev.qos.pClass = pClass, ev.qos.credit = credit;
    return Pack(data, [&](Buffer *m) { return spui::spHostPkConRsp(m, &ev); });
}

Bytes DatReq(const ConId &id, const Bytes &data)
{
    spui::SpConId c = ToSp(id);
    return Pack(data, [&](Buffer *m) { return spui::spHostPkDatReq(m, &c, 0); });
}

Bytes EDatReq(const ConId &id, const Bytes &data)
{
    spui::SpConId c = ToSp(id);
    return Pack(data, [&](Buffer *m) { return spui::spHostPkEDatReq(m, &c); });
}

Bytes RstReq(const ConId &id, uint8_t rsn, bool response)
{
    // Request and response carry the same event contents; the flag just selects the packer, and
    // with it the event code.
    spui::SpRstEvnt ev{ToSp(id), rsn, 0};
    return Pack({}, [&](Buffer *m) {
        return response ? spui::spHostPkRstRsp(m, &ev) : spui::spHostPkRstReq(m, &ev);
    });
}

Bytes DisReq(const ConId &id, uint8_t rsn, const Bytes &data)
{
    spui::SpConId c = ToSp(id);
    // The packer wants an address argument, but this interface offers none for a disconnect. A
    // zeroed one has pres 0, meaning absent.
    SpAddr none;
    memset(&none, 0, sizeof none);
    return Pack(data, [&](Buffer *m) { return spui::spHostPkDisReq(m, &c, &none, rsn, 0); });
}

// Clears *out, then fills in what the event carries; fields an event lacks keep their zero
// defaults. The event code is stored before unpacking, so it is set even when false is returned
// for a non-empty message. A caller must go by the return value.
bool GetConInd(const Bytes &c, ConInd *out)
{
    *out = ConInd{};
    if (c.empty())
        return false;
    out->event = c[0];
    switch (out->event) {
    case spui::SP_EV_CONIND:
    case spui::SP_EV_CONCFM: {
        spui::SpConEvnt ev;
        memset(&ev, 0, sizeof ev);
        // The connection indication's unpacker also delivers a point code, which is read to
        // satisfy the call and not passed on.
        U32 pc = 0;
        bool ok = Read(c, [&](Buffer *m) {
            return out->event == spui::SP_EV_CONIND ? spui::spHostUnpkConInd(m, &pc, &ev)
                                                    : spui::spHostUnpkConCfm(m, &ev);
        }, &out->data);
        if (!ok)
            return false;
        out->id = FromSp(ev.conId);
        out->pClass = ev.qos.pClass, out->credit = ev.qos.credit, out->type = ev.type;
        // The reference is in the union's reply member, which is read just for type 6. For other
        // types slr stays 0.
        if (ev.type == 6)
            out->slr = ev.t.reply.slr;
        return true;
    }
    case spui::SP_EV_DATIND: {
        spui::SpDatEvnt ev{};
        if (!Read(c, [&](Buffer *m) { return spui::spHostUnpkDatInd(m, &ev); }, &out->data))
            return false;
        out->id = FromSp(ev.conId);
        return true;
    }
    // These three events share one shape, a connection id with whatever follows it, so they differ
    // just in the unpacker. Octets behind the fields land in data for the acknowledgement and
    // inactivity events too.
    case spui::SP_EV_EDATIND: case spui::SP_EV_DATACKIND: case spui::SP_EV_INACTIND: {
        spui::SpConId id{};
        bool ok = Read(c, [&](Buffer *m) {
            return out->event == spui::SP_EV_EDATIND     ? spui::spHostUnpkEDatInd(m, &id)
                   : out->event == spui::SP_EV_DATACKIND ? spui::spHostUnpkDatAckInd(m, &id)
                                                         : spui::spHostUnpkInactInd(m, &id);
        }, &out->data);
        out->id = FromSp(id);
        return ok;
    }
    case spui::SP_EV_RSTIND: case spui::SP_EV_RSTCFM: {
        spui::SpRstEvnt ev{};
        bool ok = Read(c, [&](Buffer *m) {
            return out->event == spui::SP_EV_RSTIND ? spui::spHostUnpkRstInd(m, &ev)
                                                    : spui::spHostUnpkRstCfm(m, &ev);
        }, &out->data);
        out->id = FromSp(ev.conId);
        out->rsn = ev.rsn;
        return ok;
    }
    case spui::SP_EV_DISIND: {
        spui::SpDisEvnt ev;
        memset(&ev, 0, sizeof ev);
        if (!Read(c, [&](Buffer *m) { return spui::spHostUnpkDisInd(m, &ev); }, &out->data))
            return false;
        out->id = FromSp(ev.conId);
        out->rsn = ev.rsn;
        return true;
    }
    default:
        return false;
    }
}

// Each part ends in a blank, so the parts join without separators and the routing word closes the
// line. Parts whose indicator is off are left out.
std::string AddrText(const Addr &a)
{
    if (!a.pres)
        return "none";
    std::string t;
    char b[48];
    if (a.pcInd) {
        snprintf(b, sizeof b, "pc 0x%X ", a.pc);
        t += b;
    }
    if (a.ssnInd) {
        snprintf(b, sizeof b, "ssn %u ", a.ssn);
        t += b;
    }
    if (a.gtFormat != 0) {
        snprintf(b, sizeof b, "gt fmt %u ", a.gtFormat);
        t += b;
        // Finds whether the last high half octet is padding. Format 1 has the flag in gt[0],
        // formats 3 and up in gt[2]; format 2 has none, so it prints both halves. Octets 0x21 0x03
        // show as 123 when odd and as 1230 otherwise.
        bool odd = a.gtFormat == 1 ? a.gt[0] != 0 : (a.gtFormat >= 3 && a.gt[2] == 1);
        for (size_t i = 0; i < a.digits.size(); i++) {
            t += "0123456789ABCDEF"[a.digits[i] & 0x0F];
            if (!(odd && i + 1 == a.digits.size()))
                t += "0123456789ABCDEF"[a.digits[i] >> 4];
        }
        t += ' ';
    }
    t += a.rtgInd ? "route ssn" : "route gt";
    return t;
}

namespace {

// Handles unit data and the notice together, since they differ in the unpacker and the extra
// cause. Returns an empty string when the read fails, which Describe reports as cut short.
std::string UnitData(const Bytes &c, bool notice)
{
    SuId suId = 0;
    U32 opc = 0;
    U8 cause = 0;
    spui::SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    Bytes data;
    bool ok = Read(c, [&](Buffer *m) {
        return notice ? spui::spHostUnpkStaInd(m, &suId, &opc, &ev, &cause)
                      : spui::spHostUnpkUDatInd(m, &suId, &opc, &ev);
    }, &data);
    if (!ok)
        return "";
    char t[256];
    std::string hex;
    // Shows at most the first 8 octets, 16 hex characters, which bounds the line; the length and
    // sum printed with them cover all the data.
    for (size_t i = 0; i < data.size() && i < 8; i++) {
        snprintf(t, sizeof t, "%02X", data[i]);
        hex += t;
    }
    std::string causeText;
    if (notice) {
        snprintf(t, sizeof t, " cause %u", cause);
        causeText = t;
    }
    snprintf(t, sizeof t, "%s suId %d opc 0x%X class %u%s len %zu sum 0x%04X data %s",
             notice ? "notice 0xB2" : "unit data 0xB1", suId, opc, ev.qos.pClass,
             causeText.c_str(), data.size(), Sum(data), hex.c_str());
    // The addresses are appended as strings, outside the fixed buffer, because their digit text
    // varies in length.
    return std::string(t) + " cd {" + AddrText(FromSp(ev.cdAddr)) + "} cg {" +
           AddrText(FromSp(ev.cgAddr)) + "}";
}

std::string Connection(const Bytes &c)
{
    // Indexed by event code minus 0xB7, so the order must follow the codes: 0xB7 is the connection
    // indication, 0xBE the disconnect indication.
    static const char *const kNames[] = {"connection indication", "connection confirm", "data",
                                         "expedited data", "reset indication", "reset confirm",
                                         "data acknowledgement", "disconnect indication"};
    ConInd ci;
    // Besides decoding, this guards the table lookup below, because GetConInd refuses event codes
    // it does not know.
    if (!GetConInd(c, &ci))
        return "";
    uint8_t ev = ci.event;
    char t[160];
    // The inactivity code lies outside the run that the table covers, so its name is chosen
    // separately.
    const char *name = ev == spui::SP_EV_INACTIND ? "inactivity indication" : kNames[ev - 0xB7];
    snprintf(t, sizeof t, "%s 0x%02X ref %u inst 0x%X", name, ev, ci.id.spInstId, ci.id.suInstId);
    std::string s = t;
    if (ev == spui::SP_EV_CONIND || ev == spui::SP_EV_CONCFM) {
        snprintf(t, sizeof t, " class %u credit %u", ci.pClass, ci.credit);
        s += t;
        if (ci.type == 6) {
            snprintf(t, sizeof t, " reply ref %u", ci.slr);
            s += t;
        }
    }
    if (ev == spui::SP_EV_RSTIND || ev == spui::SP_EV_RSTCFM || ev == spui::SP_EV_DISIND) {
        snprintf(t, sizeof t, " cause %u", ci.rsn);
        s += t;
    }
    // The length and sum appear for events that carry user data. They are left out for resets,
    // acknowledgements and inactivity.
    if (ev != spui::SP_EV_RSTIND && ev != spui::SP_EV_RSTCFM && ev != spui::SP_EV_DATACKIND &&
        ev != spui::SP_EV_INACTIND) {
        snprintf(t, sizeof t, " len %zu sum 0x%04X", ci.data.size(), Sum(ci.data));
        s += t;
    }
    return s;
}

} // namespace

// Each case leaves s empty if its message cannot be read, and the check after the switch relies on
// that: an empty s gives the cut-short text with *kind still 0. An unknown event code does get a
// text, so its *kind is the code itself. An empty message also reports 0.
std::string Describe(const Bytes &c, uint8_t *kind)
{
    *kind = 0;
    if (c.empty())
        return "empty message";
    char t[256];
    uint8_t ev = c[0];
    std::string s;
    switch (ev) {
    case spui::SP_EV_BNDCFM: {
        SuId suId = 0;
        SpId spId = 0;
        S16 st = 0;
        // Without a third argument Read drops whatever follows the fields, so surplus octets do
        // not make the message fail. The same holds for the other status events below.
        if (Read(c, [&](Buffer *m) { return spui::spHostUnpkBndCfm(m, &suId, &spId, &st); })) {
            snprintf(t, sizeof t, "bind confirm suId %d spId %d status %d", suId, spId, st);
            s = t;
        }
        break;
    }
    case spui::SP_EV_UDATIND: s = UnitData(c, false); break;
    case spui::SP_EV_STAIND: s = UnitData(c, true); break;
    case 0xB7: case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE:
    case spui::SP_EV_INACTIND:
        s = Connection(c);
        break;
    case spui::SP_EV_CORDIND:
    case spui::SP_EV_CORDCFM: {
        SuId suId = 0;
        U8 ssn = 0, smi = 0;
        bool ind = ev == spui::SP_EV_CORDIND;
        if (Read(c, [&](Buffer *m) {
                return ind ? spui::spHostUnpkCordInd(m, &suId, &ssn, &smi)
                           : spui::spHostUnpkCordCfm(m, &suId, &ssn, &smi);
            })) {
            snprintf(t, sizeof t, "%s 0x%02X suId %d ssn %u smi %u",
                     ind ? "coordinated indication" : "coordinated confirm", ev, suId, ssn, smi);
            s = t;
        }
        break;
    }
    case spui::SP_EV_STEIND: {
        SuId suId = 0;
        U8 ssn = 0, st = 0, smi = 0;
        U32 apc = 0, opc = 0;
        if (Read(c, [&](Buffer *m) {
                return spui::spHostUnpkSteInd(m, &suId, &ssn, &st, &smi, &apc, &opc);
            })) {
            snprintf(t, sizeof t, "state 0xB5 suId %d ssn %u status %u smi %u apc 0x%X opc 0x%X",
                     suId, ssn, st, smi, apc, opc);
            s = t;
        }
        break;
    }
    case spui::SP_EV_PCSTEIND: {
        SuId suId = 0;
        U8 st = 0;
        U32 apc = 0, opc = 0;
        if (Read(c, [&](Buffer *m) { return spui::spHostUnpkPcSteInd(m, &suId, &apc, &st, &opc); })) {
            snprintf(t, sizeof t, "point code state 0xB6 suId %d apc 0x%X status %u opc 0x%X",
                     suId, apc, st, opc);
            s = t;
        }
        break;
    }
    case spui::SP_EV_CONGIND: {
        SuId suId = 0;
        U8 type = 0, lvl = 0;
        if (Read(c, [&](Buffer *m) { return spui::spHostUnpkCongInd(m, &suId, &type, &lvl); })) {
            snprintf(t, sizeof t, "congestion 0xED suId %d type %u level %u", suId, type, lvl);
            s = t;
        }
        break;
    }
    case spui::SP_EV_RUNSTEIND: {
        SuId suId = 0;
        U8 st = 0;
        if (Read(c, [&](Buffer *m) { return spui::spHostUnpkRunSteInd(m, &suId, &st); })) {
            snprintf(t, sizeof t, "run state 0xEF suId %d state %u", suId, st);
            s = t;
        }
        break;
    }
    default:
        snprintf(t, sizeof t, "indication 0x%02X, %zu octets", ev, c.size());
        s = t;
        break;
    }
    // Must come before *kind is set, as 0 is how the caller tells an unreadable message from a
    // described one.
    if (s.empty()) {
        snprintf(t, sizeof t, "indication 0x%02X cut short (%zu octets)", ev, c.size());
        return t;
    }
    *kind = ev;
    return s;
}

} // namespace sphost
