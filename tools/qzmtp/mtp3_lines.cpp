// qzmtp's mtp3 lines: one table of keys per element, used to read a line and to write one.

#include "mtp3_lines.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace qzmtp {

namespace {

// Reads mtp3 configuration lines into SnMngmt records and writes records back as lines, with one
// key table per element serving both directions. For mtp3Parse, head() clears the record and
// stores the element and its number, defaults() fills in usual values, and the key=value words
// then override them from left to right. mtp3ShowReq stops after head() and takes only a route's
// two selectors. mtp3Format walks the same tables to print the values. The tables are built on
// first use and stay unchanged after that.
enum class Kind { Num, Tmr };

// A Num key has get and set but an empty tmr, a Tmr key the reverse. Look at kind before a call,
// because calling an empty std::function throws.
struct Key {
    const char *name;
    Kind kind;
    std::function<U32(const SnMngmt &)> get;
    std::function<void(SnMngmt &, U32)> set;
    std::function<TmrCfg &(SnMngmt &)> tmr;
};

// set narrows the value to the field's own type without a check; mtp3Parse finds a loss by reading
// the field back through get.
#define NUM(area, field)                                                                        \
    Key {                                                                                       \
        #field, Kind::Num, [](const SnMngmt &m) { return static_cast<U32>(m.t.cfg.area.field); }, \
            [](SnMngmt &m, U32 v) { m.t.cfg.area.field = static_cast<decltype(m.t.cfg.area.field)>(v); }, \
            nullptr                                                                             \
    }
// For keys whose text can't be the member's path, such as masks[0] or sm.pool. With a subscript,
// decltype gives a reference type, so the cast in set compiles only while the array's elements are
// U32 themselves.
#define NUMAS(name, area, field)                                                                \
    Key {                                                                                       \
        name, Kind::Num, [](const SnMngmt &m) { return static_cast<U32>(m.t.cfg.area.field); },   \
            [](SnMngmt &m, U32 v) { m.t.cfg.area.field = static_cast<decltype(m.t.cfg.area.field)>(v); }, \
            nullptr                                                                             \
    }
// The lambda returns a reference into the record, through which timer() writes and mtp3Format
// reads.
#define TMR(area, field)                                                                        \
    Key { #field, Kind::Tmr, nullptr, nullptr, [](SnMngmt &m) -> TmrCfg & { return m.t.cfg.area.tmr.field; } }

// The order of a table is the order in which mtp3Format prints its keys. Input may come in any
// order.
const std::vector<Key> &genKeys()
{
    static const std::vector<Key> k = {
        NUM(sp, spCode1), NUM(sp, spCode2), NUM(sp, typeSP), NUM(sp, disableUPU),
        NUM(sp, ssfValid), NUM(sp, rstReq), NUM(sp, nmbDLSap), NUM(sp, nmbNSap),
        NUM(sp, nmbRouts), NUM(sp, nmbLnkSets), NUM(sp, nmbRteInst), NUM(sp, nmbMasks),
        NUM(sp, pcDispFmt), NUMAS("mask0", sp, masks[0]), NUMAS("mask1", sp, masks[1]),
        NUMAS("mask2", sp, masks[2]), NUMAS("mask3", sp, masks[3]), NUMAS("mask4", sp, masks[4]),
        NUMAS("mask5", sp, masks[5]), NUMAS("mask6", sp, masks[6]), NUMAS("mask7", sp, masks[7]),
        NUM(sp, cbTimeRes), NUM(sp, icbTimeRes), NUM(sp, spTimeRes), NUM(sp, rteTimeRes),
        TMR(sp, t15), TMR(sp, t16), TMR(sp, t18), TMR(sp, t20), TMR(sp, t22), TMR(sp, t23),
        TMR(sp, t24), TMR(sp, t26), TMR(sp, t27), TMR(sp, tRteInst), TMR(sp, tResync),
        NUMAS("smProcId", sp, sm.dstProcId), NUMAS("smPrior", sp, sm.prior),
        NUMAS("smRoute", sp, sm.route), NUMAS("smRegion", sp, sm.region),
        NUMAS("smPool", sp, sm.pool), NUMAS("smSelector", sp, sm.selector),
        NUM(sp, traceData), NUM(sp, opcRouting), NUM(sp, transparentMode)};
    return k;
}

const std::vector<Key> &nsapKeys()
{
    static const std::vector<Key> k = {
        NUM(nSap, p0QLen), NUM(nSap, p1QLen), NUM(nSap, p2QLen), NUM(nSap, p3QLen),
        NUM(nSap, lnkType), NUM(nSap, selector), NUMAS("region", nSap, mem.region),
        NUMAS("pool", nSap, mem.pool), NUM(nSap, dpcLen), NUM(nSap, prior), NUM(nSap, route),
        NUM(nSap, opc)};
    return k;
}

// Two link settings have no entry here because mtp3Parse treats them apart: tst, a row of octets,
// and active, which changes the element in the header instead of a field.
const std::vector<Key> &lnkKeys()
{
    static const std::vector<Key> k = {
        NUM(dlSap, lnkSetId), NUM(dlSap, lnkId), NUM(dlSap, opc), NUM(dlSap, adjDpc),
        NUM(dlSap, lnkPrior), NUM(dlSap, usePrior), NUM(dlSap, msgSize), NUM(dlSap, msgPrior),
        NUM(dlSap, lnkType), NUM(dlSap, maxSLTtry), NUM(dlSap, hsBits), NUM(dlSap, p0QLen),
        NUM(dlSap, p1QLen), NUM(dlSap, p2QLen), NUM(dlSap, p3QLen), NUM(dlSap, discPrior),
        NUM(dlSap, ssf), NUM(dlSap, lnkTstSLC), NUM(dlSap, tstLen),
        TMR(dlSap, t1), TMR(dlSap, t2), TMR(dlSap, t3), TMR(dlSap, t4), TMR(dlSap, t5),
        TMR(dlSap, t6), TMR(dlSap, t7), TMR(dlSap, t11), TMR(dlSap, t12), TMR(dlSap, t13),
        TMR(dlSap, t14), TMR(dlSap, t17), TMR(dlSap, t22), TMR(dlSap, t23), TMR(dlSap, t24),
        TMR(dlSap, t31), TMR(dlSap, t32), TMR(dlSap, t33), TMR(dlSap, t34), TMR(dlSap, t40),
        TMR(dlSap, t41), TMR(dlSap, t42), TMR(dlSap, t43), TMR(dlSap, t44),
        NUM(dlSap, dstProcId), NUM(dlSap, dstEnt), NUM(dlSap, dstInst), NUM(dlSap, prior),
        NUM(dlSap, route), NUM(dlSap, selector), NUMAS("region", dlSap, mem.region),
        NUMAS("pool", dlSap, mem.pool), NUM(dlSap, dpcLen), NUM(dlSap, spId), NUM(dlSap, dis),
        NUM(dlSap, portType), NUM(dlSap, traceData)};
    return k;
}

// The set's own id is missing because it is the number after the element word, and cmb because it
// is a list.
const std::vector<Key> &setKeys()
{
    static const std::vector<Key> k = {NUM(lnkSet, opc), NUM(lnkSet, adjDpc),
                                       NUM(lnkSet, minNmbActLnk)};
    return k;
}

// dpc is no key: it is the route's number, which head() reads.
const std::vector<Key> &rteKeys()
{
    static const std::vector<Key> k = {
        NUM(rout, opc), NUM(rout, spType), NUM(rout, swtchType), NUM(rout, cmbLnkSetId),
        NUM(rout, dir), NUM(rout, rteToAdjSp), NUM(rout, rteToCluster), NUM(rout, ssf),
        TMR(rout, t8), TMR(rout, t10), TMR(rout, t19), TMR(rout, t21), TMR(rout, t25),
        TMR(rout, t28), TMR(rout, t29), TMR(rout, t30)};
    return k;
}

// Base 0 lets strtoul take decimal, 0x for hexadecimal and a leading 0 for octal: "0x10" is 16,
// "010" is 8, and "09" fails because 9 is no octal digit. A leading minus is refused since strtoul
// would wrap it into a large positive number. On failure *v keeps its value.
bool number(const std::string &s, U32 *v)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    unsigned long x = strtoul(s.c_str(), &end, 0);
    if (*end != '\0' || x > 0xFFFFFFFFul || s[0] == '-')
        return false;
    *v = static_cast<U32>(x);
    return true;
}

// "25" gives a running timer of 25 ticks, "off" a disabled one with value 0, and "off:25" a
// disabled one that keeps its 25. A plain "0" is still enabled.
bool timer(const std::string &s, TmrCfg *t)
{
    U32 v = 0;
    if (s == "off") {
        *t = {0, 0, 0};
        return true;
    }
    // rfind from position 0 is a prefix test. A bad tail, as in "off:x" or "off:70000", falls
    // through to the plain number below and is refused there.
    if (s.rfind("off:", 0) == 0 && number(s.substr(4), &v) && v <= 0xFFFF) {
        *t = {0, 0, static_cast<U16>(v)};
        return true;
    }
    if (!number(s, &v) || v > 0xFFFF)
        return false;
    *t = {1, 0, static_cast<U16>(v)};
    return true;
}

std::string timerText(const TmrCfg &t)
{
    // Any enb other than 1 prints as off. The value is kept behind the colon unless it is 0, so
    // timer() can read it back.
    if (t.enb == 1)
        return std::to_string(t.val);
    return t.val == 0 ? "off" : "off:" + std::to_string(t.val);
}

std::string hexOrDec(const char *name, U32 v)
{
    // Point codes and masks print in hexadecimal. The choice goes by key name alone, so opc is
    // covered in each table that has it, and a new point code key needs an entry here.
    static const char *const pcs[] = {"spCode1", "spCode2", "opc", "adjDpc", "mask0", "mask1",
                                      "mask2", "mask3", "mask4", "mask5", "mask6", "mask7"};
    for (const char *p : pcs)
        if (strcmp(p, name) == 0) {
            char b[16];
            snprintf(b, sizeof b, "0x%X", v);
            return b;
        }
    return std::to_string(v);
}

// Default ticks of a timer from its value in 100 ms units.
U16 ticks(U32 tenths, S16 res)
{
    // A resolution of zero would divide by zero below, and a negative one would turn into a huge
    // divisor.
    if (res <= 0)
        res = 1;
    // Rounds up so that a timer doesn't run shorter than asked: 25 tenths at a resolution of 10
    // make (25 + 9) / 10 = 3 ticks.
    U32 t = (tenths + static_cast<U32>(res) - 1) / static_cast<U32>(res);
    return static_cast<U16>(t == 0 ? 1 : t);
}

void defaults(SnMngmt &m, const Mtp3Res &res)
{
    auto on = [](U32 tenths, S16 r) { return TmrCfg{1, 0, ticks(tenths, r)}; };
    // The element must already be in the header and the record zeroed. Whatever a case leaves out
    // stays 0, and a link set gets no defaults at all.
    switch (m.hdr.elmId.elmnt) {
    case STGEN: {
        SnGenCfg &c = m.t.cfg.sp;
        c.nmbDLSap = 16;
        c.nmbNSap = 4;
        c.nmbRouts = 64;
        c.nmbLnkSets = 16;
        c.nmbRteInst = 1024;
        c.cbTimeRes = c.icbTimeRes = c.spTimeRes = c.rteTimeRes = 1;
        S16 r = res.sp;
        // These values are matched to the timers by their order of declaration in the structure,
        // here and in the cases below. A timer inserted there shifts the ones behind it unless the
        // list changes too.
        c.tmr = {on(25, r),  on(14, r),  on(200, r), on(600, r),  on(1800, r), on(1800, r),
                 on(5, r),   on(120, r), on(30, r),  on(3000, r), on(5, r)};
        c.sm.selector = 0;
        break;
    }
    case STNSAP: {
        SnNSapCfg &c = m.t.cfg.nSap;
        c.p0QLen = 64;
        c.p1QLen = 128;
        c.p2QLen = 192;
        c.p3QLen = 256;
        c.lnkType = 2;
        break;
    }
    case STDLSAP: {
        SnDLSapCfg &c = m.t.cfg.dlSap;
        S16 r = res.lnk;
        c.tmr = {on(8, r),   on(14, r),   on(8, r),  on(8, r),   on(8, r),   on(8, r),
                 on(15, r),  on(300, r),  on(10, r), on(10, r),  on(25, r),  on(10, r),
                 on(1800, r), on(1800, r), on(5, r), on(100, r), on(50, r),  on(600, r),
                 on(50, r),  on(50, r),   on(50, r), on(50, r),  on(50, r),  on(50, r)};
        c.msgSize = 272;
        c.lnkType = 2;
        c.maxSLTtry = 2;
        c.p0QLen = 64;
        c.p1QLen = 128;
        c.p2QLen = 192;
        c.p3QLen = 256;
        // The length goes with the four octets below; mtp3Format prints as many octets as tstLen
        // says, here 11223344.
        c.tstLen = 4;
        c.tst[0] = 0x11;
        c.tst[1] = 0x22;
        c.tst[2] = 0x33;
        c.tst[3] = 0x44;
        // The entity that BuildMtp2 in mtp2cfg.cpp puts in the header of its requests.
        c.dstEnt = 22;
        c.dstInst = 1;
        c.selector = 2;
        break;
    }
    case STROUT: {
        SnRoutCfg &c = m.t.cfg.rout;
        S16 r = res.rte;
        c.tmr = {on(10, r), on(300, r), on(680, r), on(640, r),
                 on(320, r), on(30, r), on(600, r), on(300, r)};
        c.swtchType = 2;
        c.dir = 1;
        break;
    }
    default:
        break;
    }
}

// The active and alternate link elements have no case and give nullptr, so callers look the table
// up under STDLSAP.
const std::vector<Key> *keysOf(S16 elmnt)
{
    switch (elmnt) {
    case STGEN: return &genKeys();
    case STNSAP: return &nsapKeys();
    case STDLSAP: return &lnkKeys();
    case STLNKSET: return &setKeys();
    case STROUT: return &rteKeys();
    default: return nullptr;
    }
}

bool element(const std::string &w, S16 *elmnt)
{
    static const struct {
        const char *name;
        S16 elmnt;
    } names[] = {{"general", STGEN}, {"nsap", STNSAP}, {"link", STDLSAP},
                 {"linkset", STLNKSET}, {"route", STROUT}};
    for (auto &n : names)
        if (w == n.name) {
            *elmnt = n.elmnt;
            return true;
        }
    return false;
}

void header(SnMngmt &m, S16 elmnt, Inst inst)
{
    // Clears the whole record, so it must come before anything else is stored. head() calls it
    // ahead of reading the number, which means a line with a bad number has already wiped the
    // caller's record.
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SN_MGMT_LEN;
    m.hdr.msgType = TCFG;
    m.hdr.entId.ent = 21;
    m.hdr.entId.inst = inst;
    m.hdr.elmId.elmnt = elmnt;
}

// The element word and, but for general, its number (route: its DPC).
bool head(const std::vector<std::string> &words, Inst inst, SnMngmt *m, size_t *next,
          std::string *err)
{
    S16 elmnt = 0;
    if (words.empty() || !element(words[0], &elmnt)) {
        *err = "expected general, nsap, link, linkset or route";
        return false;
    }
    header(*m, elmnt, inst);
    *next = 1;
    // General has no number, so its keys start at word 1; for the others they start at word 2.
    if (elmnt == STGEN)
        return true;
    U32 n = 0;
    if (words.size() < 2 || !number(words[1], &n)) {
        *err = std::string("expected the number of the ") + words[0];
        return false;
    }
    if (elmnt == STROUT) {
        m->t.cfg.rout.dpc = n;
        // Set here as well as in defaults(), because mtp3ShowReq doesn't call that.
        m->t.cfg.rout.dir = 1;
    } else {
        // The number goes into the signed 16-bit elmntInst1, hence the limit of 32767. A route's
        // DPC above may use all 32 bits.
        if (n > 0x7FFF) {
            *err = "number out of range";
            return false;
        }
        m->hdr.elmId.elmntInst1 = static_cast<S16>(n);
        if (elmnt == STLNKSET)
            m->t.cfg.lnkSet.lnkSetId = static_cast<U16>(n);
    }
    *next = 2;
    return true;
}

bool cmbList(const std::string &v, SnLnkSetCfg &c, std::string *err)
{
    // Starting from zero makes a repeated cmb replace the earlier list instead of adding to it.
    c.nmbCmbLnkSet = 0;
    size_t pos = 0;
    // With <= a trailing comma still gives one more, empty item, which has no colon and is
    // refused. "3:1,4:2" gives two entries, set 3 with priority 1 and set 4 with priority 2.
    while (pos <= v.size()) {
        size_t comma = v.find(',', pos);
        std::string item = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t colon = item.find(':');
        U32 id = 0, pri = 0;
        if (colon == std::string::npos || !number(item.substr(0, colon), &id) ||
            !number(item.substr(colon + 1), &pri) || id > 0xFFFF || pri > 0xFF) {
            *err = "cmb takes ID:PRIOR[,ID:PRIOR...]";
            return false;
        }
        // Tested before the store, so the count can't run past the array.
        if (c.nmbCmbLnkSet >= SN_MAX_CMBLNKSET) {
            *err = "more than 256 combined link sets";
            return false;
        }
        c.cmbLnkSet[c.nmbCmbLnkSet++] = {static_cast<U16>(id), static_cast<U8>(pri)};
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return true;
}

bool tstPattern(const std::string &v, SnDLSapCfg &c)
{
    if (v.size() % 2 != 0 || v.size() > 2 * SN_TST_LEN)
        return false;
    // Drops the default pattern first: "AA" has to give AA followed by zeros, not AA 22 33 44. The
    // length used is a key of its own, tstLen.
    memset(c.tst, 0, sizeof c.tst);
    for (size_t i = 0; i < v.size(); i += 2) {
        // Each pair of digits is converted on its own, "1A2B" giving 0x1A and 0x2B. The end
        // pointer stops short of the terminator when a character is no hexadecimal digit.
        char b[3] = {v[i], v[i + 1], 0};
        char *end = nullptr;
        c.tst[i / 2] = static_cast<U8>(strtoul(b, &end, 16));
        if (*end != '\0')
            return false;
    }
    return true;
}

} // namespace

// The record is filled while the words are read, so after false it holds a partial configuration
// and is not to be sent.
bool mtp3Parse(const std::vector<std::string> &words, Inst inst, const Mtp3Res &res,
               SnMngmt *out, std::string *err)
{
    size_t i = 0;
    if (!head(words, inst, out, &i, err))
        return false;
    SnMngmt &m = *out;
    // The number from head() is held across defaults() and put back, so that no default can
    // replace it. Both members are read whatever the element is, but only the one that belongs to
    // it is written back.
    Dpc dpc = m.t.cfg.rout.dpc;
    U16 setId = m.t.cfg.lnkSet.lnkSetId;
    defaults(m, res);
    if (m.hdr.elmId.elmnt == STROUT)
        m.t.cfg.rout.dpc = dpc;
    if (m.hdr.elmId.elmnt == STLNKSET)
        m.t.cfg.lnkSet.lnkSetId = setId;
    // The link's number serves as spId until an spId key says otherwise.
    if (m.hdr.elmId.elmnt == STDLSAP)
        m.t.cfg.dlSap.spId = m.hdr.elmId.elmntInst1;
    // Looked up before the loop because active=1 changes the element to STDLSAP_ACT, for which
    // keysOf has no table.
    const std::vector<Key> &keys = *keysOf(m.hdr.elmId.elmnt);
    for (; i < words.size(); i++) {
        const std::string &w = words[i];
        size_t eq = w.find('=');
        if (eq == std::string::npos) {
            *err = "expected key=value: " + w;
            return false;
        }
        std::string k = w.substr(0, eq), v = w.substr(eq + 1);
        if (k == "active" && m.hdr.elmId.elmnt == STDLSAP) {
            U32 a = 0;
            if (!number(v, &a) || a > 1) {
                *err = "active takes 0 or 1";
                return false;
            }
            m.hdr.elmId.elmnt = a ? STDLSAP_ACT : STDLSAP;
            continue;
        }
        if (k == "cmb" && m.hdr.elmId.elmnt == STLNKSET) {
            if (!cmbList(v, m.t.cfg.lnkSet, err))
                return false;
            continue;
        }
        // Both elements are accepted since active=1 may stand before tst on the line.
        if (k == "tst" && (m.hdr.elmId.elmnt == STDLSAP || m.hdr.elmId.elmnt == STDLSAP_ACT)) {
            if (!tstPattern(v, m.t.cfg.dlSap)) {
                *err = "tst takes up to 16 octets in hexadecimal";
                return false;
            }
            continue;
        }
        const Key *key = nullptr;
        for (const Key &c : keys)
            if (k == c.name)
                key = &c;
        if (key == nullptr) {
            *err = "unknown key " + k;
            return false;
        }
        if (key->kind == Kind::Tmr) {
            if (!timer(v, &key->tmr(m))) {
                *err = "timer " + k + " takes ticks or off";
                return false;
            }
            continue;
        }
        U32 n = 0;
        if (!number(v, &n)) {
            *err = "not a number: " + w;
            return false;
        }
        key->set(m, n);
        // Reading back shows whether the value fitted. In an unsigned octet 300 is stored as 44
        // and refused. In a signed 16-bit field 40000 is refused too, but 4294967295 is stored as
        // -1 and reads back equal, which is also how mtp3Format prints -1 for most keys.
        if (key->get(m) != n) {
            *err = "out of range: " + w;
            return false;
        }
    }
    return true;
}

bool mtp3ShowReq(const std::vector<std::string> &words, Inst inst, SnMngmt *out,
                 std::string *err)
{
    size_t i = 0;
    if (!head(words, inst, out, &i, err))
        return false;
    // The message type stays TCFG as in mtp3Parse, which leaves this member 0; in the header it is
    // what tells the two requests apart.
    out->hdr.elmId.elmntInst3 = 1;
    for (; i < words.size(); i++) {
        const std::string &w = words[i];
        U32 n = 0;
        size_t eq = w.find('=');
        // Only a route takes further words. One with another key, a value that is no number or a
        // dir above 255 drops out of this block to the error below.
        if (out->hdr.elmId.elmnt == STROUT && eq != std::string::npos &&
            number(w.substr(eq + 1), &n)) {
            if (w.compare(0, eq, "opc") == 0) {
                out->t.cfg.rout.opc = n;
                continue;
            }
            if (w.compare(0, eq, "dir") == 0 && n <= 0xFF) {
                out->t.cfg.rout.dir = static_cast<U8>(n);
                continue;
            }
        }
        *err = "unexpected " + w;
        return false;
    }
    return true;
}

std::string mtp3Format(const SnMngmt &in)
{
    // Key::tmr returns a writable reference and so needs a record that isn't const; the copy
    // leaves the caller's alone.
    SnMngmt m = in;
    S16 elmnt = m.hdr.elmId.elmnt;
    std::string s;
    switch (elmnt) {
    case STGEN: s = "general"; break;
    case STNSAP: s = "nsap " + std::to_string(m.hdr.elmId.elmntInst1); break;
    case STDLSAP:
    case STDLSAP_ACT:
    case STDLSAP_ALT: s = "link " + std::to_string(m.hdr.elmId.elmntInst1); break;
    case STLNKSET: s = "linkset " + std::to_string(m.t.cfg.lnkSet.lnkSetId); break;
    case STROUT: {
        char b[16];
        snprintf(b, sizeof b, "0x%X", m.t.cfg.rout.dpc);
        s = std::string("route ") + b;
        break;
    }
    // Returning here for an unknown element also ensures that keysOf below finds a table.
    default: return "";
    }
    const std::vector<Key> *keys = keysOf(elmnt == STDLSAP_ACT || elmnt == STDLSAP_ALT ? STDLSAP : elmnt);
    for (const Key &k : *keys) {
        s += ' ';
        s += k.name;
        s += '=';
        s += k.kind == Kind::Tmr ? timerText(k.tmr(m)) : hexOrDec(k.name, k.get(m));
    }
    if (elmnt == STDLSAP || elmnt == STDLSAP_ACT || elmnt == STDLSAP_ALT) {
        s += " tst=";
        char b[3];
        // tstLen comes from the record and may exceed the array, so both limits are needed; the
        // cmb loop below does the same with its count.
        for (U8 i = 0; i < m.t.cfg.dlSap.tstLen && i < SN_TST_LEN; i++) {
            snprintf(b, sizeof b, "%02X", m.t.cfg.dlSap.tst[i]);
            s += b;
        }
    }
    if (elmnt == STLNKSET) {
        s += " cmb=";
        for (U16 i = 0; i < m.t.cfg.lnkSet.nmbCmbLnkSet && i < SN_MAX_CMBLNKSET; i++) {
            if (i > 0)
                s += ',';
            s += std::to_string(m.t.cfg.lnkSet.cmbLnkSet[i].cmbLnkSetId) + ":" +
                 std::to_string(m.t.cfg.lnkSet.cmbLnkSet[i].lnkSetPrior);
        }
    }
    return s;
}

const char *mtp3ResultText(S16 result)
{
    switch (result) {
    case SN_OK: return "done";
    case SN_REFUSED: return "refused";
    case SN_BAD_TYPE: return "wrong message type or element";
    case SN_BAD_SAPNUM: return "SAP number out of range";
    case SN_NO_QUEUE: return "a queue could not be created";
    case SN_NO_SAP: return "SAP not configured";
    case SN_BAD_ENT: return "wrong entity";
    case SN_BAD_INST: return "wrong instance";
    case SN_NO_GEN: return "general configuration missing";
    case SN_NO_LNK: return "link not configured";
    case SN_NO_LNKSET: return "link set not found";
    case SN_NO_ROUT: return "route not found";
    default: return "unknown result";
    }
}

} // namespace qzmtp
