// callsetup's steps: each reads its keywords with the configuration-file reader into the record
// callmgr's defaults prepared, and sends it.
#include "cs_run.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfgread.h"
#include "mgmt/callmgr.h"
#include "qzcli/qzcli.h"

namespace {

constexpr uint8_t kHostChannel = 51;
constexpr unsigned kAddrLen = 20;

// Shared by all steps of one run. GeneralStep replaces the limits with the values it sends, and
// the later steps check their section numbers against them, so it has to run first.
struct Run {
    FILE *out, *err;
    unsigned board = 1;
    bool failed = false; // a failed step, a refused section or a bad value: exit 1
    uint16_t nmbSaps = 1, nmbNSaps = 1, nmbRouts = 16;
    int16_t nsapSwitch = 0; // the last network SAP's, for the circuits
    bool anyNSap = false;
};

// A search whose conversion failed has printed its message; the run ends with 1.
long Find(Run &r, const char *kw, int type, void *out, long pos)
{
    // Above 0 is the position to search on from, 0 means the keyword is absent, and below 0 means
    // its value did not convert.
    long p = cfgFindKeyword(kw, type, out, pos);
    if (p < 0)
        r.failed = true;
    return p;
}

bool FindInt(Run &r, const char *kw, uint32_t *v, long pos = 0)
{
    // A bad value looks like an absent one to the caller, but Find has already set failed, so the
    // run still exits with 1.
    return Find(r, kw, CFG_INT, v, pos) > 0;
}

// An integer keyword held to a range: out of range keeps the field's value, with a warning.
template <typename T> void Ranged(Run &r, const char *kw, T &field, uint32_t lo, uint32_t hi)
{
    uint32_t v;
    if (!FindInt(r, kw, &v))
        return;
    // A value out of range is only a warning and does not set failed. MAX_SAPS 300, for example,
    // leaves nmbSaps as isupInitGenCfg set it, and the message shows that value as the default.
    if (v < lo || v > hi) {
        fprintf(r.out, "%sWarning: %s [%lu] out of range, setting to default [%d]\n", cfgWhere(), kw,
                (unsigned long)v, (int)field);
        return;
    }
    field = (T)v;
}

bool FindBool(Run &r, const char *kw, bool *v, long pos = 0)
{
    // The reader gets a 32-bit word to write through its untyped pointer; a bool is too small to
    // stand in for it.
    uint32_t b;
    if (Find(r, kw, CFG_BOOL, &b, pos) <= 0)
        return false;
    *v = b != 0;
    return true;
}

// A string into an address field of 20 characters: a longer one is cut, with a warning.
void AddrString(Run &r, const char *kw, const char *value, SiAddrs *a)
{
    size_t len = strlen(value);
    if (len > kAddrLen) {
        fprintf(r.out, "%sWarning: %s [%s] longer than %u characters, cut to %u\n", cfgWhere(), kw,
                value, kAddrLen, kAddrLen);
        len = kAddrLen;
    }
    // A 23-character value is stored as its first 20 characters with length 20. The field is
    // zeroed first so that nothing of an earlier content remains behind a shorter value.
    a->length = (U8)len;
    memset(a->strg, 0, sizeof a->strg);
    memcpy(a->strg, value, len);
}

// Ties a keyword to its place in the SiTmrCfg array handed to Timers. The places do not follow the
// timer numbers, so check both when adding one.
struct Timer {
    const char *kw;
    int index;
};

// Timer keywords, searched from the start: the low 16 bits are the value; each such timer is
// enabled when its value is not zero.
void Timers(Run &r, SiTmrCfg *tmr, const Timer *list, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        SiTmrCfg &t = tmr[list[i].index];
        uint32_t v;
        if (FindInt(r, list[i].kw, &v))
            t.val = (U16)v;
        // Runs for absent keywords too, so a default value from the isupInit call decides enb as
        // well. A file value of 65536 has low 16 bits of 0 and disables the timer.
        t.enb = t.val != 0;
    }
}

struct Name {
    const char *name;
    int value;
};

// ITU and ITUWHITE are two spellings of the same value. ItuLike tests these numbers directly, so a
// new entry may need a change there.
const Name kSwitches[] = {{"ITU", 1},    {"ITUWHITE", 1}, {"ANSI88", 2}, {"ANSI92", 3},
                          {"ITUBLUE", 4}, {"ANSI95", 5},  {"Q767", 6},   {"JNTT", 7},
                          {"ITU97", 8},   {"ETSIV2", 9},  {"ETSIV3", 10}, {"ITUBICC", 12},
                          {"ANSIBICC", 13}};
