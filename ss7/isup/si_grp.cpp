/* What the circuit-group procedures share: bit counts, the procedure's record, the checks
 * of a request and of a received group message, and the messages and indications of a group. */
#include "si_grp.h"

#include <stdio.h>
#include <string.h>

namespace {

// Screens group requests from the user and group messages from the far end before a procedure acts
// on them, and keeps one record per first circuit, range, type and direction. siGrpReqChk hands a
// cause back to its caller, while siGrpRxChk disposes of a bad message itself, by discard or
// confusion, so false leaves nothing to answer. siGrpSend addresses its message from the record's
// circuit, the two indications from the first circuit; without the SAP they need, all three
// silently do nothing.
constexpr U32 kOptJntt = 0x100, kOptRxDrop = 0x1, kOptRxConfusion = 0x2;

// A range of r covers r + 1 circuits at one bit each, rounded up to octets: range 7 needs (7 + 8)
// / 8 = 1 octet, range 8 needs 2.
bool statusLenOk(const SiRangStat &rs)
{
    return rs.status.pres && rs.status.len == (rs.range.val + 8) / 8;
}

SiAllPdus cfnPdu;

// The text is printed even when no network SAP exists and no message can go out. Unlike
// siGrpDiscard, this does not count in SI_CS_GRPDISC.
void confusion(SiCirCb *first, const char *text)
{
    SPrint(text);
    SiCb *n = siGetMCbPtr(first->swtch);
    if (n == nullptr)
        return;
    memset(&cfnPdu, 0, sizeof cfnPdu);
    SiCauseDgn &c = cfnPdu.m.confusion.causeDgn;
    c.eh.pres = 1;
    c.location.pres = 1;
    c.location.val = 3;
    c.cdeStand.pres = 1;
    c.causeVal.pres = 1;
    c.causeVal.val = 110;
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, first->cfg.cic);
    siSndPdu(n, SI_MT_CFN, first->cfg.cic, first->key.k2.opc, first->cfg.dpc, sls, first, &cfnPdu);
}

} // namespace

U32 siGrpBits(const SiRangStat &rs)
{
    U32 n = 0;
    if (!rs.status.pres)
        return 0;
    // Each v & (v - 1) clears the lowest set bit, so the inner loop runs once per set bit: 0x16,
    // 0x14, 0x10, 0 counts 3.
    for (U32 i = 0; i < rs.status.len && i < SI_TKNSTR_LEN; i++)
        for (U8 v = rs.status.val[i]; v != 0; v = static_cast<U8>(v & (v - 1)))
            n++;
    return n;
}

SiCirGrp *siGrpFind(const SiCirCb *first, U8 range, U8 type, U8 dir)
{
    SiGrpKey k;
    // Zeroed first so that no field or padding left unset carries stack contents into the lookup.
    // siGrpGet must fill its key the same way, or a record it adds would not be found here.
    memset(&k, 0, sizeof k);
    k.cic = first->cfg.cic;
    k.dpc = first->cfg.dpc;
    k.opc = first->cfg.altOpc;
    k.range = range;
    k.grpType = type;
    k.direction = dir;
    return siFindGrp(&k);
}

// A record that already exists comes back untouched: rsInit and tInit fill only a new one.
// `created` is false both for a found record and when none could be added, so callers test g
// first.
SiGrpRef siGrpGet(SiCirCb *first, const SiRangStat &rs, U8 type, U8 dir,
                  const SiRangStat *rsInit, const SiCirGrpSupMTypInd *tInit)
{
    U8 range = rs.range.val;
    SiCirGrp *g = siGrpFind(first, range, type, dir);
    if (g != nullptr)
        return {g, false};
    SiGrpKey k;
    memset(&k, 0, sizeof k);
    k.cic = first->cfg.cic;
    k.dpc = first->cfg.dpc;
    k.opc = first->cfg.altOpc;
    k.range = range;
    k.grpType = type;
    k.direction = dir;
    g = siAddGrp(&k);
    if (g == nullptr)
        return {nullptr, false};
    g->id = SI_ID('!', 'G', 'R', 'P');
    g->cir = first;
    if (rsInit != nullptr)
        g->rangStat = *rsInit;
    if (tInit != nullptr)
        g->cgsmti = *tInit;
    return {g, true};
}

U8 siGrpReqChk(const SiCirCb *first, const SiRangStat &rs, bool checkBits)
{
    if (siGetCbPtr(first->swtch) == nullptr)
        return 88;
    if (first->swtch == SI_SW_JNTT && !(siCp.options & kOptJntt))
        return 111;
    // Range 0 is refused, and the largest range is one below the limit: 23 in the ANSI variants,
    // for 24 circuits.
    if (!rs.eh.pres || !rs.range.pres || rs.range.val == 0 || !statusLenOk(rs) ||
        rs.range.val >= siGrpLimit(first->swtch))
        return 100;
    if (checkBits && siGrpBits(rs) > siGrpLimit(first->swtch))
        return 100;
    return 0;
}

