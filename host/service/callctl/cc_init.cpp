// The message initialisers and the digit conversions.
#include <string.h>

#include "callctl/callctl.h"

namespace {

// Marks a token present and gives it a value in one step. Tokens that no initialiser touches keep
// the pres of 0 that Zero gave them.
void Set(TknU8 *t, uint8_t v)
{
    t->pres = PRSNT_NODEF;
    t->val = v;
}

// Together with Itu this sorts the variants into two families. ISUP_VAR_TEST, ISUP_VAR_ITUQ767,
// ISUP_VAR_JNTT and ISUP_VAR_JTTC belong to neither, so code that tests both must allow for a
// third outcome.
bool Ansi(uint16_t v)
{
    return v == ISUP_VAR_ANSI88 || v == ISUP_VAR_ANSI92 || v == ISUP_VAR_ANSI95 ||
           v == ISUP_VAR_ANSIBICC;
}

bool Itu(uint16_t v)
{
    return v == ISUP_VAR_ITUWHITE || v == ISUP_VAR_ITUBLUE || v == ISUP_VAR_ITU97 ||
           v == ISUP_VAR_ETSIV2 || v == ISUP_VAR_ETSIV3 || v == ISUP_VAR_ITUBICC;
}

// Shared by the ACM and CON initialisers. Every indicator is marked present, also those whose
// value is 0; isdnUsrPrt is the one value the callers choose.
void BckCalInd(SiBckCalInd *b, uint8_t isdnUsrPrt)
{
    b->eh.pres = PRSNT_NODEF;
    Set(&b->chrgInd, 0);
    Set(&b->cadPtyStatInd, 0);
    Set(&b->cadPtyCatInd, 1);
    Set(&b->end2EndMethInd, 0);
    Set(&b->intInd, 0);
    Set(&b->end2EndInfoInd, 0);
    Set(&b->isdnUsrPrtInd, isdnUsrPrt);
    Set(&b->holdInd, 0);
    Set(&b->isdnAccInd, 1);
    Set(&b->echoCtrlDevInd, 0);
    Set(&b->sccpMethInd, 0);
}

void Address(SiTknStr *s, const uint8_t *bcd, uint8_t count)
{
    // Two digits share an octet and an odd last digit takes a whole one: 7 digits give (7 + 1) / 2
    // = 4 octets, 10 digits give 5. The result is then capped at the token's size so that the copy
    // stays inside s->val.
    uint32_t n = (count + 1u) / 2;
    if (n > sizeof s->val)
        n = sizeof s->val;
    s->pres = PRSNT_NODEF;
    s->len = static_cast<uint8_t>(n);
    // Without digits the token is still present with its length set, and its octets stay zero from
    // the caller's Zero.
    if (bcd != nullptr)
        memcpy(s->val, bcd, n);
}

// Used for release and facility reject. The coding standard is fixed at 2, while the location and
// the cause value come from the caller.
void Cause(SiCauseDgn *c, uint8_t location, uint8_t cause)
{
    c->eh.pres = PRSNT_NODEF;
    Set(&c->location, location);
    Set(&c->cdeStand, 2);
    Set(&c->causeVal, cause);
}

void FacInd(uint16_t variant, SiFacInd *f)
{
    // For a variant outside both families the element stays absent, so the record goes on without
    // a facility indicator.
    if (!Ansi(variant) && !Itu(variant))
        return;
    f->eh.pres = PRSNT_NODEF;
    // The value depends on the family: 254 for the ANSI variants, 2 for the ITU ones.
    Set(&f->facInd, Ansi(variant) ? 254 : 2);
}

// The size comes from the pointer's type, so the whole record is cleared, extension elements
// included. Each initialiser runs this first, which means anything a caller stored in the record
// beforehand is lost.
template <class R> void Zero(R *r) { memset(r, 0, sizeof *r); }

} // namespace