// The digits stand beside the names because SSF is read as a string, so "2" and "NATIONAL" must
// both be found here.
const Name kSsfs[] = {{"INTERNATIONAL", 0}, {"0", 0}, {"SPARE", 1},    {"1", 1},
                      {"NATIONAL", 2},      {"2", 2}, {"RESERVED", 3}, {"3", 3}};
const Name kCirTypes[] = {{"INCOMING", 0}, {"OUTGOING", 1}, {"BOTHWAY", 2}};
const Name kCtlTypes[] = {{"NONE", 0}, {"ALL", 1}, {"ODD_EVEN", 2}};
const Name kBearers[] = {{"VOICE", 0}};

template <size_t N> bool Lookup(const Name (&names)[N], const char *s, int *v)
{
    // The match is exact and case-sensitive, and *v is left alone when nothing matches.
    for (const Name &n : names)
        if (!strcmp(n.name, s)) {
            *v = n.value;
            return true;
        }
    return false;
}

// A named value in a section: the name's value, or `dflt` with the warning (format: the
// section's number, then the name).
template <size_t N>
bool Named(Run &r, const char *kw, long at, const Name (&names)[N], int *v, int dflt,
           const char *warning, long number)
{
    char s[CFG_STRING_LEN];
    // False means that *v was not touched, so a value the caller put there beforehand survives.
    // SwitchType relies on this to carry a type over.
    if (Find(r, kw, CFG_STRING, s, at) <= 0)
        return false;
    // An unknown name still returns true: the caller stores dflt just as it would a value from the
    // file, and failed is not set.
    if (!Lookup(names, s, v)) {
        fprintf(r.out, "%s", cfgWhere());
        fprintf(r.out, warning, number, s);
        *v = dflt;
    }
    return true;
}

bool ItuLike(int swtch)
{
    // Takes in 1, 4 and 6 to 10 of kSwitches; the ANSI values 2, 3 and 5 and the BICC values 12
    // and 13 stay outside.
    return swtch == 1 || swtch == 4 || (swtch >= 6 && swtch <= 10);
}

// The request's result: 4101 is the board's silence; anything else not 0 an error.
bool Sent(Run &r, uint32_t result, const char *noResponse, const char *error)
{
    if (result == 0)
        return true;
    // noResponse is printed as plain text, but error is a format and needs exactly one %d for the
    // result.
    if (result == ISUP_MGMT_NO_ANSWER)
        fprintf(r.out, "%s", noResponse);
    else
        fprintf(r.out, error, (int)result);
    r.failed = true;
    return false;
}

// Each section of `head` in turn: from the start, then from after the previous section's END.
// The body runs with the position after the head line and the head's "FILE:LINE: "; false from
// it ends the walk. A section without END fails the step.
template <typename F> bool Sections(Run &r, const char *head, int type, void *value, F body)
{
    long pos = 0;
    for (;;) {
        long at = Find(r, head, type, value, pos);
        // Running out of sections is a success, even when the file has none of this kind; only a
        // head whose value failed to convert returns false.
        if (at <= 0)
            return at == 0;
        // Copied now because the searches that follow, here and in the body, move what cfgWhere
        // reports away from the head line.
        std::string where = cfgWhere();
        // another section's head before this one's END: this one has none
        static const char *const kHeads[] = {"USER_SAP", "NSAP", "CIRCUIT", "ROUTE"};
        long end = cfgFindAny(kHeads, 4, at) > 0 ? 0 : cfgFindKeyword("END", CFG_INT, nullptr, at);
        if (end <= 0) {
            // value points to a character array for a CFG_STRING head such as ROUTE and to a
            // uint32_t for the numbered ones, so type must match what the caller passed.
            std::string name = type == CFG_STRING ? static_cast<const char *>(value)
                                                  : std::to_string(*static_cast<uint32_t *>(value));
            fprintf(r.err, "%s%s %s has no END line\n", where.c_str(), head, name.c_str());
            r.failed = true;
            return false;
        }
        // By now value holds this section's number or name, which the body reads through its own
        // captured variable. The next Find overwrites it.
        if (!body(at, where.c_str()))
            return false;
        pos = end;
    }
}

