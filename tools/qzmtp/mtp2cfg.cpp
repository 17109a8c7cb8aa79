// MTP2's lines: checked against the image's own field table, completed with Q.703's values for
// the link's variant (timers in ticks of 100 ms).

#include "mtp2cfg.h"

#include <cstring>

namespace qzmtp {

namespace {

// Turns a parsed mtp2 line into a configuration request and prints a record back as text, both
// through the field table of sdMngmtFields(). CheckMtp2Line has to accept a line before BuildMtp2
// gets it, since the builder hands Find's result straight to sdFieldSet and narrows the link
// number without a test. Defaults go into the zeroed record first and the line's own values after
// them, so the line wins.
constexpr long kMaxLinks = 1024;

// An entry of width 0 ends the table. Entries with a byte count are passed over, so FieldLines can
// print a byte array but a line can't set one.
const SdField *Find(SdMember member, const std::string &name)
{
    for (const SdField *f = sdMngmtFields(member); f->width != 0; f++)
        if (f->bytes == 0 && name == f->name)
            return f;
    return nullptr;
}

bool Fits(const SdField *f, long v)
{
    // Four octets take the signed and the unsigned range whatever the field's sign: -1 and
    // 4294967295 both pass and end up as the same bits. Narrower fields follow their sign, so one
    // octet holds -128 to 127 or 0 to 255.
    if (f->width == 4)
        return v >= -2147483648L && v <= 4294967295L;
    long bits = 8L * f->width;
    long lo = f->isSigned ? -(1L << (bits - 1)) : 0;
    long hi = f->isSigned ? (1L << (bits - 1)) - 1 : (1L << bits) - 1;
    return v >= lo && v <= hi;
}

SdMember MemberOf(const Line &l) { return l.element == "general" ? SD_M_GENCFG : SD_M_SAPCFG; }

void Timer(SdTmrCfg *t, U16 val) { *t = {1, 0, val}; }

// Q.703 (ITU, 64 kbit/s), T1.111 (ANSI) and the Japanese variants' values.
void LinkDefaults(SdSAPCfg *c, long link, S16 swtch, uint8_t board)
{
    memset(c, 0, sizeof *c);
    c->swtch = swtch;
    c->entMac = 28;
    c->instMac = board;
    c->selectorMac = 2;
    c->maxOutsFrms = 127;
    // A swtch outside both groups gets the last value of each choice. The Japanese group differs
    // from that only in provNormal, 30 against 82, and shares its timers.
    bool ansi = swtch == 1 || swtch == 3;
    bool japan = swtch == 7 || swtch == 8;
    Timer(&c->t1, ansi ? 130 : 450);
    Timer(&c->t2, ansi ? 115 : 50);
    Timer(&c->t3, ansi ? 115 : 12);
    Timer(&c->t5, 1);
    Timer(&c->t6, ansi ? 30 : 50);
    Timer(&c->t7, 10);
    Timer(&c->t10, 300);
    Timer(&c->t11, 20);
    Timer(&c->t12, 20);
    Timer(&c->t13, 20);
    c->provNormal = ansi ? 23 : japan ? 30 : 82;
    c->provEmrgcy = ansi ? 6 : 5;
    c->lssuLen = 1;
    c->maxFrmLen = 272;
    c->sdD = 256;
    c->sdT = 64;
    c->sdTie = 1;
    c->sdTin = 4;
    c->sdN1 = 127;
    c->sdN2 = 3500;
    c->sdCp = 5;
    c->spIdSE = static_cast<S16>(link);
    c->isoThresh = 64;
    c->txqThresh1 = 200;
    c->txqThresh1Abate = 150;
    c->txqThresh2 = 300;
    c->txqThresh2Abate = 250;
    c->sapThresh = 100;
    c->sapThreshAbate = 50;
    c->baud = 18; // 64000
    c->portNum = static_cast<U8>(link + 1);
    c->portType = 4; // a time-slot port
    c->numFlg = 1;
}

void GeneralDefaults(SdGenCfg *g)
{
    memset(g, 0, sizeof *g);
    g->nmbLnks = 16;
    g->poolTrLower = 2;
    g->poolTrUpper = 3;
    g->sm.dstEnt = 46; // indications and traces to host channel 46, MTP2's own
    g->sm.pool = 1;
}

} // namespace

bool CheckMtp2Line(const Line &l, std::string *error)
{
    if (l.element == "general") {
        if (l.index != -1) {
            *error = "mtp2 general takes no number";
            return false;
        }
    } else if (l.element == "link") {
        if (l.index < 0 || l.index >= kMaxLinks) {
            *error = "mtp2 link needs a number from 0 to 1023";
            return false;
        }
    } else {
        *error = "unknown mtp2 element '" + l.element + "'";
        return false;
    }
    for (const auto &[name, value] : l.fields) {
        const SdField *f = Find(MemberOf(l), name);
        if (f == nullptr) {
            *error = "mtp2 " + l.element + " has no field '" + name + "'";
            return false;
        }
        if (!Fits(f, value)) {
            *error = "value of " + name + " out of range: " + std::to_string(value);
            return false;
        }
    }
    return true;
}

void BuildMtp2(const Line &l, uint8_t board, SdMngmt *m)
{
    memset(m, 0, sizeof *m);
    m->hdr.msgLen = SD_MNGMT_LEN;
    m->hdr.msgType = SD_TCFG;
    m->hdr.ent = 22;
    m->hdr.inst = board;
    SdMember member = MemberOf(l);
    if (member == SD_M_GENCFG) {
        m->hdr.elmnt = SD_STGEN;
        GeneralDefaults(&m->t.cfg.s.gen);
    } else {
        m->hdr.elmnt = SD_STDLSAP;
        m->hdr.elmntInst1 = static_cast<S16>(l.index);
        // swtch is looked up ahead of the other fields because it picks the defaults; applied only
        // in the loop below, it would leave variant 2's timers in place.
        S16 swtch = 2;
        for (const auto &[name, value] : l.fields)
            if (name == "swtch")
                swtch = static_cast<S16>(value);
        LinkDefaults(&m->t.cfg.s.sap, l.index, swtch, board);
    }
    for (const auto &[name, value] : l.fields)
        sdFieldSet(m, Find(member, name), static_cast<S32>(value));
}

std::string FieldLines(const SdMngmt &m, SdMember member)
{
    std::string out;
    for (const SdField *f = sdMngmtFields(member); f->width != 0; f++) {
        if (f->bytes != 0) {
            out += f->name;
            // memOff counts from the start of the record in memory, not of its packed image. The
            // octets follow the name as one run of digits, such as "0A1B".
            const U8 *p = reinterpret_cast<const U8 *>(&m) + f->memOff;
            for (U8 i = 0; i < f->bytes; i++) {
                char b[4];
                snprintf(b, sizeof b, i == 0 ? " %02X" : "%02X", p[i]);
                out += b;
            }
            out += "\n";
            continue;
        }
        long v = sdFieldGet(&m, f);
        // Four-octet values print unsigned, so a stored -1 shows as 4294967295, which Fits accepts
        // again. Narrower fields keep their sign.
        if (f->width == 4)
            v = static_cast<long>(static_cast<uint32_t>(v));
        out += std::string(f->name) + " " + std::to_string(v) + "\n";
    }
    return out;
}

} // namespace qzmtp
