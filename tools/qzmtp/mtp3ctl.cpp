// qzmtp's MTP3 control, status and statistics requests and the lines of their answers.

#include "mtp3ctl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qzmtp {

namespace {

// Turns command words into control, status and statistics requests, and the board's answers into
// text of one name and value a line. Mtp3Control and Mtp3Query both begin with Element, which
// clears the request, fills in the element and its number and moves an index past the words it
// used; what is left decides whether the command is complete. Mtp3AnswerLines goes the other way
// and picks the area by message type and element. Nothing is kept between calls, and a request is
// usable only after its builder returned true.
bool Num(const std::string &s, long *v)
{
    if (s.empty())
        return false;
    // Base 0 takes the base from the prefix: 0x10 is 16, and 010 is octal 8.
    char *end = nullptr;
    *v = strtol(s.c_str(), &end, 0);
    // Text behind the digits or a negative value is refused, but *v has been written by then, so
    // callers must go by the result.
    return *end == '\0' && *v >= 0;
}

// Unknown words give -1, which Element tests as a negative code.
S16 Elmnt(const std::string &w)
{
    if (w == "general")
        return STGEN;
    if (w == "nsap")
        return STNSAP;
    if (w == "link")
        return STDLSAP;
    if (w == "linkset")
        return STLNKSET;
    if (w == "route")
        return STROUT;
    return -1;
}

// Zeroes the whole request, so it must come before any field is set; what the command does not
// name is sent as zero.
void Head(SnMngmt *m, uint8_t type, S16 elmnt, uint8_t board)
{
    memset(m, 0, sizeof *m);
    m->hdr.msgType = type;
    m->hdr.entId.ent = 21;
    m->hdr.entId.inst = board;
    m->hdr.elmId.elmnt = elmnt;
}

// "ELEMENT [N|DPC [OPC]]": the element and its number or route
bool Element(const std::vector<std::string> &w, size_t *i, uint8_t type, uint8_t board,
             SnMngmt *m, std::string *error)
{
    // *i is both input and output: it points at the element's word here and, on success, at the
    // first word not used.
    if (*i >= w.size()) {
        *error = "an element is needed";
        return false;
    }
    S16 e = Elmnt(w[*i]);
    if (e < 0) {
        *error = "mtp3 has no element '" + w[*i] + "'";
        return false;
    }
    Head(m, type, e, board);
    // Stepping past the element first is why the message below names it as w[*i - 1].
    ++*i;
    if (e == STGEN)
        return true;
    long n = 0;
    // The size is tested first, so a command that ends after the element does not read beyond the
    // words.
    if (*i >= w.size() || !Num(w[*i], &n)) {
        *error = "mtp3 " + w[*i - 1] + " needs its number";
        return false;
    }
    ++*i;
    if (e != STROUT) {
        m->hdr.elmId.elmntInst1 = S16(n);
        return true;
    }
    long opc = 0;
    // The OPC is optional, and a word that is no number is left for the caller: in "route 0x10
    // test" the word test remains as the action. Without an OPC, 0 is sent.
    if (*i < w.size() && Num(w[*i], &opc))
        ++*i;
    // The route's key has a different place in each kind of request, so the type decides where it
    // is written.
    if (type == TSSTA) {
        m->t.ssta.s.rout.dpc = Dpc(n);
        m->t.ssta.s.rout.opc = Dpc(opc);
    } else if (type == TSTS) {
        m->t.sts.s.rout.dpc = Dpc(n);
        m->t.sts.s.rout.opc = Dpc(opc);
    } else {
        m->t.cntrl.dpc = Dpc(n);
    }
    return true;
}

// One action word of one element, with the pair of codes it stands for. The element is part of the
// key because trace-on and trace-off exist for both links and general.
struct Act {
    S16 elmnt;
    const char *name;
    uint8_t action, sub;
};
// The subaction matters as much as the action: a link's enable and trace-on share SN_AC_ENA and
// differ in sub alone. An nsap has no row, so a control command for one ends with "has no action".
const Act kActs[] = {
    {STDLSAP, "enable", SN_AC_ENA, SN_SA_ELMNT},
    {STDLSAP, "disable", SN_AC_DIS, SN_SA_ELMNT},
    {STDLSAP, "remove", SN_AC_RMV, SN_SA_ELMNT},
    {STDLSAP, "inhibit", SN_AC_INH, SN_SA_ELMNT},
    {STDLSAP, "uninhibit", SN_AC_UNINH, SN_SA_ELMNT},
    {STDLSAP, "rebind", SN_AC_BIND, SN_SA_ELMNT},
    {STDLSAP, "emergency", SN_AC_EMERG, SN_SA_ELMNT},
    {STDLSAP, "emergency-end", SN_AC_EMERGEND, SN_SA_ELMNT},
    {STDLSAP, "outage", SN_AC_LPO, SN_SA_ELMNT},
    {STDLSAP, "outage-end", SN_AC_LPR, SN_SA_ELMNT},
    {STDLSAP, "trace-on", SN_AC_ENA, SN_SA_TRC},
    {STDLSAP, "trace-off", SN_AC_DIS, SN_SA_TRC},
    {STLNKSET, "activate", SN_AC_LSACT, SN_SA_ELMNT},
    {STLNKSET, "deactivate", SN_AC_LSDEACT, SN_SA_ELMNT},
    {STGEN, "usta-on", SN_AC_ENA, SN_SA_USTA},
    {STGEN, "usta-off", SN_AC_DIS, SN_SA_USTA},
    {STGEN, "trace-on", SN_AC_ENA, SN_SA_TRC},
    {STGEN, "trace-off", SN_AC_DIS, SN_SA_TRC},
    {STGEN, "restart", SN_AC_RST, SN_SA_ELMNT},
    {STGEN, "flc-on", SN_AC_FLCON, SN_SA_ELMNT},
    {STGEN, "flc-off", SN_AC_FLCOFF, SN_SA_ELMNT},
    {STROUT, "test", SN_AC_SRT, SN_SA_ELMNT},
};

// Appends to what is there. The names in use are far shorter than the buffer; a much longer one
// would be cut and lose its newline, running into the next line.
void Line(std::string *out, const char *name, unsigned long v)
{
    char b[96];
    snprintf(b, sizeof b, "%s %lu\n", name, v);
    *out += b;
}

// The position is the index in the link's cnt array, so the order must be that of the counters. A
// name too few would compile and leave a null pointer at the end for Line to print.
const char *const kDlNames[SN_DLSTS_CNT] = {
    "changeOverTx", "changeOverRx", "changeOverAckTx", "changeOverAckRx", "changeBackTx",
    "changeBackRx", "changeBackAckTx", "changeBackAckRx", "emChangeOverTx", "emChangeOverRx",
    "emChangeOverAckTx", "emChangeOverAckRx", "lnkInhTx", "lnkInhRx", "lnkUninhTx",
    "lnkUninhRx", "lnkInhAckTx", "lnkInhAckRx", "lnkUninhAckTx", "lnkUninhAckRx",
    "lnkInhDenTx", "lnkInhDenRx", "lnkForceUninhTx", "lnkForceUninhRx", "lnkLocInhTstTx",
    "lnkLocInhTstRx", "lnkRmtInhTstTx", "lnkRmtInhTstRx", "lnkConOrdTx", "lnkConOrdRx",
    "lnkConAckTx", "lnkConAckRx", "txCntrlRx", "txCntrlTx", "lnkTstRx", "lnkTstTx",
    "lnkTstAckRx", "lnkTstAckTx", "txDrop", "txCongDrop", "sifOctTx", "sifOctRx", "sioOctTx",
    "sioOctRx", "msuTx", "msuRx", "cong0", "cong1", "cong2", "cong3"};
// Matched by position to the route's cnt array, under the same rule as kDlNames.
const char *const kRtNames[SN_RTSTS_CNT] = {
    "routeTstTx", "routeTstRx", "congTstRx", "congTstTx", "txProhibTx", "txProhibRx",
    "txRestrictRx", "txAllowTx", "txAllowRx", "rteUnavCnt", "sifOctTx", "sioOctTx",
    "durRteUnav"};

} // namespace