bool GeneralStep(Run &r)
{
    uint32_t opc;
    // OPC is the one keyword this step cannot do without, since the defaults are built from it. An
    // unreadable OPC ends the step in the same way as a missing one.
    if (!(Find(r, "OPC", CFG_PC, &opc, 0) > 0)) {
        fprintf(r.out, "ISUP Gen Config: OPC not specified\n");
        r.failed = true;
        return false;
    }
    SiGenCfg g;
    // Has to come before the keyword searches: they change only what the file names, and the rest
    // is sent as prepared here.
    isupInitGenCfg(&g, opc);
    Ranged(r, "MAX_SAPS", g.nmbSaps, 1, 255);
    Ranged(r, "MAX_NSAPS", g.nmbNSaps, 1, 255);
    Ranged(r, "MAX_CIRCUITS", g.nmbCir, 0, 2147483647u);
    Ranged(r, "MAX_GROUPS", g.nmbCirGrp, 0, 65535);
    Ranged(r, "MAX_CALLREFS", g.nmbCalRef, 0, 65535);
    Ranged(r, "QZMON_TIMEOUT", g.qzmonTimeout, 0, 65535);
    Ranged(r, "TIMER_RES", g.timeRes, 1, 10);
    Ranged(r, "UPPER_LIMIT", g.poolTrUpper, 0, 10);
    Ranged(r, "LOWER_LIMIT", g.poolTrLower, 0, 10);
    struct Flag {
        const char *kw;
        U8 *field;
    } flags[] = {{"IG_PASS_ALNG", &g.igPassAlng},       {"EXT_ELMTS", &g.extElmts},
                 {"RAW_MSGS", &g.rawMsgs},              {"ITU_UCICS", &g.ituUCICs},
                 {"ONE_GRPMSG", &g.oneCGB},             {"RMTUSRUNAVL", &g.rmtUsrUnavl},
                 {"GRPRESETEVENT", &g.grpResetEvent},   {"DSBLRMTUSRUNAVL", &g.dsblRmtUsrUnavl},
                 {"RESTARTT7", &g.restartT7},           {"DISABLEACL", &g.disableACL}};
    // These keywords can only switch a flag on. A false value leaves the default in place; it does
    // not write 0.
    for (const Flag &f : flags) {
        bool v;
        if (FindBool(r, f.kw, &v) && v)
            *f.field = 1;
    }
    bool v;
    // The reverse of the flags above: only a false value has an effect, and a true one keeps the
    // default.
    if (FindBool(r, "SLSFROMCICS", &v) && !v)
        g.slsFromCICs = 0;
    const struct {
        const char *kw;
        uint32_t bit;
    } trace[] = {{"TRACE_EVENT", 0x1},   {"TRACE_DATA", 0x100},    {"TRACE_WARNING", 0x400},
                 {"TRACE_ERROR", 0x200}, {"TRACE_ELEMENT", 0x800}, {"TRACE_TOKEN", 0x1000}};
    // Switching on sets one bit, but switching off clears that bit and all lower ones. TRACE_DATA
    // off applies the mask 0x1FF and so drops TRACE_EVENT's 0x1 too. The order of the table
    // therefore matters: TRACE_ERROR comes after TRACE_WARNING and can set 0x200 again.
    for (const auto &t : trace)
        if (FindBool(r, t.kw, &v))
            g.traceFlags = v ? g.traceFlags | t.bit : g.traceFlags & ~(2 * t.bit - 1);
    // Place 7 of cirGrTmr has no keyword, so neither its value nor its enb is changed here.
    const Timer timers[] = {{"T18_TIMER", 0}, {"T19_TIMER", 1}, {"T20_TIMER", 2},
                            {"T21_TIMER", 3}, {"T22_TIMER", 4}, {"T23_TIMER", 5},
                            {"T28_TIMER", 6}, {"TGRES_TIMER", 8}};
    Timers(r, g.cirGrTmr, timers, sizeof timers / sizeof timers[0]);
    char clli[CFG_STRING_LEN];
    if (Find(r, "CLLINAME", CFG_STRING, clli, 0) > 0)
        AddrString(r, "CLLINAME", clli, &g.clli);
    const char *const cong[12] = {"QCONGONSET1", "QCONGABATE1", "QCONGONSET2", "QCONGABATE2",
                                  "QCONGONSET3", "QCONGABATE3", "MCONGONSET1", "MCONGABATE1",
                                  "MCONGONSET2", "MCONGABATE2", "MCONGONSET3", "MCONGABATE3"};
    // The first six names fill qCong and the rest mCong from 0 again: MCONGABATE1 is i = 7 and
    // goes to mCong[1].
    for (int i = 0; i < 12; i++)
        Ranged(r, cong[i], i < 6 ? g.qCong[i] : g.mCong[i - 6], 0, 65535);
    // Taken after the range checks, so later steps compare with what the board is told. nmbRouts
    // has no keyword and comes from isupInitGenCfg.
    r.nmbSaps = g.nmbSaps;
    r.nmbNSaps = g.nmbNSaps;
    r.nmbRouts = g.nmbRouts;

    // Only silence is worth a second try; an error code is an answer and goes straight to Sent.
    uint32_t res = isupGenCfg(r.board, &g);
    if (res == ISUP_MGMT_NO_ANSWER)
        res = isupGenCfg(r.board, &g); // once more
    if (res == ISUP_MGMT_NO_ANSWER) {
        fprintf(r.out, "ISUP Gen Config: No response from ISUP [%u]\n", r.board);
        r.failed = true;
        return false;
    }
    // Silence has been dealt with above, so the text for it can be empty.
    if (!Sent(r, res, "", "ISUP Gen Config: Error %d\n"))
        return false;
    fprintf(r.out, " ISUP General configuration successful\n");
    return true;
}

