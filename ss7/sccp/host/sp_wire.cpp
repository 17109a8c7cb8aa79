/*
 * Turns SCCP requests into octet messages and reads the messages that come back. A message is an
 * event octet followed by big-endian fields; user data, where an event carries it, is simply the
 * rest of the message. The request functions append to a Bytes through small put helpers and keep
 * no state between calls. On the way in, a Reader walks the message with a position that GetAddr
 * shares, so plain fields and addresses can be read in turn. GetConInd decodes connection events
 * into a ConInd, and Describe renders a message as one line of text, using GetConInd for those
 * events.
 */
#include "sp_wire.h"

#include "ss7/cm_bcd.h"

#include <cstdio>

namespace spwire {

namespace {

void U8(Bytes &o, uint8_t v) { o.push_back(v); }
void U16(Bytes &o, uint16_t v)
{
    o.push_back(static_cast<uint8_t>(v >> 8));
    o.push_back(static_cast<uint8_t>(v));
}
void U32(Bytes &o, uint32_t v)
{
    U16(o, static_cast<uint16_t>(v >> 16));
    U16(o, static_cast<uint16_t>(v));
}

// Big-endian reader over b. The position is a reference, so a GetAddr on the same position leaves
// this reader just behind the address. Once a read has run past the end, ok stays false, which
// lets callers read a run of fields and test the flag once.
struct Reader {
    const Bytes &b;
    size_t &at;
    bool ok = true;
    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            // A short read gives 0, not the octets gathered so far: asking for four with two left
            // consumes those two and returns 0. The position stops at the end of b and cannot pass
            // it.
            if (at >= b.size()) {
                ok = false;
                return 0;
            }
            v = v << 8 | b[at++];
        }
        return v;
    }
};

// Format 1 has two layouts: on variant 2 an octet and a pair of nibbles, as in format 3, otherwise
// one packed octet. PutAddr and GetAddr both ask here, so the two directions agree.
bool Ansi1(const Addr &a) { return a.gtFormat == 1 && a.sw == 2; }

} // namespace

// Two digits share an octet and the count is rounded up, so five digits take three octets. Digits
// that cmBcdPack refuses give an empty result.
Bytes Bcd(const std::string &digits)
{
    Bytes o((digits.size() + 1) / 2);
    if (cmBcdPack(digits.data(), digits.size(), o.data(), o.size()) < 0)
        return {};
    return o;
}

// Fills in the global title; point code, SSN and the routing flag keep Addr's defaults for the
// caller to set. The parity of the digit count is stored in the title header because the packed
// octets alone cannot tell three digits from four.
Addr GtAddr(const std::string &digits, uint8_t fmt, int16_t sw)
{
    Addr a;
    a.pres = true;
    a.sw = sw;
    a.gtFormat = fmt;
    bool odd = digits.size() % 2 != 0;
    switch (fmt) {
    case 1: a.gt[0] = odd, a.gt[1] = 4; break;      // odd indicator, international
    case 3: a.gt[1] = 1, a.gt[2] = odd ? 1 : 2; break; // E.164, BCD odd or even
    case 4: a.gt[1] = 1, a.gt[2] = odd ? 1 : 2, a.gt[3] = 4; break;
    default: break;
    }
    a.digits = Bcd(digits);
    return a;
}

// The address is built in w first because its length octet goes in front. The length counts the
// presence octet, so an absent address is 01 00. A title of five digits in format 4, with neither
// point code nor SSN, has length 1 + 2 + 1 + 3 + 1 + 3 = 11.
void PutAddr(Bytes &out, const Addr &a)
{
    Bytes w;
    U8(w, a.pres);
    if (a.pres) {
        U16(w, static_cast<uint16_t>(a.sw));
        // From the top: niInd, rtgInd, four bits of format, ssnInd, pcInd. The routing flag with
        // format 4 and an SSN gives 0x40 + 0x10 + 0x02 = 0x52. GetAddr learns from this octet
        // which optional fields follow.
        U8(w, static_cast<uint8_t>((a.niInd ? 0x80 : 0) | (a.rtgInd ? 0x40 : 0) |
                                   (a.gtFormat & 0x0F) << 2 | (a.ssnInd ? 0x02 : 0) |
                                   (a.pcInd ? 1 : 0)));
        if (a.pcInd)
            U32(w, a.pc);
        if (a.ssnInd)
            U8(w, a.ssn);
        uint8_t f = a.gtFormat;
        if (f == 1 && !Ansi1(a)) {
            U8(w, static_cast<uint8_t>((a.gt[0] ? 0x80 : 0) | (a.gt[1] & 0x7F)));
        } else if (f == 3 || f == 4 || Ansi1(a)) {
            U8(w, a.gt[0]);
            U8(w, static_cast<uint8_t>((a.gt[1] & 0x0F) << 4 | (a.gt[2] & 0x0F)));
            if (f == 4)
                U8(w, a.gt[3] & 0x7F);
        } else if (f == 2) {
            U8(w, a.gt[0]);
        }
        // Other formats carry neither title header nor digits, so no digit count is written for
        // them; GetAddr tests the same range.
        if (f >= 1 && f <= 4) {
            U8(w, static_cast<uint8_t>(a.digits.size()));
            w.insert(w.end(), a.digits.begin(), a.digits.end());
        }
    }
    out.push_back(static_cast<uint8_t>(w.size()));
    out.insert(out.end(), w.begin(), w.end());
}