// Element does the addressing; the word after it is looked up in kActs under the element just
// found.
bool Mtp3Control(const std::vector<std::string> &w, uint8_t board, SnMngmt *m,
                 std::string *error)
{
    size_t i = 0;
    if (!Element(w, &i, TCNTRL, board, m, error))
        return false;
    // Exactly one word must be left: "link 3" and "link 3 enable now" are both refused here.
    if (i + 1 != w.size()) {
        *error = "an action is needed";
        return false;
    }
    for (const Act &a : kActs)
        if (a.elmnt == m->hdr.elmId.elmnt && w[i] == a.name) {
            m->t.cntrl.action = a.action;
            m->t.cntrl.subAction = a.sub;
            return true;
        }
    *error = "mtp3 " + w[0] + " has no action '" + w[i] + "'";
    return false;
}

// The type goes into the header and also tells Element where a route's key belongs, so the request
// is complete once the words are used up.
bool Mtp3Query(const std::vector<std::string> &w, uint8_t type, uint8_t board, SnMngmt *m,
               std::string *error)
{
    size_t i = 0;
    if (!Element(w, &i, type, board, m, error))
        return false;
    // Refused for statistics alone; a status request for an nsap passes.
    if (type == TSTS && m->hdr.elmId.elmnt == STNSAP) {
        *error = "mtp3 nsap keeps no statistics";
        return false;
    }
    // Words left over are an error rather than ignored: "link 3 4" is refused with unexpected '4'.
    if (i != w.size()) {
        *error = "unexpected '" + w[i] + "'";
        return false;
    }
    return true;
}