// SWITCH_TYPE of a section: its value, `carried` without the keyword, ANSI92 for an unknown one.
int16_t SwitchType(Run &r, long at, int16_t carried, const char *warning, long number)
{
    // Preset with the carried type, which Named leaves in place when the section has no
    // SWITCH_TYPE.
    int v = carried;
    Named(r, "SWITCH_TYPE", at, kSwitches, &v, 3, warning, number);
    return (int16_t)v;
}

void Database(Run &r, long at, char *database)
{
    char s[CFG_STRING_LEN];
    if (Find(r, "DATABASE", CFG_STRING, s, at) <= 0)
        return;
    // The whole field is cleared and at most 31 characters are copied, so the name always ends in
    // zeros. A 40-character name keeps its first 31.
    memset(database, 0, 36);
    size_t n = strlen(s);
    memcpy(database, s, n < 31 ? n : 31);
}

bool UserSapStep(Run &r)
{
    uint32_t n = 0;
    // Kept outside the section body: a SAP without SWITCH_TYPE takes the type of the SAP before
    // it, and the first one ANSI92.
    int16_t swtch = 3;
    bool refused = false;
    const Timer timers[] = {{"T1_TIMER", 0},   {"T2_TIMER", 1},   {"T5_TIMER", 2},
                            {"T6_TIMER", 3},   {"T7_TIMER", 4},   {"T8_TIMER", 5},
                            {"T9_TIMER", 6},   {"T16_TIMER", 7},  {"T17_TIMER", 8},
                            {"T31_TIMER", 9},  {"T33_TIMER", 10}, {"TEX_TIMER", 14},
                            {"T27_TIMER", 12}, {"T34_TIMER", 13}, {"TCCR_TIMER", 11},
                            {"TCRM_TIMER", 15}, {"TCRA_TIMER", 16}};
    bool ok = Sections(r, "USER_SAP", CFG_INT, &n, [&](long at, const char *head) {
        // Returning true skips just this section and goes on to the next. The run still exits with
        // 1, and refused holds back the success line.
        if (n > r.nmbSaps) {
            fprintf(r.err, "%sUser SAP number %u exceeds maximum [%u]\n", head, n, r.nmbSaps);
            refused = r.failed = true;
            return true;
        }
        uint32_t sap = n;
        swtch = SwitchType(r, at, swtch,
                           "Warning: SAP %ld unknown switch type [%s] ignored, defaulting to ANSI92\n",
                           (long)sap);
        SiSAPCfg s;
        isupInitUSapCfg(&s, swtch);
        Database(r, at, s.database);
        char mask[CFG_STRING_LEN];
        // Wild card routing stays off unless a mask passes the check below.
        s.wcRout = 0;
        if (Find(r, "MASK", CFG_STRING, mask, at) > 0) {
            size_t len = strlen(mask);
            // At most 20 characters, all 0 or 1. For "1101" strspn gives 4, the full length, and
            // the mask is taken; for "1121" it stops at 2 and the mask is refused.
            if (len <= 20 && strspn(mask, "01") == len) {
                memcpy(s.wcMask, mask, len);
                s.wcRout = 1;
            } else {
                fprintf(r.out, "%sWarning: SAP %u invalid mask, wild card routing disabled.\n",
                        cfgWhere(), sap);
            }
        }
        uint32_t u2u;
        if (FindInt(r, "MAX_USER2USER", &u2u, at))
            s.maxLenU2U = (U8)u2u;
        // Timer keywords are not tied to a section, so every SAP gets the same values from the
        // file.
        Timers(r, s.tmr, timers, sizeof timers / sizeof timers[0]);
        return Sent(r, isupUSapCfg(r.board, &s, (uint16_t)sap), "ISUP USAP Config: No response from board\n",
                    "ISUP USAP Config: Error %d\n");
    });
    // Also printed when the file has no USER_SAP section, since the walk then succeeds without
    // sending anything.
    if (ok && !refused)
        fprintf(r.out, " ISUP USAP configuration successful\n");
    return ok;
}