// Reads what PutAddr writes and leaves at behind it. Digits are appended to a->digits, so pass a
// fresh Addr when they matter. False means the message ended inside the address, and *a may then
// be partly filled.
bool GetAddr(const Bytes &in, size_t &at, Addr *a)
{
    Reader r{in, at};
    uint32_t len = r.get(1);
    a->pres = r.get(1) != 0;
    // A length of 1 covers just the presence octet, so no further field follows.
    if (!r.ok || len <= 1)
        return r.ok;
    a->sw = static_cast<int16_t>(r.get(2));
    uint32_t v = r.get(1);
    a->niInd = v & 0x80, a->rtgInd = v & 0x40, a->ssnInd = v & 0x02, a->pcInd = v & 1;
    a->gtFormat = static_cast<uint8_t>(v >> 2 & 0x0F);
    if (a->pcInd)
        a->pc = r.get(4);
    if (a->ssnInd)
        a->ssn = static_cast<uint8_t>(r.get(1));
    uint8_t f = a->gtFormat;
    // Ansi1 looks at sw and gtFormat, so both must have been read before the layout is chosen.
    if (f == 1 && !Ansi1(*a)) {
        v = r.get(1);
        a->gt[0] = (v & 0x80) != 0, a->gt[1] = v & 0x7F;
    } else if (f == 3 || f == 4 || Ansi1(*a)) {
        a->gt[0] = static_cast<uint8_t>(r.get(1));
        v = r.get(1);
        a->gt[1] = static_cast<uint8_t>(v >> 4), a->gt[2] = v & 0x0F;
        if (f == 4)
            a->gt[3] = static_cast<uint8_t>(r.get(1) & 0x7F);
    } else if (f == 2) {
        a->gt[0] = static_cast<uint8_t>(r.get(1));
    }
    if (f >= 1 && f <= 4) {
        uint32_t n = r.get(1);
        // Testing r.ok ends the loop at the first missing octet when the count is larger than what
        // is left of the message.
        for (uint32_t i = 0; i < n && r.ok; i++)
            a->digits.push_back(static_cast<uint8_t>(r.get(1)));
    }
    return r.ok;
}

Bytes BndReq(int16_t suId, int16_t spId, uint8_t ssn, uint8_t type)
{
    Bytes o{0xA1};
    U16(o, static_cast<uint16_t>(suId));
    U16(o, static_cast<uint16_t>(spId));
    U8(o, ssn);
    U8(o, type);
    return o;
}

// The user data goes last and has no length field. The called address precedes the calling one,
// the same order Describe expects in incoming unit data.
Bytes UDatReq(int16_t spId, const UDat &u)
{
    Bytes o{0xA3};
    U16(o, static_cast<uint16_t>(spId));
    U8(o, u.pClass);
    U8(o, u.retOpt);
    U8(o, u.credit);
    PutAddr(o, u.cd);
    PutAddr(o, u.cg);
    U8(o, u.tmr);
    U8(o, u.esc);
    U8(o, u.prior);
    o.insert(o.end(), u.data.begin(), u.data.end());
    return o;
}

Bytes UbndReq(int16_t spId, int16_t reason)
{
    Bytes o{0xA2};
    U16(o, static_cast<uint16_t>(spId));
    U16(o, static_cast<uint16_t>(reason));
    return o;
}

Bytes SteReq(int16_t spId, uint8_t aSsn, uint8_t uStat)
{
    Bytes o{0xA6};
    U16(o, static_cast<uint16_t>(spId));
    U8(o, aSsn);
    U8(o, uStat);
    return o;
}

