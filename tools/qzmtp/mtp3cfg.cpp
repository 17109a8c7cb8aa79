// MTP3's lines: one table of names per element, used to read a line and to write one.

#include "mtp3cfg.h"

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace qzmtp {

namespace {

// Turns a parsed configuration line into an SnMngmt request and an image from the board back into
// such a line, both through the same per-element tables of names, so a field added to a table is
// read, range-checked and printed at once. CheckMtp3Line has to accept a line before BuildMtp3 or
// Mtp3ReadBack gets it, because these two report no errors. BuildMtp3 works in layers: a zeroed
// image, the element's defaults, the line's number, then the given fields, each layer overwriting
// the one before.
enum class Kind { Num, Tmr };

// A Num key has get and set and a null tmr; a Tmr key has just tmr. Look at kind before calling
// through a pointer, or the call goes through null.
struct Key {
    const char *name;
    Kind kind;
    // plain function pointers (the macros' lambdas capture nothing): a table of some hundred
    // std::function objects took longer to compile than the rest of the tool
    U32 (*get)(const SnMngmt &);
    void (*set)(SnMngmt &, U32);
    // Returns a reference, so the same pointer serves reading and writing. It needs a non-const
    // image, which is why Mtp3Line works on a copy.
    TmrCfg &(*tmr)(SnMngmt &);
};

// The field's own spelling becomes its name in the file, so renaming a structure member changes
// the file format. The setter narrows silently to the member's type; CheckMtp3Line relies on that
// to find values that do not fit.
#define NUM(area, field)                                                                        \
    Key {                                                                                       \
        #field, Kind::Num, [](const SnMngmt &m) { return static_cast<U32>(m.t.cfg.area.field); }, \
            [](SnMngmt &m, U32 v) { m.t.cfg.area.field = static_cast<std::remove_reference_t<decltype(m.t.cfg.area.field)>>(v); }, \
            nullptr                                                                             \
    }
// As NUM, but with a name given by hand, for array elements and nested members, whose path would
// otherwise be the key: masks[0] is written mask0.
#define NUMAS(name, area, field)                                                                \
    Key {                                                                                       \
        name, Kind::Num, [](const SnMngmt &m) { return static_cast<U32>(m.t.cfg.area.field); },   \
            [](SnMngmt &m, U32 v) { m.t.cfg.area.field = static_cast<std::remove_reference_t<decltype(m.t.cfg.area.field)>>(v); }, \
            nullptr                                                                             \
    }
// Timers are looked up in the area's tmr member, so the area alone is named here.
#define TMR(area, field)                                                                        \
    Key { #field, Kind::Tmr, nullptr, nullptr, [](SnMngmt &m) -> TmrCfg & { return m.t.cfg.area.tmr.field; } }

// Mtp3Line prints the keys in the order of this table; reading does not depend on it. The table is
// built at the first call and stays unchanged afterwards.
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

// Names such as region, pool and route recur in other tables. They do not clash, since Find
// searches the table of one element.
const std::vector<Key> &nsapKeys()
{
    static const std::vector<Key> k = {
        NUM(nSap, p0QLen), NUM(nSap, p1QLen), NUM(nSap, p2QLen), NUM(nSap, p3QLen),
        NUM(nSap, lnkType), NUM(nSap, selector), NUMAS("region", nSap, mem.region),
        NUMAS("pool", nSap, mem.pool), NUM(nSap, dpcLen), NUM(nSap, prior), NUM(nSap, route),
        NUM(nSap, opc)};
    return k;
}

// spId can be given as a field although the line's number also sets it; the field wins because
// BuildMtp3 applies it later.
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
        NUM(dlSap, portType), NUM(dlSap, traceData),
        NUMAS("tst0", dlSap, tst[0]),
        NUMAS("tst1", dlSap, tst[1]),
        NUMAS("tst2", dlSap, tst[2]),
        NUMAS("tst3", dlSap, tst[3]),
        NUMAS("tst4", dlSap, tst[4]),
        NUMAS("tst5", dlSap, tst[5]),
        NUMAS("tst6", dlSap, tst[6]),
        NUMAS("tst7", dlSap, tst[7]),
        NUMAS("tst8", dlSap, tst[8]),
        NUMAS("tst9", dlSap, tst[9]),
        NUMAS("tst10", dlSap, tst[10]),
        NUMAS("tst11", dlSap, tst[11]),
        NUMAS("tst12", dlSap, tst[12]),
        NUMAS("tst13", dlSap, tst[13]),
        NUMAS("tst14", dlSap, tst[14]),
        NUMAS("tst15", dlSap, tst[15])};
    return k;
}

// The combined link sets are missing here because they form a list of pairs, which a Key cannot
// express; Special names them and BuildMtp3 fills them.
const std::vector<Key> &setKeys()
{
    static const std::vector<Key> k = {NUM(lnkSet, opc), NUM(lnkSet, adjDpc),
                                       NUM(lnkSet, minNmbActLnk)};
    return k;
}

// The dpc has no key: it is the route line's number.
const std::vector<Key> &rteKeys()
{
    static const std::vector<Key> k = {
        NUM(rout, opc), NUM(rout, spType), NUM(rout, swtchType), NUM(rout, cmbLnkSetId),
        NUM(rout, dir), NUM(rout, rteToAdjSp), NUM(rout, rteToCluster), NUM(rout, ssf),
        TMR(rout, t8), TMR(rout, t10), TMR(rout, t19), TMR(rout, t21), TMR(rout, t25),
        TMR(rout, t28), TMR(rout, t29), TMR(rout, t30)};
    return k;
}

// Null for a code without a table. That includes STDLSAP_ACT, so a link's code must be brought
// back to STDLSAP before it is looked up.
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


// Parallel to kElmnts: the same position means the same element. The loops over both arrays count
// to a literal 5, which has to grow with them.
const char *kElements[] = {"general", "nsap", "link", "linkset", "route"};
const S16 kElmnts[] = {STGEN, STNSAP, STDLSAP, STLNKSET, STROUT};

// 0 means an unknown element, which CheckMtp3Line tests for.
S16 ElmntOf(const std::string &e)
{
    for (int i = 0; i < 5; i++)
        if (e == kElements[i])
            return kElmnts[i];
    return 0;
}

// Dereferences keysOf without a test, so elmnt must be one of the five codes of kElmnts. Null when
// the element has no such name.
const Key *Find(S16 elmnt, const std::string &name)
{
    for (const Key &k : *keysOf(elmnt))
        if (name == k.name)
            return &k;
    return nullptr;
}

// Names that are valid in a line but stand for no single field: active changes the element code in
// the header, cmb appends a list entry and cmbPrior changes the last one. They must be caught
// before Find, which does not know them.
bool Special(S16 elmnt, const std::string &name)
{
    return (elmnt == STDLSAP && name == "active") ||
           (elmnt == STLNKSET && (name == "cmb" || name == "cmbPrior"));
}

// Clears the whole image, so it has to run before anything else is written to it. Fields that
// neither the defaults nor the line set therefore go out as zero.
void Header(SnMngmt *m, S16 elmnt, uint8_t board)
{
    memset(m, 0, sizeof *m);
    m->hdr.msgLen = SN_MGMT_LEN;
    m->hdr.msgType = TCFG;
    m->hdr.entId.ent = 21;
    m->hdr.entId.inst = board;
    m->hdr.elmId.elmnt = elmnt;
}

// The 0x prefix lets Number, which detects the base itself, read the printed value back.
std::string Hex(U32 v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Chooses the fields Mtp3Line prints in hexadecimal. The route's dpc is not listed because
// Mtp3Line formats it separately.
bool PointCode(const char *name)
{
    static const char *const pcs[] = {"spCode1", "spCode2", "opc", "adjDpc", "mask0", "mask1",
                                      "mask2", "mask3", "mask4", "mask5", "mask6", "mask7"};
    for (const char *p : pcs)
        if (strcmp(p, name) == 0)
            return true;
    return false;
}

// Default ticks of a timer from its value in 100 ms units.
U16 ticks(U32 tenths, S16 res)
{
    // Keeps a zero or negative resolution from reaching the division below.
    if (res <= 0)
        res = 1;
    // Rounds up, so a timer does not run shorter than its default: 25 tenths at a resolution of 10
    // give (25 + 9) / 10 = 3 ticks. The least result is 1, since a value of 0 means off in a line.
    U32 t = (tenths + static_cast<U32>(res) - 1) / static_cast<U32>(res);
    return static_cast<U16>(t == 0 ? 1 : t);
}

// Selects by the element code in the header, so Header must have run. A link set has no defaults
// and stays zeroed.
void defaults(SnMngmt &m, const Mtp3Res &res)
{
    // An enabled timer, its value converted from 100 ms units to ticks.
    auto on = [](U32 tenths, S16 r) { return TmrCfg{1, 0, ticks(tenths, r)}; };
    switch (m.hdr.elmId.elmnt) {
    case STGEN: {
        SnGenCfg &c = m.t.cfg.sp;
        c.nmbDLSap = 16;
        c.nmbNSap = 4;
        c.nmbRouts = 64;
        c.nmbLnkSets = 16;
        c.nmbRteInst = 1024;
        // These stay 1 whatever res holds. When a general line sets other resolutions, the caller
        // has to pass the same ones in res, or the default timers are counted in the wrong ticks.
        c.cbTimeRes = c.icbTimeRes = c.spTimeRes = c.rteTimeRes = 1;
        S16 r = res.sp;
        // Filled by position, so the values must follow the member order of the timer structure; a
        // member inserted there shifts the ones behind it. The first, 25, is 2.5 seconds.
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
        // By position again, 24 timers in 100 ms units. With a resolution of 10 the first, 0.8
        // seconds, becomes 1 tick, which is a full second.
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
        // Covers just the four pattern bytes set below; the rest of tst stays zero. Change the
        // length and the bytes together.
        c.tstLen = 4;
        c.tst[0] = 0x11;
        c.tst[1] = 0x22;
        c.tst[2] = 0x33;
        c.tst[3] = 0x44;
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
        // Mtp3ReadBack assumes the same direction, so a route line without dir is configured and
        // read back under the same value.
        c.dir = 1;
        break;
    }
    default:
        break;
    }
}

} // namespace

// Stops at the first fault and describes it in *error, which is left alone when the line is good.
bool CheckMtp3Line(const Line &l, std::string *error)
{
    S16 elmnt = ElmntOf(l.element);
    if (elmnt == 0) {
        *error = "mtp3 has no element '" + l.element + "'";
        return false;
    }
    // A negative index stands for a line without a number.
    if (elmnt == STGEN && l.index >= 0) {
        *error = "mtp3 general takes no number";
        return false;
    }
    // A route's number is a point code and may use 32 bits. The other numbers end up in elmntInst1
    // as S16, hence 0x7FFF.
    long top = elmnt == STROUT ? 0xFFFFFFFFL : 0x7FFF;
    if (elmnt != STGEN && (l.index < 0 || l.index > top)) {
        *error = "mtp3 " + l.element + " needs its number";
        return false;
    }
    int cmb = 0;
    for (const auto &f : l.fields) {
        if (Special(elmnt, f.first)) {
            if (f.first == "cmb")
                cmb++;
            // The limits are those of the types BuildMtp3 casts to, 16 bits for cmb and 8 for
            // cmbPrior. A cmbPrior ahead of the first cmb is refused because there is no entry yet
            // for it to change.
            if (f.second < 0 || f.second > (f.first == "cmb" ? 0xFFFF : 0xFF) ||
                (f.first == "active" && f.second > 1) || (f.first == "cmbPrior" && cmb == 0)) {
                *error = "bad value of " + f.first;
                return false;
            }
            continue;
        }
        const Key *k = Find(elmnt, f.first);
        if (k == nullptr) {
            *error = "mtp3 " + l.element + " has no field '" + f.first + "'";
            return false;
        }
        // A timer's upper limit is known here. For a number just the sign is tested, and the probe
        // below finds the upper limit.
        if (k->kind == Kind::Tmr ? (f.second < 0 || f.second > 0xFFFF) : f.second < 0) {
            *error = "value of " + f.first + " out of range";
            return false;
        }
        if (k->kind == Kind::Num) {
            // Stores the value in a scratch image and reads it back, so the limit follows the
            // member's type without being listed: 300 in an 8-bit field comes back as 44 and is
            // refused.
            SnMngmt probe;
            memset(&probe, 0, sizeof probe);
            k->set(probe, U32(f.second));
            if (long(k->get(probe)) != f.second) {
                *error = "value of " + f.first + " out of range";
                return false;
            }
        }
    }
    // The message spells the limit out, so it has to be changed along with SN_MAX_CMBLNKSET.
    if (cmb > SN_MAX_CMBLNKSET) {
        *error = "more than 256 combined link sets";
        return false;
    }
    return true;
}

// Expects a line that CheckMtp3Line accepted: the casts here would cut larger values, and an
// unknown name is skipped without a word.
void BuildMtp3(const Line &l, uint8_t board, const Mtp3Res &res, SnMngmt *m)
{
    S16 elmnt = ElmntOf(l.element);
    Header(m, elmnt, board);
    defaults(*m, res);
    // A route is identified by its dpc in the body, the numbered elements by elmntInst1 in the
    // header.
    if (elmnt == STROUT)
        m->t.cfg.rout.dpc = Dpc(l.index);
    else if (elmnt != STGEN)
        m->hdr.elmId.elmntInst1 = S16(l.index);
    // The number is needed in the image too, and Mtp3Line prints it from there.
    if (elmnt == STLNKSET)
        m->t.cfg.lnkSet.lnkSetId = U16(l.index);
    if (elmnt == STDLSAP)
        m->t.cfg.dlSap.spId = S16(l.index);
    bool cmbGiven = false;
    for (const auto &f : l.fields) {
        // Just the code in the header changes. The local elmnt remains STDLSAP, so the fields
        // after active still find the link's table.
        if (f.first == "active") {
            m->hdr.elmId.elmnt = f.second ? STDLSAP_ACT : STDLSAP;
        } else if (f.first == "cmb") {
            SnLnkSetCfg &c = m->t.cfg.lnkSet;
            // The first cmb of a line starts the list anew, so a given list would replace a
            // default one rather than extend it.
            if (!cmbGiven)
                c.nmbCmbLnkSet = 0;
            cmbGiven = true;
            // Keeps the write inside the array. The priority starts at 0 and stays so unless a
            // cmbPrior follows: cmb 5 cmbPrior 1 cmb 7 gives {5, 1} and {7, 0}.
            if (c.nmbCmbLnkSet < SN_MAX_CMBLNKSET)
                c.cmbLnkSet[c.nmbCmbLnkSet++] = {U16(f.second), 0};
        } else if (f.first == "cmbPrior") {
            SnLnkSetCfg &c = m->t.cfg.lnkSet;
            if (c.nmbCmbLnkSet > 0)
                c.cmbLnkSet[c.nmbCmbLnkSet - 1].lnkSetPrior = U8(f.second);
        } else if (const Key *k = Find(elmnt, f.first)) {
            // 0 switches the timer off, overriding a default that had enabled it.
            if (k->kind == Kind::Tmr)
                k->tmr(*m) = f.second != 0 ? TmrCfg{1, 0, U16(f.second)} : TmrCfg{0, 0, 0};
            else
                k->set(*m, U32(f.second));
        }
    }
}

// The message type is TCFG as for a configuration; elmntInst3, which BuildMtp3 leaves 0, sets the
// two requests apart. The line's other fields are ignored, except a route's opc and dir.
void Mtp3ReadBack(const Line &l, uint8_t board, SnMngmt *m)
{
    S16 elmnt = ElmntOf(l.element);
    Header(m, elmnt, board);
    m->hdr.elmId.elmntInst3 = 1;
    if (elmnt == STROUT) {
        m->t.cfg.rout.dpc = Dpc(l.index);
        m->t.cfg.rout.dir = 1;
        for (const auto &f : l.fields) {
            if (f.first == "opc")
                m->t.cfg.rout.opc = Dpc(f.second);
            if (f.first == "dir")
                m->t.cfg.rout.dir = U8(f.second);
        }
    } else if (elmnt != STGEN) {
        m->hdr.elmId.elmntInst1 = S16(l.index);
    }
}

// Writes each key of the element, defaults included, so the line does not depend on the defaults
// in force when it is applied.
std::string Mtp3Line(const SnMngmt &in)
{
    SnMngmt m = in;
    // The link's other two codes share its image layout and its table.
    S16 elmnt = m.hdr.elmId.elmnt == STDLSAP_ACT || m.hdr.elmId.elmnt == STDLSAP_ALT
                    ? STDLSAP
                    : m.hdr.elmId.elmnt;
    const std::vector<Key> *keys = keysOf(elmnt);
    if (keys == nullptr)
        return "";
    std::string s = "mtp3 ";
    for (int i = 0; i < 5; i++)
        if (kElmnts[i] == elmnt)
            s += kElements[i];
    if (elmnt == STROUT)
        s += " " + Hex(m.t.cfg.rout.dpc);
    else if (elmnt == STLNKSET)
        s += " " + std::to_string(m.t.cfg.lnkSet.lnkSetId);
    else if (elmnt != STGEN)
        s += " " + std::to_string(m.hdr.elmId.elmntInst1);
    for (const Key &k : *keys) {
        s += std::string(" ") + k.name + " ";
        if (k.kind == Kind::Tmr) {
            const TmrCfg &t = k.tmr(m);
            // A timer that is not enabled is printed as 0, whatever value it holds, and BuildMtp3
            // reads 0 as off.
            s += std::to_string(t.enb == 1 ? t.val : 0);
        } else {
            s += PointCode(k.name) ? Hex(k.get(m)) : std::to_string(k.get(m));
        }
    }
    // Each cmb comes before its cmbPrior, the order CheckMtp3Line demands. The second bound keeps
    // a count read from the board from running past the array.
    if (elmnt == STLNKSET)
        for (U16 i = 0; i < m.t.cfg.lnkSet.nmbCmbLnkSet && i < SN_MAX_CMBLNKSET; i++)
            s += " cmb " + std::to_string(m.t.cfg.lnkSet.cmbLnkSet[i].cmbLnkSetId) +
                 " cmbPrior " + std::to_string(m.t.cfg.lnkSet.cmbLnkSet[i].lnkSetPrior);
    return s;
}

// The strings are literals: the caller does not free them, and an unknown code gives a text too,
// not null.
const char *Mtp3ResultText(S16 result)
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