void siGrpDiscard(SiCirCb *first, const char *name, const char *reason)
{
    char line[128];
    // The precisions bound the line: with a ten-digit CIC it takes at most 122 of the 128 bytes,
    // terminator included. A longer reason is cut at 80 characters.
    sprintf(line, "Discarding %.8s for CIC %u: %.80s\n", name, static_cast<unsigned>(first->cfg.cic),
            reason);
    SPrint(line);
    siCirCount(first, SI_CS_GRPDISC);
}

// The result may point into buf, so buf must live as long as the text is used. The presence tests
// come first because the later ones read range.val.
const char *siGrpRangeFault(const SiRangStat &rs, S16 sw, bool status, bool rangeLimit, char *buf)
{
    if (!rs.eh.pres || !rs.range.pres)
        return "no range and status";
    if (rs.range.val == 0)
        return "range 0";
    if (status && !statusLenOk(rs)) {
        sprintf(buf, "a status of %u octets for range %u", rs.status.pres ? rs.status.len : 0u,
                static_cast<unsigned>(rs.range.val));
        return buf;
    }
    if (rangeLimit && rs.range.val >= siGrpLimit(sw)) {
        sprintf(buf, "%u circuits, more than the variant's %u", rs.range.val + 1u,
                static_cast<unsigned>(siGrpLimit(sw)));
        return buf;
    }
    return nullptr;
}

bool siGrpRxChk(SiCirCb *first, const SiCirGrpBlk &b, const char *name)
{
    if (first->swtch == SI_SW_JNTT && !(siCp.options & kOptJntt)) {
        siGrpDiscard(first, name, "the JNTT variant is not enabled");
        return false;
    }
    if (siGetCbPtr(first->swtch) == nullptr) {
        siGrpDiscard(first, name, "no user SAP of the variant");
        return false;
    }
    const SiRangStat &rs = b.rangStat;
    char text[96];
    // The range limit is not applied here; the count of status bits further down takes its place.
    // Range 40 with 6 status octets passes if few enough bits are set.
    if (const char *why = siGrpRangeFault(rs, first->swtch, true, false, text)) {
        siGrpDiscard(first, name, why);
        return false;
    }
    U8 ti = b.cgsmti.typeInd.pres ? b.cgsmti.typeInd.val : 0;
    if (siCp.options & kOptRxDrop) {
        if (ti > 1) {
            sprintf(text, "Illegal Circuit Group Supervision value in %s, discarding\n", name);
            SPrint(text);
            siCirCount(first, SI_CS_GRPDISC);
            return false;
        }
        if (b.cgsmti.spare.pres && b.cgsmti.spare.val != 0) {
            sprintf(text,
                    "Illegal Circuit Group Supervision spare bit value in %s, sending confusion\n",
                    name);
            confusion(first, text);
            return false;
        }
    }
    // With kOptRxDrop set, a value above 1 has already been dropped, so this applies only without
    // it. With neither option the message goes on, and siGrpType takes it as a maintenance group.
    if ((siCp.options & kOptRxConfusion) && ti > 1) {
        sprintf(text, "Illegal Circuit Group Supervision value in %s, sending confusion\n", name);
        confusion(first, text);
        return false;
    }
    if (siGrpBits(rs) > siGrpLimit(first->swtch)) {
        sprintf(text, "%u status bits, more than the variant's %u", static_cast<unsigned>(siGrpBits(rs)),
                static_cast<unsigned>(siGrpLimit(first->swtch)));
        siGrpDiscard(first, name, text);
        return false;
    }
    return true;
}

void siGrpSend(SiCirGrp *g, U8 type, SiAllPdus *pdu)
{
    SiCirCb *cir = g->cir;
    SiCb *n = siGetMCbPtr(cir->swtch);
    if (n == nullptr)
        return;
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, cir->cfg.cic);
    siSndPdu(n, type, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, pdu);
}

void siGrpStaInd(SiCirCb *first, U8 eventType, SiAllPdus *pdu)
{
    SiCb *u = siGetCbPtr(first->swtch);
    if (u != nullptr)
        SiUiSitStaInd(&u->pst, u->suId, 0, 0, first->cfg.cirId, TRUE, eventType, pdu);
}

void siGrpErrInd(SiCirCb *first, U8 cause)
{
    SiCb *u = siGetCbPtr(first->swtch);
    if (u != nullptr)
        SiUiSitErrInd(&u->pst, u->suId, 0, 0, first->cfg.cirId, FALSE, cause);
}