namespace {

// Twelve octets in the order GetConId reads them: two 16-bit SAP ids, then the user's and the
// provider's 32-bit instance ids.
void PutConId(Bytes &o, const ConId &id)
{
    U16(o, static_cast<uint16_t>(id.suId));
    U16(o, static_cast<uint16_t>(id.spId));
    U32(o, id.suInstId);
    U32(o, id.spInstId);
}

// The middle octet stands where UDatReq puts retOpt; connection messages send 0 there and
// GetConInd steps over it.
void PutQos(Bytes &o, uint8_t pClass, uint8_t credit)
{
    U8(o, pClass);
    U8(o, 0);
    U8(o, credit);
}

void Tail(Bytes &o, const Bytes &data) { o.insert(o.end(), data.begin(), data.end()); }

bool GetConId(Reader &r, ConId *id)
{
    id->suId = static_cast<int16_t>(r.get(2));
    id->spId = static_cast<int16_t>(r.get(2));
    id->suInstId = r.get(4);
    id->spInstId = r.get(4);
    return r.ok;
}

} // namespace

Bytes ConReq(const ConId &id, uint8_t pClass, uint8_t credit, const Addr &cd, const Addr &cg,
             const Bytes &data)
{
    Bytes o{0xA7};
    PutConId(o, id);
    PutQos(o, pClass, credit);
    U8(o, 0); // request type 0
    PutAddr(o, cd);
    PutAddr(o, cg);
    U8(o, 0); // receipt confirmation
    U8(o, 0); // expedited data selection
    Tail(o, data);
    return o;
}

// Same frame as ConReq, but with type 4 and one default Addr in place of the called and calling
// pair.
Bytes ConRsp(const ConId &id, uint8_t pClass, uint8_t credit, const Bytes &data)
{
    Bytes o{0xA8};
    PutConId(o, id);
    PutQos(o, pClass, credit);
    U8(o, 4); // response
    PutAddr(o, Addr{});
    U8(o, 0);
    U8(o, 0);
    Tail(o, data);
    return o;
}

Bytes DatReq(const ConId &id, const Bytes &data)
{
    Bytes o{0xA9};
    PutConId(o, id);
    U8(o, 0);
    Tail(o, data);
    return o;
}

Bytes EDatReq(const ConId &id, const Bytes &data)
{
    Bytes o{0xAA};
    PutConId(o, id);
    Tail(o, data);
    return o;
}

// A reset request and its response share one body; the response flag just picks the event, 0xAC or
// 0xAB.
Bytes RstReq(const ConId &id, uint8_t rsn, bool response)
{
    Bytes o{static_cast<uint8_t>(response ? 0xAC : 0xAB)};
    PutConId(o, id);
    U8(o, rsn);
    U8(o, 0);
    return o;
}

// The address slot comes before the reason, matching the order in which GetConInd reads 0xBE.
Bytes DisReq(const ConId &id, uint8_t rsn, const Bytes &data)
{
    Bytes o{0xAE};
    PutConId(o, id);
    PutAddr(o, Addr{});
    U8(o, rsn);
    U8(o, 0);
    Tail(o, data);
    return o;
}

// Decodes events 0xB7 to 0xBE and 0xE0. Another event, an empty message or one that ends inside
// its fixed fields gives false. *out is reset first, so fields an event does not carry keep their
// defaults; after false it may be partly filled.
bool GetConInd(const Bytes &c, ConInd *out)
{
    *out = ConInd{};
    if (c.empty())
        return false;
    size_t at = 1;
    Reader r{c, at};
    out->event = c[0];
    Addr skip;
    switch (out->event) {
    case 0xB7: case 0xB8:
        if (out->event == 0xB7)
            r.get(4); // the calling point code
        if (!GetConId(r, &out->id))
            return false;
        out->pClass = static_cast<uint8_t>(r.get(1));
        r.get(1);
        out->credit = static_cast<uint8_t>(r.get(1));
        out->type = static_cast<uint8_t>(r.get(1));
        if (!r.ok)
            return false;
        // Type 6 carries a four-octet reference and no address. Otherwise one address follows, or
        // two for type 3, then two more octets. These are read just to be stepped over, so that at
        // lands on the user data.
        if (out->type == 6) {
            out->slr = r.get(4);
        } else {
            if (!GetAddr(c, at, &skip) || (out->type == 3 && !GetAddr(c, at, &skip)))
                return false;
            r.get(2);
        }
        break;
    case 0xB9:
        // The result need not be tested here: the reader's ok stays false and the common test
        // after the switch catches it.
        GetConId(r, &out->id);
        r.get(1);
        break;
    case 0xBA: case 0xE0: case 0xBD:
        GetConId(r, &out->id);
        break;
    case 0xBB: case 0xBC:
        GetConId(r, &out->id);
        out->rsn = static_cast<uint8_t>(r.get(1));
        r.get(1);
        break;
    case 0xBE:
        if (!GetConId(r, &out->id) || !GetAddr(c, at, &skip))
            return false;
        out->rsn = static_cast<uint8_t>(r.get(1));
        r.get(1);
        break;
    default:
        return false;
    }
    if (!r.ok)
        return false;
    // The reader does not move past the end, so at is at most c.size() and a message without user
    // data yields an empty vector.
    out->data.assign(c.begin() + static_cast<long>(at), c.end());
    return true;
}