bool NSapStep(Run &r)
{
    uint32_t n = 0;
    int16_t swtch = 3;
    bool refused = false;
    bool ok = Sections(r, "NSAP", CFG_INT, &n, [&](long at, const char *head) {
        if (n > r.nmbNSaps) {
            fprintf(r.err, "%sNSAP number %u exceeds maximum [%u]\n", head, n, r.nmbNSaps);
            refused = r.failed = true;
            return true;
        }
        uint32_t nsap = n;
        swtch = SwitchType(r, at, swtch,
                           "Warning: NSAP %ld unknown switch type [%s]ignored, defaulting to ANSI92\n",
                           (long)nsap);
        // Overwritten by each accepted section, so the circuits start from the last one's type. A
        // refused section returns before this and leaves no trace.
        r.nsapSwitch = swtch;
        r.anyNSap = true;
        SiNSAPCfg s;
        isupInitNSapCfg(&s, swtch);
        Database(r, at, s.database);
        int ssf = 2;
        // Without an SSF keyword the record keeps what isupInitNSapCfg put there; the 2 in ssf is
        // used only for an unknown name.
        if (Named(r, "SSF", at, kSsfs, &ssf, 2,
                  "Warning: NSAP %ld unknown SSF type [%s]ignored, defaulting to NATIONAL\n",
                  (long)nsap))
            s.ssf = (U8)ssf;
        uint32_t v;
        // The NSAP's own number is the default, so MTP_SAP is needed only where the two differ.
        s.spId = (S16)nsap;
        if (FindInt(r, "MTP_SAP", &v, at))
            s.spId = (S16)v;
        if (FindInt(r, "MTP_INSTANCE", &v, at)) {
            // 0 to 32 is accepted. For 33 and above dstInst is not written, and the section is
            // still sent.
            if (v < 33)
                s.dstInst = (U8)v;
            else
                fprintf(r.out,
                        "%sWarning: NSAP %u MTP_INSTANCE [%u] out of range 0..%d,defaulting to %u\n",
                        cfgWhere(), nsap, v, 32, r.board);
        }
        if (FindInt(r, "NUMRESIND", &v, at))
            s.numResInd = (U8)v;
        return Sent(r, isupNSapCfg(r.board, &s, (uint16_t)nsap),
                    "ISUP NSAP Config: No response from board\n", "ISUP NSAP Config: Error %d\n");
    });
    if (ok && !refused)
        fprintf(r.out, " ISUP NSAP configuration successful\n");
    return ok;
}