// snStsFrame gets a bare pointer and no length, so the buffer has to have its full SN_STS_MSG
// bytes beforehand.
Bytes Mtp3StatsBody(const SnMngmt &m, S16 action)
{
    Bytes b(SN_STS_MSG, 0);
    snStsFrame(&m, action, b.data());
    return b;
}

std::string Mtp3AnswerLines(const SnMngmt &m)
{
    std::string o;
    // elmntInst2 carries the result. If it is not 0 this is the only line, so a reader must look
    // at it before expecting others.
    Line(&o, "result", (unsigned long)m.hdr.elmId.elmntInst2);
    if (m.hdr.elmId.elmntInst2 != 0)
        return o;
    S16 e = m.hdr.elmId.elmnt;
    // Message type and element together tell which member of the image is valid; reading another
    // would print unrelated bytes. A pair without a case yields just the result line.
    if (m.hdr.msgType == TSSTA) {
        const auto &s = m.t.ssta.s;
        switch (e) {
        case STGEN:
            Line(&o, "spRst", s.sp.spRst);
            Line(&o, "haState", s.sp.haState);
            break;
        case STNSAP:
            Line(&o, "sapState", s.sap.sapState);
            Line(&o, "flcSt", s.sap.flcSt);
            Line(&o, "congDiscard", s.sap.congDiscard);
            break;
        case STDLSAP: {
            const SnDLSAPSta &d = s.dlSap;
            // Keeps each name beside its field; the order here is the order of the output.
            const std::pair<const char *, U8> f[] = {
                {"state", d.state},       {"flcSt", d.flcSt},       {"blkd", d.blkd},
                {"locBlkd", d.locBlkd},   {"remBlkd", d.remBlkd},   {"inhbt", d.inhbt},
                {"locInhbt", d.locInhbt}, {"rmtInhbt", d.rmtInhbt}, {"uninhbt", d.uninhbt},
                {"cong", d.cong},         {"emerg", d.emerg}};
            for (auto &p : f)
                Line(&o, p.first, p.second);
            break;
        }
        case STLNKSET:
            Line(&o, "cfgFlg", s.lnkSet.cfgFlg);
            Line(&o, "nmbActLnks", s.lnkSet.nmbActLnks);
            Line(&o, "nmbCongLnks", s.lnkSet.nmbCongLnks);
            Line(&o, "cong", s.lnkSet.cong);
            Line(&o, "state", s.lnkSet.state);
            break;
        case STROUT:
            Line(&o, "dpc", s.rout.dpc);
            Line(&o, "opc", s.rout.opc);
            Line(&o, "nmbActvLnkSets", s.rout.nmbActvLnkSets);
            Line(&o, "nmbCongLnkSets", s.rout.nmbCongLnkSets);
            Line(&o, "state", s.rout.state);
            Line(&o, "cong", s.rout.cong);
            Line(&o, "rstFlg", s.rout.rstFlg);
            break;
        default:
            break;
        }
    } else if (m.hdr.msgType == TSTS) {
        const auto &s = m.t.sts.s;
        switch (e) {
        case STGEN: {
            const std::pair<const char *, U32> f[] = {
                {"usrUnavailRx", s.gen.usrUnavailRx}, {"usrUnavailTx", s.gen.usrUnavailTx},
                {"traTx", s.gen.traTx},               {"traRx", s.gen.traRx},
                {"trwTx", s.gen.trwTx},               {"trwRx", s.gen.trwRx},
                {"msuDropRteErr", s.gen.msuDropRteErr}};
            for (auto &p : f)
                Line(&o, p.first, p.second);
            break;
        }
        case STDLSAP:
            // Counter and name share the index, so both arrays are walked together up to
            // SN_DLSTS_CNT.
            for (int i = 0; i < SN_DLSTS_CNT; i++)
                Line(&o, kDlNames[i], s.dlSap.cnt[i]);
            Line(&o, "tqCnt", s.dlSap.tqCnt);
            Line(&o, "rtqCnt", s.dlSap.rtqCnt);
            Line(&o, "hiTqCnt", s.dlSap.hiTqCnt);
            Line(&o, "hiRtqCnt", s.dlSap.hiRtqCnt);
            Line(&o, "durLnkUnav", s.dlSap.durLnkUnav);
            Line(&o, "durLnkCong", s.dlSap.durLnkCong);
            break;
        case STROUT:
            for (int i = 0; i < SN_RTSTS_CNT; i++)
                Line(&o, kRtNames[i], s.rout.cnt[i]);
            break;
        case STLNKSET:
            Line(&o, "strtLnkSetFail", s.lnkSet.strtLnkSetFail);
            Line(&o, "stopLnkSetFail", s.lnkSet.stopLnkSetFail);
            Line(&o, "durLnkSetUnav", s.lnkSet.durLnkSetUnav);
            break;
        default:
            break;
        }
    }
    return o;
}

} // namespace qzmtp