static Bytes Cord(uint8_t ev, int16_t spId, uint8_t aSsn)
{
    Bytes o{ev};
    U16(o, static_cast<uint16_t>(spId));
    U8(o, aSsn);
    return o;
}

Bytes CordReq(int16_t spId, uint8_t aSsn) { return Cord(0xA4, spId, aSsn); }
Bytes CordRsp(int16_t spId, uint8_t aSsn) { return Cord(0xA5, spId, aSsn); }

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
        // The parity sits in gt[0] for format 1 and in gt[2] for formats 3 and 4, where 1 means
        // odd. Format 2 has no such field and is shown as even.
        bool odd = a.gtFormat == 1 ? a.gt[0] != 0 : (a.gtFormat >= 3 && a.gt[2] == 1);
        for (size_t i = 0; i < a.digits.size(); i++) {
            t += "0123456789ABCDEF"[a.digits[i] & 0x0F];
            // The low nibble holds the earlier digit. With an odd count the last high nibble is
            // filler and is left out: octets 21 03 read 123 when odd and 1230 when even.
            if (!(odd && i + 1 == a.digits.size()))
                t += "0123456789ABCDEF"[a.digits[i] >> 4];
        }
        t += ' ';
    }
    t += a.rtgInd ? "route ssn" : "route gt";
    return t;
}