bool CircuitStep(Run &r)
{
    uint32_t id = 0;
    // A circuit without SWITCH_TYPE inherits the last network SAP's type, or 0 without any NSAP; 0
    // is not ItuLike. From then on the type carries from circuit to circuit.
    int16_t swtch = r.anyNSap ? r.nsapSwitch : 0;
    const Timer timers[] = {{"T4_TIMER", 0},  {"T12_TIMER", 1}, {"T13_TIMER", 2},
                            {"T14_TIMER", 3}, {"T15_TIMER", 4}, {"T37_TIMER", 5},
                            {"TPAUSE_TIMER", 6}, {"TVAL_TIMER", 7}};
    return Sections(r, "CIRCUIT", CFG_INT, &id, [&](long at, const char *head) {
        uint32_t first = id;
        uint32_t dpc;
        // A circuit without DPC ends the whole walk, so the sections after it are not sent either.
        if (Find(r, "DPC", CFG_PC, &dpc, at) <= 0) {
            fprintf(r.out, "%sError: CIRCUIT %ld missing DPC\n", head, (long)first);
            r.failed = true;
            return false;
        }
        SiCirCfg c;
        isupInitCircCfg(&c, dpc);
        uint32_t v;
        if (Find(r, "ALT_OPC", CFG_PC, &v, at) > 0)
            c.altOpc = v;
        // Without CIC and NUM_CIRCUITS the section describes a single circuit with code 1.
        uint32_t cic = 1, count = 1;
        FindInt(r, "CIC", &cic, at);
        FindInt(r, "NUM_CIRCUITS", &count, at);
        swtch = SwitchType(r, at, swtch,
                           "Warning: CIRCUIT %ld unknown switch type [%s]ignored, defaulting to ANSI92\n",
                           (long)first);
        c.swtch = swtch;
        // Places 1 to 4 are T12 to T15 in the list above. Setting them before the call to Timers
        // lets a keyword in the file override these values.
        if (ItuLike(swtch)) {
            c.cirTmr[1].val = 15;
            c.cirTmr[2].val = 300;
            c.cirTmr[3].val = 15;
            c.cirTmr[4].val = 300;
        }
        int k;
        if (Named(r, "CIRCUIT_TYPE", at, kCirTypes, &k, 0,
                  "Warning: CIRCUIT %ld unknown circuit type [%s]ignored, defaulting to INCOMING\n",
                  (long)first))
            c.cirType = (U8)k;
        if (Named(r, "CONTROL_TYPE", at, kCtlTypes, &k, 0,
                  "Warning: CIRCUIT %ld unknown control type [%s]ignored, defaulting to NONE\n",
                  (long)first))
            c.typeCntrl = (U8)k;
        if (Named(r, "BEARER_PROFILE", at, kBearers, &k, 0,
                  "Warning: CIRCUIT %ld unknown bearer profile [%s]ignored, defaulting to VOICE\n",
                  (long)first))
            c.bearProf = (U8)k;
        bool b;
        if (FindBool(r, "CONT_CHECK", &b, at))
            c.contReq = b;
        if (FindBool(r, "NON_SS7", &b, at))
            c.nonSS7Con = b;
        if (Named(r, "SSF", at, kSsfs, &k, 2,
                  "Warning: Circuit %ld unknown SSF type [%s]ignored, defaulting to NATIONAL\n",
                  (long)first))
            c.ssf = (U8)k;
        if (FindInt(r, "GROUP_CHARS", &v, at))
            c.groupChars = (U8)v;
        char trunk[CFG_STRING_LEN];
        if (Find(r, "TRUNK", CFG_STRING, trunk, 0) > 0)
            AddrString(r, "TRUNK", trunk, &c.outTrkGrpN);
        Timers(r, c.cirTmr, timers, sizeof timers / sizeof timers[0]);
        // CIRCUIT 10 with CIC 5 and NUM_CIRCUITS 3 sends the pairs 10/5, 11/6 and 12/7. The first
        // failure stops the step, with the circuits before it already sent; a count of 0 sends
        // nothing and succeeds.
        for (uint32_t i = 0; i < count; i++) {
            c.cirId = first + i;
            c.cic = cic + i;
            if (!Sent(r, isupCircCfg(r.board, &c), "ISUP Circuit Config: No response from board\n",
                      "ISUP Circuit Config: Error %d\n"))
                return false;
        }
        return true;
    });
}