extern "C" {

uint32_t ISUPSpiInitACM(uint16_t, IsupCnStRec *rec, uint16_t)
{
    Zero(rec);
    BckCalInd(&rec->bckCalInd, 1);
    return 0;
}

uint32_t ISUPSpiInitANM(uint16_t, IsupConnectRec *rec, uint16_t)
{
    Zero(rec);
    return 0;
}

uint32_t ISUPSpiInitCON(uint16_t variant, IsupConnectRec *rec, uint16_t)
{
    Zero(rec);
    // The two BICC variants get 0 for isdnUsrPrtInd and all others get 1; ISUPSpiInitACM passes 1
    // for every variant.
    BckCalInd(&rec->bckCalInd,
              variant == ISUP_VAR_ITUBICC || variant == ISUP_VAR_ANSIBICC ? 0 : 1);
    return 0;
}

uint32_t ISUPSpiInitCOT(uint16_t, IsupStatusRec *rec, uint8_t contInd, uint16_t)
{
    Zero(rec);
    rec->contInd.eh.pres = PRSNT_NODEF;
    Set(&rec->contInd.contInd, contInd);
    return 0;
}

uint32_t ISUPSpiInitCPG(uint16_t, IsupCnStRec *rec, uint16_t)
{
    Zero(rec);
    rec->evntInfo.eh.pres = PRSNT_NODEF;
    Set(&rec->evntInfo.evntInd, 2);
    Set(&rec->evntInfo.evntPresResInd, 0);
    return 0;
}

uint32_t ISUPSpiInitCRM(uint16_t, IsupStatusRec *rec, uint16_t)
{
    Zero(rec);
    SiNatConInd &n = rec->natConInd;
    n.eh.pres = PRSNT_NODEF;
    Set(&n.satInd, 0);
    Set(&n.contChkInd, 0);
    Set(&n.echoCntrlDevInd, 0);
    return 0;
}

uint32_t ISUPSpiInitFAR(uint16_t variant, IsupFacilityRec *rec, uint16_t)
{
    Zero(rec);
    FacInd(variant, &rec->facInd);
    return 0;
}

uint32_t ISUPSpiInitFAA(uint16_t variant, IsupFacilityRec *rec, uint16_t caller)
{
    // FAA takes the same defaults as FAR, so a change to FAR reaches both.
    return ISUPSpiInitFAR(variant, rec, caller);
}

uint32_t ISUPSpiInitFAD(uint16_t variant, IsupFacilityRec *rec, uint16_t)
{
    Zero(rec);
    // Narrower than FacInd: ISUP_VAR_ANSI88 alone gets the indicator here, and the other ANSI
    // variants leave it absent.
    if (variant == ISUP_VAR_ANSI88) {
        rec->facInd.eh.pres = PRSNT_NODEF;
        Set(&rec->facInd.facInd, 254);
    }
    return 0;
}

uint32_t ISUPSpiInitFAI(uint16_t, IsupFacilityRec *rec, uint16_t)
{
    Zero(rec);
    return 0;
}

uint32_t ISUPSpiInitFAC(uint16_t variant, IsupFacilityRec *rec, uint16_t caller)
{
    return ISUPSpiInitFAI(variant, rec, caller);
}

uint32_t ISUPSpiInitFRJ(uint16_t variant, IsupFacilityRec *rec, uint8_t cause, uint16_t)
{
    Zero(rec);
    // Outside the two families the cause argument is ignored and the record stays all zero, yet
    // the call still returns 0.
    if (Ansi(variant) || Itu(variant)) {
        FacInd(variant, &rec->facInd);
        Cause(&rec->causeDgn, 2, cause);
    }
    return 0;
}

uint32_t ISUPSpiInitFOT(uint16_t, IsupCnStRec *rec, uint16_t)
{
    Zero(rec);
    return 0;
}

uint32_t ISUPSpiInitIAM(uint16_t variant, IsupConnectRec *rec, const uint8_t *called,
                        uint8_t calledCount, const uint8_t *calling, uint8_t callingCount,
                        uint16_t)
{
    Zero(rec);
    SiNatConInd &n = rec->natConInd;
    n.eh.pres = PRSNT_NODEF;
    Set(&n.satInd, 0);
    Set(&n.contChkInd, 0);
    Set(&n.echoCntrlDevInd, 0);
    SiFwdCallInd &f = rec->fwdCallInd;
    f.eh.pres = PRSNT_NODEF;
    Set(&f.natIntCallInd, 0);
    Set(&f.end2EndMethInd, 0);
    Set(&f.intInd, 0);
    Set(&f.segInd, 0);
    Set(&f.end2EndInfoInd, 0);
    Set(&f.isdnUsrPrtInd, 1);
    Set(&f.isdnUsrPrtPrfInd, 0);
    Set(&f.isdnAccInd, 1);
    Set(&f.sccpMethInd, 0);
    rec->cgPtyCat.eh.pres = PRSNT_NODEF;
    Set(&rec->cgPtyCat.cgPtyCat, 10);
    // ISUP_VAR_JNTT appears in this switch and in the one further down, so it gets both txMedReq
    // and usrServInfo; the other variants get at most one of them.
    switch (variant) {
    case ISUP_VAR_ITUWHITE: case ISUP_VAR_ITUBLUE: case ISUP_VAR_ITUQ767: case ISUP_VAR_JNTT:
    case ISUP_VAR_ITU97: case ISUP_VAR_ETSIV2: case ISUP_VAR_ETSIV3: case ISUP_VAR_ITUBICC:
        rec->txMedReq.eh.pres = PRSNT_NODEF;
        Set(&rec->txMedReq.trMedReq, 0);
        Set(&rec->cdPtyNum.innInd, 0);
        break;
    default:
        break;
    }
    SiCdPtyNum &cd = rec->cdPtyNum;
    cd.eh.pres = PRSNT_NODEF;
    Set(&cd.natAddrInd, 3);
    Set(&cd.numPlan, 1);
    // The parity tells a reader whether the last octet holds one digit or two: 7 digits give 1, 10
    // digits give 0.
    Set(&cd.oddEven, calledCount & 1);
    Address(&cd.addrSig, called, calledCount);
    // The calling number is optional: a null pointer or a count of 0 leaves cgPtyNum absent. The
    // called number above is marked present in every case.
    if (calling != nullptr && callingCount != 0) {
        SiCgPtyNum &cg = rec->cgPtyNum;
        cg.eh.pres = PRSNT_NODEF;
        Set(&cg.natAddrInd, 3);
        Set(&cg.oddEven, callingCount & 1);
        Set(&cg.numPlan, 1);
        Set(&cg.niInd, 0);
        Address(&cg.addrSig, calling, callingCount);
    }
    switch (variant) {
    case ISUP_VAR_ANSI88: case ISUP_VAR_ANSI92: case ISUP_VAR_ANSI95: case ISUP_VAR_JNTT:
    case ISUP_VAR_ANSIBICC: {
        SiUsrServInfo &u = rec->usrServInfo;
        u.eh.pres = PRSNT_NODEF;
        Set(&u.infoTranCap, 0);
        Set(&u.cdeStand, 2);
        Set(&u.infoTranRate0, 16);
        Set(&u.tranMode, 0);
        Set(&u.usrInfLyr1Prot, 2);
        Set(&u.lyr1Ident, 1);
        break;
    }
    default:
        break;
    }
    return 0;
}

uint32_t ISUPSpiInitINF(uint16_t variant, IsupCnStRec *rec, uint16_t)
{
    Zero(rec);
    SiInfoInd &i = rec->infoInd;
    i.eh.pres = PRSNT_NODEF;
    Set(&i.cgPtyAddrRespInd, 0);
    Set(&i.cgPtyCatRespInd, 0);
    Set(&i.chrgInfoRespInd, 0);
    // Three indicators are common to all variants; the other three depend on whether the variant
    // is ISUP_VAR_ANSI88.
    if (variant == ISUP_VAR_ANSI88) {
        Set(&i.connAddrRspInd, 0);
        Set(&i.redirAddrRspInd, 0);
        Set(&i.indexRspInd, 0);
    } else {
        Set(&i.holdProvInd, 0);
        Set(&i.solInfoInd, 0);
        Set(&i.mlbgInfoInd, 0);
        if (variant == ISUP_VAR_ITUBLUE || variant == ISUP_VAR_JNTT)
            i.spare2.pres = PRSNT_NODEF;
    }
    return 0;
}

uint32_t ISUPSpiInitINR(uint16_t variant, IsupCnStRec *rec, uint16_t)
{
    Zero(rec);
    SiInfoReqInd &i = rec->infoReqInd;
    i.eh.pres = PRSNT_NODEF;
    Set(&i.cgPtyAdReqInd, 0);
    Set(&i.holdingInd, 1);
    Set(&i.cgPtyCatReqInd, 0);
    Set(&i.chrgInfoReqInd, 0);
    Set(&i.malCaIdReqInd, 0);
    if (variant == ISUP_VAR_ANSI88) {
        Set(&i.connAddrReqInd, 0);
        Set(&i.redirAddrReqInd, 0);
        Set(&i.indexReqInd, 0);
    } else {
        Set(&i.mlbgInfoInd, 0);
        // For these two variants the spare field is marked present as well, with the value 0 left
        // by Zero.
        if (variant == ISUP_VAR_ITUBLUE || variant == ISUP_VAR_JNTT)
            i.spare3.pres = PRSNT_NODEF;
    }
    return 0;
}

uint32_t ISUPSpiInitREL(uint16_t variant, IsupReleaseRec *rec, uint8_t cause, uint16_t)
{
    Zero(rec);
    // The location is 7 for ISUP_VAR_ITUQ767 and 2 for every other variant.
    Cause(&rec->causeDgn, variant == ISUP_VAR_ITUQ767 ? 7 : 2, cause);
    return 0;
}

uint32_t ISUPSpiInitSAM(uint16_t, IsupCnStRec *rec, const uint8_t *digits, uint8_t count,
                        uint16_t)
{
    Zero(rec);
    rec->subNum.eh.pres = PRSNT_NODEF;
    Set(&rec->subNum.oddEven, count & 1);
    Address(&rec->subNum.addrSig, digits, count);
    return 0;
}

uint32_t ISUPSpiInitSUS(uint16_t, IsupSuspResRec *rec, uint16_t)
{
    Zero(rec);
    rec->susResInd.eh.pres = PRSNT_NODEF;
    Set(&rec->susResInd.susResInd, 0);
    return 0;
}

uint32_t ISUPSpiInitRES(uint16_t variant, IsupSuspResRec *rec, uint16_t caller)
{
    return ISUPSpiInitSUS(variant, rec, caller);
}

// Packs two digits to an octet, the first in the low half: "123" becomes 0x21 0x03 and the result
// is 3. A result of 0 means failure, but an empty string gives it too.
uint8_t ISUPSpiASCIItoBCD(const char *digits, uint8_t *out, uint8_t outLen, uint16_t)
{
    if (outLen == 0 || digits == nullptr || out == nullptr)
        return 0;
    memset(out, 0, outLen);
    size_t n = strlen(digits);
    // An octet holds two digits, so an outLen of 2 takes up to 4; a longer string is refused with
    // out already cleared.
    if (n > 2u * outLen)
        return 0;
    for (size_t i = 0; i < n; i++) {
        // On a character that is not a digit the digits packed so far stay in out, so out is
        // meaningful only when the result is nonzero.
        if (digits[i] < '0' || digits[i] > '9')
            return 0;
        uint8_t d = static_cast<uint8_t>(digits[i] - '0');
        out[i / 2] |= static_cast<uint8_t>(i % 2 ? d << 4 : d);
    }
    return static_cast<uint8_t>(n);
}

uint8_t ISUPSpiBCDtoASCII(const uint8_t *bcd, uint8_t count, char *out, uint8_t outLen,
                          uint16_t)
{
    // The count must be below outLen to leave room for the terminator, which the memset supplies:
    // 3 digits need an outLen of at least 4.
    if (count == 0 || outLen == 0 || bcd == nullptr || out == nullptr || count >= outLen)
        return 0;
    memset(out, 0, outLen);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t d = i % 2 ? bcd[i / 2] >> 4 : bcd[i / 2] & 0x0F;
        // A half octet above 9 is no decimal digit. The call gives 0, and out keeps the digits
        // converted before it.
        if (d > 9)
            return 0;
        out[i] = static_cast<char>('0' + d);
    }
    return count;
}

} // extern "C"