// Sets *kind to the event octet once the text is complete, also for an event that has no case of
// its own. For an empty or truncated message *kind stays 0.
std::string Describe(const Bytes &c, uint8_t *kind)
{
    *kind = 0;
    if (c.empty())
        return "empty message";
    size_t at = 1;
    Reader r{c, at};
    char t[256];
    uint8_t ev = c[0];
    // Shared by 0xB1 and 0xB2, which differ by a cause octet after tmr, esc and prior. It reads on
    // through r and at from behind the event octet and returns an empty string when the message is
    // cut short.
    auto unitData = [&](const char *what, bool notice) -> std::string {
        int16_t suId = static_cast<int16_t>(r.get(2));
        uint32_t opc = r.get(4);
        UDat u;
        u.pClass = static_cast<uint8_t>(r.get(1));
        u.retOpt = static_cast<uint8_t>(r.get(1));
        u.credit = static_cast<uint8_t>(r.get(1));
        if (!r.ok || !GetAddr(c, at, &u.cd) || !GetAddr(c, at, &u.cg))
            return "";
        r.get(3); // tmr, esc, prior
        uint32_t cause = notice ? r.get(1) : 0;
        if (!r.ok)
            return "";
        uint32_t sum = 0;
        // The sum is kept modulo 65536, so data FF 02 gives 0x0101. With it two long payloads can
        // be compared although the hex dump stops after eight octets.
        for (size_t i = at; i < c.size(); i++)
            sum = (sum + c[i]) & 0xFFFF;
        std::string hex;
        for (size_t i = at; i < c.size() && i < at + 8; i++) {
            snprintf(t, sizeof t, "%02X", c[i]);
            hex += t;
        }
        std::string cause_;
        if (notice) {
            snprintf(t, sizeof t, " cause %u", cause);
            // Copied out of t because the next snprintf writes into t and must not read from it at
            // the same time.
            cause_ = t;
        }
        snprintf(t, sizeof t, "%s suId %d opc 0x%X class %u%s len %zu sum 0x%04X data %s", what, suId,
                 opc, u.pClass, cause_.c_str(), c.size() - at, sum, hex.c_str());
        // The address texts are joined as strings and not printed into t: up to 255 digit octets
        // can give 510 characters, more than t holds.
        return std::string(t) + " cd {" + AddrText(u.cd) + "} cg {" + AddrText(u.cg) + "}";
    };
    std::string s;
    switch (ev) {
    case 0xB0: {
        int16_t suId = static_cast<int16_t>(r.get(2)), spId = static_cast<int16_t>(r.get(2));
        int16_t st = static_cast<int16_t>(r.get(2));
        snprintf(t, sizeof t, "bind confirm suId %d spId %d status %d", suId, spId, st);
        s = r.ok ? t : "";
        break;
    }
    case 0xB1: s = unitData("unit data 0xB1", false); break;
    case 0xB2: s = unitData("notice 0xB2", true); break;
    case 0xB7: case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE:
    case 0xE0: {
        static const char *const kNames[] = {"connection indication", "connection confirm",
                                             "data", "expedited data", "reset indication",
                                             "reset confirm", "data acknowledgement",
                                             "disconnect indication"};
        ConInd ci;
        if (!GetConInd(c, &ci))
            break;
        uint32_t sum = 0;
        for (uint8_t b : ci.data)
            sum = (sum + b) & 0xFFFF;
        // The table covers 0xB7 to 0xBE in order, index 0 to 7. 0xE0 lies outside that run and is
        // named apart.
        const char *name = ev == 0xE0 ? "inactivity indication" : kNames[ev - 0xB7];
        snprintf(t, sizeof t, "%s 0x%02X ref %u inst 0x%X", name, ev, ci.id.spInstId,
                 ci.id.suInstId);
        s = t;
        if (ev == 0xB7 || ev == 0xB8) {
            snprintf(t, sizeof t, " class %u credit %u", ci.pClass, ci.credit);
            s += t;
            if (ci.type == 6) {
                snprintf(t, sizeof t, " reply ref %u", ci.slr);
                s += t;
            }
        }
        if (ev == 0xBB || ev == 0xBC || ev == 0xBE) {
            snprintf(t, sizeof t, " cause %u", ci.rsn);
            s += t;
        }
        if (ev != 0xBB && ev != 0xBC && ev != 0xBD && ev != 0xE0) {
            snprintf(t, sizeof t, " len %zu sum 0x%04X", ci.data.size(), sum);
            s += t;
        }
        break;
    }
    case 0xB3:
    case 0xB4: {
        int16_t suId = static_cast<int16_t>(r.get(2));
        // The initialisers of one declaration run left to right, so the names must stay in wire
        // order. Reads placed among the arguments of snprintf would have no fixed order.
        uint32_t ssn = r.get(1), smi = r.get(1);
        snprintf(t, sizeof t, "%s 0x%02X suId %d ssn %u smi %u",
                 ev == 0xB3 ? "coordinated indication" : "coordinated confirm", ev, suId, ssn, smi);
        s = r.ok ? t : "";
        break;
    }
    case 0xB5: {
        int16_t suId = static_cast<int16_t>(r.get(2));
        uint32_t ssn = r.get(1), st = r.get(1), smi = r.get(1), apc = r.get(4), opc = r.get(4);
        snprintf(t, sizeof t, "state 0xB5 suId %d ssn %u status %u smi %u apc 0x%X opc 0x%X", suId,
                 ssn, st, smi, apc, opc);
        s = r.ok ? t : "";
        break;
    }
    case 0xB6: {
        int16_t suId = static_cast<int16_t>(r.get(2));
        uint32_t apc = r.get(4), st = r.get(1), opc = r.get(4);
        snprintf(t, sizeof t, "point code state 0xB6 suId %d apc 0x%X status %u opc 0x%X", suId, apc,
                 st, opc);
        s = r.ok ? t : "";
        break;
    }
    case 0xED: {
        int16_t suId = static_cast<int16_t>(r.get(2));
        uint32_t type = r.get(1), lvl = r.get(1);
        snprintf(t, sizeof t, "congestion 0xED suId %d type %u level %u", suId, type, lvl);
        s = r.ok ? t : "";
        break;
    }
    case 0xEF: {
        int16_t suId = static_cast<int16_t>(r.get(2));
        uint32_t st = r.get(1);
        snprintf(t, sizeof t, "run state 0xEF suId %d state %u", suId, st);
        s = r.ok ? t : "";
        break;
    }
    default:
        snprintf(t, sizeof t, "indication 0x%02X, %zu octets", ev, c.size());
        s = t;
        break;
    }
    // The cases above signal truncation with an empty text, so a new case must produce some text
    // whenever its message is whole.
    if (s.empty()) {
        snprintf(t, sizeof t, "indication 0x%02X cut short (%zu octets)", ev, c.size());
        return t;
    }
    *kind = ev;
    return s;
}

} // namespace spwire