bool RouteStep(Run &r)
{
    char addr[CFG_STRING_LEN];
    unsigned routes = 0;
    return Sections(r, "ROUTE", CFG_STRING, addr, [&](long at, const char *head) {
        // Routes have no number of their own, so the sections are counted. Unlike a SAP over the
        // limit, one route too many ends the walk.
        if (++routes > r.nmbRouts) {
            fprintf(r.err, "%sRoute %s exceeds maximum [%u]\n", head, addr, r.nmbRouts);
            r.failed = true;
            return false;
        }
        SiRoutCfg rt;
        isupInitRouteCfg(&rt);
        // The head's value is the address itself, which is why this section is read as a string.
        AddrString(r, "ROUTE", addr, &rt.addr);
        bool share;
        if (FindBool(r, "LOAD_SHARE", &share, at))
            rt.loadShar = share;
        // CFG_PC_PRIORITY fills both words: the point code, then its priority.
        uint32_t dpc[2];
        long pos = at;
        for (;;) {
            long next = Find(r, "DPC", CFG_PC_PRIORITY, dpc, pos);
            if (next < 0) {
                // A bad line is skipped so that the DPC lines after it still count, though Find
                // has marked the run as failed. If the reader did not get beyond pos, searching
                // again would meet the same line forever, so the loop ends.
                if (cfgMatchEnd() <= pos)
                    break;
                pos = cfgMatchEnd(); // past the bad line
                continue;
            }
            if (next == 0)
                break;
            // Moved on before the limit check: the continue there would otherwise find the same
            // DPC again without end.
            pos = next;
            if (rt.nmbDpc >= 10) {
                // The code is shown as its three octets, so 0x010203 reads 1.2.3. Every DPC beyond
                // the tenth gets its own warning and is left out, and the route is still sent.
                fprintf(r.out,
                        "%sWarning: Destination point code %u.%u.%u exceeds maximum [%d]\n",
                        cfgWhere(), dpc[0] >> 16 & 0xFF, dpc[0] >> 8 & 0xFF, dpc[0] & 0xFF, 10);
                continue;
            }
            rt.dst[rt.nmbDpc].dpc = dpc[0];
            rt.dst[rt.nmbDpc].priority = (U8)dpc[1];
            rt.nmbDpc++;
        }
        return Sent(r, isupRouteCfg(r.board, &rt), "ISUP Route Config: No response from board\n",
                    "ISUP Route Config: Error %d\n");
    });
}

const char kUsage[] = "Usage: callsetup [ -b <board number> ] [-f <filename>]\n";

} // namespace

int CallsetupMain(int argc, char **argv, const CallsetupIo &io)
{
    Run r;
    r.out = io.out;
    r.err = io.err;
    cfgTrace = 0;
    qzcli::Args a("callsetup", "[ -b <board number> ] [-f <filename>] [-d]",
                  {{"board", "N", "the board's number, 0 to 32 (1)", 'b'},
                   {"file", "FILE", "the configuration file (ISUP.cfg)", 'f'},
                   {"debug", nullptr, "trace the reading of the file", 'd'}});
    int parsed = a.Parse(argc, argv);
    if (parsed == qzcli::kDone)
        return 0; // --help
    std::string file = a.Str("file", "ISUP.cfg");
    // board keeps its 1 unless the option is given, and Num must then accept it as 0 to 32. Stray
    // words and an empty or overlong file name also end in the usage text.
    if (parsed > 0 || !a.Words().empty() || (a.Has("board") && !a.Num("board", 0, 32, &r.board)) ||
        file.empty() || file.size() > 255) {
        fprintf(r.err, "%s", kUsage);
        return 1;
    }
    cfgTrace = a.Has("debug") ? 1 : 0;
    fprintf(r.out, "\n%s: ISUP configuration application version %s %s\n", argv[0], "8.1", __DATE__);
    fprintf(r.out, "--- Reading file %s\n", file.c_str());
    // Set before the file is opened, so that the reader's own messages go to the caller's streams
    // from the start.
    cfgSetStreams(r.out, r.err);
    if (cfgOpen(file.c_str()) != 0)
        return 1;
    // The file is opened first, so a missing one is reported without touching the board. From here
    // on each way out has to close the file.
    uint32_t init = isupInitMgmtAPI(r.board, kHostChannel);
    if (init != 0) {
        fprintf(r.err, "Error %d initializing API\n", (int)init);
        const char *detail = io.initDetail != nullptr ? io.initDetail() : nullptr;
        if (detail != nullptr && detail[0] != 0)
            fprintf(r.err, "callsetup: %s\n", detail);
        cfgClose();
        return 1;
    }
    // Each of these steps runs only if the one before it succeeded. Routes do not depend on
    // circuits, so RouteStep runs even after CircuitStep fails; both results reach the exit code
    // through r.failed.
    if (GeneralStep(r) && UserSapStep(r) && NSapStep(r)) {
        CircuitStep(r);
        RouteStep(r);
    }
    isupTermMgmtAPI(r.board);
    cfgClose();
    return r.failed ? 1 : 0;
}
