// The body tables. The orders are the board ISUP's service interface (ss7/isup/svc
// si_bodytab.cpp) over callctl's flat records; the tests hold the two against each other.
#include "cc_body.h"

#include <stddef.h>

#include "cc_codec.h"

namespace callctl {

namespace {

// clang-format off
#define CC_REC_OF(f, t) \
    [[maybe_unused]] constexpr uint8_t recOf(const t *) { return SI_REC_##f; }
// Makes one overload of recOf for each record type, so that a member's C++ type selects its record
// id at compile time. A member whose type has no overload does not compile, which keeps a table
// from naming the wrong id for a field.
SI_RECORDS(CC_REC_OF)
#undef CC_REC_OF

#define R(T, m) {kRec, recOf(static_cast<decltype(T::m) *>(nullptr)), offsetof(T, m), 0}
#define PP(T) {kParmPair, 0, offsetof(T, parmCom), offsetof(T, biccParmCom)}
#define MP(T) {kMsgPair, 0, offsetof(T, msgCom), offsetof(T, biccMsgCom)}
#define BODY(name, ents) const Body name = {ents, sizeof ents / sizeof ents[0]}

using C = IsupConnectRec;
// The order of the entries is the order on the wire, so moving, adding or dropping one changes the
// message format. Each entry holds only offsets and an id; the same table therefore serves packing
// and unpacking. A narrowing offset is refused by the braces at compile time.
const Ent kIam[] = {
    R(C, natConInd), R(C, fwdCallInd), R(C, cgPtyCat), R(C, txMedReq), R(C, usrServInfo),
    R(C, cdPtyNum), R(C, tranNetSel), R(C, callRef), R(C, cgPtyNum), R(C, opFwdCalInd),
    R(C, redirgNum), R(C, redirInfo), R(C, cugIntCode), R(C, connReq), R(C, origCdNum),
    R(C, usr2UsrInfo), R(C, accTrans), R(C, appTransParam), R(C, chargeNum), R(C, origLineInf),
    R(C, usr2UsrInd), R(C, propDly), R(C, usrServInfo1), R(C, netFac), R(C, orgPteCde),
    R(C, genDigits), R(C, genNmb), R(C, remotOper), PP(C), R(C, notifInd), R(C, serviceAct),
    R(C, mlppPrec), R(C, txMedReqPr), R(C, businessGrp), R(C, carrierId), R(C, carSelInf),
    R(C, egress), R(C, genAddr), R(C, infoReqInd), R(C, jurisInf), R(C, netTransport),
    R(C, specProcReq), R(C, transReq), R(C, cirAssignMap), R(C, genName), R(C, hopCount),
    R(C, opServInfo), R(C, serviceCode), R(C, locNum), R(C, msgAreaInfo), R(C, contractorNum),
    R(C, cgNumNonNotRsn), R(C, addUsrId), R(C, carrierInfoTrans), R(C, cCSS),
    R(C, netMngmtCtrls), R(C, cirAssMap), R(C, callDivTrtmnt), R(C, cdINNum),
    R(C, callOffTrtmnt), R(C, confTrtmnt), R(C, uIDCapInd), R(C, collCallReq), R(C, freePhone),
    R(C, scfId), R(C, corrId),
};
// Selects from the same record type as kIam but in an order of its own: callRef is eighth there
// and fourth here. Fields of the record that are not listed are neither sent nor filled.
const Ent kAnswer[] = {
    R(C, bckCalInd), R(C, optBckCalInd), R(C, connNum), R(C, callRef), R(C, usr2UsrInd),
    R(C, usr2UsrInfo), R(C, accTrans), R(C, appTransParam), R(C, notifInd), R(C, cllHstry),
    R(C, genNmb), R(C, txMedUsed), R(C, echoControl), R(C, accDelInfo), R(C, redirNum),
    R(C, netFac), R(C, remotOper), R(C, serviceAct), R(C, redirRstr), R(C, businessGrp),
    R(C, infoInd), R(C, netTransport), R(C, connReq), PP(C), R(C, msgAreaInfo), R(C, bckGVNS),
};

using S = IsupCnStRec;
// The tables from here to kIndSgm share one record type, and the event type decides which of its
// fields travel.
const Ent kAcm[] = {
    R(S, bckCalInd), R(S, connReq), R(S, optBckCalInd), R(S, causeDgn), R(S, connNum),
    R(S, callRef), R(S, usr2UsrInd), R(S, usr2UsrInfo), R(S, redirInfo), R(S, accTrans),
    R(S, appTransParam), R(S, txMedUsed), R(S, echoControl), R(S, accDelInfo), R(S, redirNum),
    PP(S), R(S, cllDivr), R(S, netFac), R(S, remotOper), R(S, serviceAct), R(S, redirRstr),
    R(S, businessGrp), R(S, infoInd), R(S, netTransport), R(S, notifInd), R(S, msgAreaInfo),
    R(S, chargeInfo), R(S, chargeInfoType), R(S, chargeInfoDly), R(S, carrierInfoTrans),
    R(S, confTrtmnt), R(S, uIDActionInd), R(S, cCNR),
};
const Ent kCalMod[] = {R(S, calModInd), R(S, callRef), R(S, usr2UsrInfo)};
const Ent kCpg[] = {
    R(S, evntInfo), R(S, causeDgn), R(S, callRef), R(S, bckCalInd), R(S, optBckCalInd),
    R(S, accTrans), R(S, appTransParam), R(S, usr2UsrInd), R(S, usr2UsrInfo), R(S, txMedUsed),
    R(S, accDelInfo), R(S, redirNum), PP(S), R(S, cllDivr), R(S, netFac), R(S, remotOper),
    R(S, serviceAct), R(S, redirRstr), R(S, businessGrp), R(S, infoInd), R(S, netTransport),
    R(S, notifInd), R(S, callXferNum), R(S, bckGVNS), R(S, confTrtmnt), R(S, uIDActionInd),
    R(S, cCNR),
};
const Ent kFot[] = {R(S, callRef)};
const Ent kInf[] = {
    R(S, infoInd), R(S, cgPtyCat), R(S, cgPtyNum), R(S, connNum), R(S, chargeNum),
    R(S, usr2UsrInfo), R(S, index), R(S, redirgNum), R(S, callRef), R(S, connReq),
    R(S, accTrans), PP(S), R(S, netFac), R(S, redirInfo), R(S, origLineInf), R(S, businessGrp),
};
const Ent kInr[] = {R(S, infoReqInd), R(S, connReq), R(S, callRef), PP(S), R(S, netFac),
                    R(S, netTransport)};
const Ent kSam[] = {R(S, subNum)};
// Four entries, but the two pairs make the count of records depend on direction: a request packs
// four, an indication reads six.
const Ent kNrm[] = {MP(S), PP(S), R(S, txMedUsed), R(S, echoControl)};
const Ent kIdr[] = {R(S, mcidReq), MP(S), PP(S)};
const Ent kIrs[] = {R(S, mcidRsp), MP(S), PP(S), R(S, cgPtyNum), R(S, accTrans), R(S, genNmb)};
// Used for requests only. The indication has its own table, kIndSgm, because its records come in
// exactly the reverse order.
const Ent kSgm[] = {R(S, accTrans), R(S, usr2UsrInfo), MP(S), R(S, genDigits), R(S, notifInd),
                    R(S, genNmb)};
const Ent kIndExit[] = {R(S, outgTrkGrpNum)};
const Ent kIndCrg[] = {R(S, chargeInfoType), R(S, chargeInfo)};
// The mirror of kSgm: genNmb is first here and last there. Reading an indication with kSgm would
// decode each record with the description of another.
const Ent kIndSgm[] = {R(S, genNmb), R(S, notifInd), R(S, genDigits), MP(S), R(S, usr2UsrInfo),
                       R(S, accTrans)};

using L = IsupReleaseRec;
const Ent kRelease[] = {
    R(L, causeDgn), R(L, redirInfo), R(L, redirNum), R(L, redirgNum), R(L, callRef),
    R(L, cugIntCode), R(L, sigPointCode), R(L, accTrans), R(L, usr2UsrInfo), R(L, auCongLvl),
    R(L, accDelInfo), PP(L), R(L, netFac), R(L, redirRstr), R(L, usr2UsrInd), R(L, chargeNum),
    R(L, genAddr), R(L, serviceAct), R(L, cdPtyNum),
};
const Ent kRelRsp[] = {R(L, causeDgn)};

using D = IsupDataRec;
const Ent kPassAlng[] = {R(D, passAlng)};
const Ent kUsr2Usr[] = {R(D, accTrans), R(D, callRef), R(D, usr2UsrInfo)};

using U = IsupSuspResRec;
const Ent kSusRes[] = {R(U, susResInd), R(U, callRef)};

using F = IsupFacilityRec;
const Ent kFac[] = {MP(F), PP(F), R(F, remotOper), R(F, serviceAct), R(F, callXferNum),
                    R(F, accTrans), R(F, notifInd)};
// Also the table for an indication of type 5, so a change here reaches two event types.
const Ent kFar[] = {R(F, facInd), R(F, cdPtyNum), R(F, cgPtyNum), R(F, usr2UsrInd), R(F, callRef),
                    PP(F), R(F, connReq)};
const Ent kFrj[] = {R(F, facInd), R(F, causeDgn), R(F, cdPtyNum), R(F, cgPtyNum),
                    R(F, usr2UsrInd), R(F, callRef)};
const Ent kFai[] = {R(F, facInd), R(F, facInfInd), R(F, cdPtyNum), R(F, cgPtyNum), R(F, callRef)};
const Ent kFad[] = {R(F, facInd), R(F, cdPtyNum), R(F, cgPtyNum), R(F, callRef)};
// The same fields as kFar with callRef and usr2UsrInd exchanged. The two tables cannot be merged,
// since the exchange is visible on the wire.
const Ent kFaa[] = {R(F, facInd), R(F, cdPtyNum), R(F, cgPtyNum), R(F, callRef), R(F, usr2UsrInd),
                    PP(F), R(F, connReq)};

using T = IsupStatusRec;
const Ent kStaCause[] = {R(T, causeDgn)};
const Ent kStaCot[] = {R(T, contInd)};
const Ent kStaNatCon[] = {R(T, natConInd)};
const Ent kStaPre[] = {R(T, appTransParam), MP(T), PP(T), R(T, optBckCalInd), R(T, opFwdCalInd)};
const Ent kStaLop[] = {MP(T), PP(T), R(T, callXferRef), R(T, loopPrevInd)};
const Ent kStaApm[] = {R(T, appTransParam), MP(T), PP(T)};
// The group tables differ in what goes with rangStat: this one puts a type indicator in front, the
// three below have rangStat alone, or a map or circuit states behind it.
const Ent kStaGrp[] = {R(T, cirGrpSupMTypInd), R(T, rangStat)};
const Ent kStaGrs[] = {R(T, rangStat)};
const Ent kStaGrsMap[] = {R(T, rangStat), R(T, cirAssignMap)};
// Reached from StaIndBody only; a request of the same type, 6, carries no parameters.
const Ent kStaGrq[] = {R(T, rangStat), R(T, cirStateInd)};

// Pairs each table with its entry count, taken from the array itself, so a table can grow without
// a second edit. The count must fit the octet n, thus at most 255 entries.
BODY(kAcmB, kAcm); BODY(kCalModB, kCalMod); BODY(kCpgB, kCpg); BODY(kFotB, kFot);
BODY(kInfB, kInf); BODY(kInrB, kInr); BODY(kSamB, kSam); BODY(kNrmB, kNrm); BODY(kIdrB, kIdr);
BODY(kIrsB, kIrs); BODY(kSgmB, kSgm); BODY(kIndExitB, kIndExit); BODY(kIndCrgB, kIndCrg);
BODY(kIndSgmB, kIndSgm);
BODY(kFacB, kFac); BODY(kFarB, kFar); BODY(kFrjB, kFrj); BODY(kFaiB, kFai); BODY(kFadB, kFad);
BODY(kFaaB, kFaa);
BODY(kStaCauseB, kStaCause); BODY(kStaCotB, kStaCot); BODY(kStaNatConB, kStaNatCon);
BODY(kStaPreB, kStaPre); BODY(kStaLopB, kStaLop); BODY(kStaApmB, kStaApm);
BODY(kStaGrpB, kStaGrp); BODY(kStaGrsB, kStaGrs); BODY(kStaGrsMapB, kStaGrsMap);
BODY(kStaGrqB, kStaGrq);
// clang-format on

// The record that travels of a pair in a request.
uint32_t Member(const Ent &e, const uint8_t *base, uint32_t *rec, const uint8_t **p)
{
    bool parm = e.kind == kParmPair;
    // The first octet of each member is its presence octet, which is all that the choice looks at.
    const uint8_t *plain = base + e.off, *bicc = base + e.off2;
    if (plain[0] != 0 && bicc[0] != 0)
        return ISUP_REFUSED;
    // With neither member present the plain one is chosen, and PkRec then writes a single 0 octet
    // for it. With only biccParmCom present, rec becomes SI_REC_BiccParmCompInfo and p points at
    // off2.
    bool useBicc = bicc[0] != 0;
    *rec = parm ? (useBicc ? SI_REC_BiccParmCompInfo : SI_REC_ParmCompInfo)
                : (useBicc ? SI_REC_BiccMsgCompInfo : SI_REC_MsgCompInfo);
    *p = useBicc ? bicc : plain;
    return 0;
}

} // namespace

// With a count of 0 the loops of PkBody and UnpkIndBody do not run, so the null table is not
// touched and both return 0.
const Body kBodyNone = {nullptr, 0};
// The extern declarations in the header give these constants external linkage; a plain const at
// namespace scope would be visible in this file only.
BODY(kBodyIam, kIam);
BODY(kBodyAnswer, kAnswer);
BODY(kBodyRelease, kRelease);
BODY(kBodyRelRsp, kRelRsp);
BODY(kBodyPassAlng, kPassAlng);
BODY(kBodyUsr2Usr, kUsr2Usr);
BODY(kBodySusRes, kSusRes);

// Null means that the request must be refused, here for types 9, 13 to 17 and 19 upwards. That
// differs from kBodyNone, which is a valid body without records, so a caller has to test the
// pointer before using it.
const Body *CnStReqBody(uint8_t t)
{
    switch (t) {
    case 0: return &kAcmB;
    // Three event types share one body; the type itself is not part of the table and has to travel
    // separately.
    case 1: case 2: case 3: return &kCalModB;
    case 4: return &kCpgB;
    case 5: return &kFotB;
    case 6: return &kInfB;
    case 7: return &kInrB;
    case 8: return &kSamB;
    case 10: return &kNrmB;
    case 11: return &kIdrB;
    case 12: return &kIrsB;
    case 18: return &kSgmB;
    default: return nullptr;
    }
}

// Gives a reference for every type, so the caller needs no null test. Types 9 and 14 exist as
// indications only, and 18 has a different order from its request.
const Body &CnStIndBody(uint8_t t)
{
    switch (t) {
    case 9: return kIndExitB;
    case 14: return kIndCrgB; // the board sends the charge message's two parameters
    case 18: return kIndSgmB;
    // The remaining types read what the request packs. A type unknown there, such as 13, becomes
    // an empty body instead of a failure.
    default: {
        const Body *b = CnStReqBody(t);
        return b != nullptr ? *b : kBodyNone;
    }
    }
}

// Types 0 to 5 have a body; from 6 on the result is null and the request is refused.
const Body *FacReqBody(uint8_t t)
{
    switch (t) {
    case 0: return &kFacB;
    case 1: return &kFarB;
    case 2: return &kFrjB;
    case 3: return &kFaiB;
    case 4: return &kFadB;
    case 5: return &kFaaB;
    default: return nullptr;
    }
}

const Body &FacIndBody(uint8_t t)
{
    if (t == 5)
        return kFarB; // usr2UsrInd before callRef, as in a facility request
    // Types 0 to 4 use the request's table in both directions, so an edit to one of them changes
    // packing and unpacking together.
    const Body *b = FacReqBody(t);
    return b != nullptr ? *b : kBodyNone;
}

// Has three outcomes: a table, kBodyNone for a type that is allowed but carries nothing, and null
// for a refused type.
const Body *StaReqBody(uint8_t t)
{
    switch (t) {
    // types 1 and 2 carry no cause: the board reads parameters for types 4 and above only
    case 7: return &kStaCauseB;
    case 4: return &kStaCotB;
    case 9: return &kStaNatConB;
    case 25: return &kStaPreB;
    case 26: return &kStaLopB;
    case 27: return &kStaApmB;
    case 28: case 29: case 31: case 32: case 34: case 35: return &kStaGrpB;
    case 30: return &kStaGrsB;
    case 33: return &kStaGrsMapB;
    // The gaps up to 35 are allowed and pack nothing, for example type 6; 36 is the first type
    // refused. A new type above 35 needs its own case or a higher limit.
    default: return t <= 35 ? &kBodyNone : nullptr;
    }
}

// Kept separate from StaReqBody because the directions differ: types 1 and 2 bring a cause here,
// type 6 brings circuit states, and 37 and 39 to 44 occur only as indications. An unlisted type
// reads no records.
const Body &StaIndBody(uint8_t t)
{
    switch (t) {
    case 1: case 2: case 7: return kStaCauseB;
    case 4: return kStaCotB;
    case 6: return kStaGrqB;
    case 9: return kStaNatConB;
    case 25: return kStaPreB;
    case 26: return kStaLopB;
    case 27: return kStaApmB;
    case 28: case 29: case 31: case 32: case 34: case 35: return kStaGrpB;
    case 33: case 37: return kStaGrsMapB;
    case 39: case 40: case 41: case 42: case 43: case 44: return kStaGrsB;
    default: return kBodyNone;
    }
}

// Writes the records in front of what the buffer already holds, so fields that follow the body on
// the wire must be packed before this call and those that precede it afterwards.
uint32_t PkBody(IsupCmdBuffer *b, const Body &d, const void *rec)
{
    const uint8_t *base = static_cast<const uint8_t *>(rec);
    // The last entry goes first because the buffer fills downwards. For kSgm, genNmb is packed
    // first and accTrans last, which puts accTrans first on the wire. Counting from n to 1 and
    // using i - 1 keeps the unsigned index from wrapping.
    for (uint32_t i = d.n; i > 0; i--) {
        const Ent &e = d.ents[i - 1];
        uint32_t id = e.rec;
        const uint8_t *p = base + e.off;
        // For a plain record the id and address set above stand; for a pair Member replaces both.
        uint32_t r = e.kind == kRec ? 0 : Member(e, base, &id, &p);
        if (r == 0)
            r = PkRec(b, id, p);
        // The first failure ends the body with the later entries already in the buffer, so a
        // buffer that failed cannot be sent or packed further.
        if (r != 0)
            return r;
    }
    return 0;
}

// Reads the records front to back and moves start past them, leaving it at whatever follows the
// body. Each record lands at its own offset in rec, so rec must be of the type the table was built
// for.
uint32_t UnpkIndBody(IsupCmdBuffer *b, const Body &d, void *rec)
{
    uint8_t *base = static_cast<uint8_t *>(rec);
    for (uint32_t i = 0; i < d.n; i++) {
        const Ent &e = d.ents[i];
        uint32_t r;
        if (e.kind == kRec) {
            r = UnpkRec(b, e.rec, base + e.off);
        } else {
            bool parm = e.kind == kParmPair;
            // Both members are read even when absent, since each still takes one presence octet.
            // Skipping the second would shift all the records behind it.
            r = UnpkRec(b, parm ? SI_REC_ParmCompInfo : SI_REC_MsgCompInfo, base + e.off);
            if (r == 0)
                r = UnpkRec(b, parm ? SI_REC_BiccParmCompInfo : SI_REC_BiccMsgCompInfo,
                            base + e.off2);
        }
        // Records decoded before the failure stay in rec, so its contents count only when the
        // result is 0.
        if (r != 0)
            return r;
    }
    return 0;
}

} // namespace callctl
