/*
 * ISUP parameter records on the service interface: one packer and one unpacker per record type,
 * all driven by one description per record (its tokens in structure order).
 *
 * A record travels as its presence octet (eh.pres, carried unchanged; 0 ends the record), then
 * for a present record each token: its presence octet and, when that is non-zero, its value:
 * TknU8 one octet, TknU16 and TknU32 most significant first, TknStr and TknStrE the length and
 * the value octets last to first, TknExt type, length and the value octets first to last.
 * A packer puts the record in front of the buffer's content (the tokens last to first); an
 * unpacker takes it off the front. Results: ROK, or the first failing result of the buffer
 * services (RFAILED no room in front, ROKDNA content ended inside the record); an unpacker also
 * answers RFAILED for a string longer than its value field, written no further than the field.
 */
#ifndef ISUP_SI_REC_H
#define ISUP_SI_REC_H

#include "isup/si_pdus.h"
#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Token kinds of a record description. */
enum { SI_TK_U8 = 1, SI_TK_U16, SI_TK_U32, SI_TK_STR, SI_TK_STRE, SI_TK_EXT };

typedef struct {
    U16 off; /* octet offset in the record */
    U8 kind;
    U8 spare;
} SiRecTkn;

typedef struct {
    const char *name; /* the function name after siPk / siUnpk */
    const SiRecTkn *tkns;
    U8 nmbTkns;
    U16 size; /* sizeof the record */
} SiRecDef;

/* Every record type that service primitives carry: X(function name, record type). */
#define SI_RECORDS(X) \
    X(ElementExt, SiElementExt) \
    X(CorrId, SiCorrelationID) \
    X(ScfId, SiScfID) \
    X(AddUsrId, SiAddUsrId) \
    X(ChargeInfoDly, SiChargeInfoDly) \
    X(ChargeInfo, SiChargeInfo) \
    X(NetTransport, SiNetTransport) \
    X(Egress, SiEgress) \
    X(ServiceAct, SiServiceAct) \
    X(Usr2UsrInfo, SiUsr2UsrInfo) \
    X(OutgTrkGrpNum, SiOutgTrkGrpNum) \
    X(PassAlng, SiPassAlng) \
    X(CirStateInd, SiCirStateInd) \
    X(NetSpecFacil, SiNetSpecFacil) \
    X(AccTrnspt, SiAccTrnspt) \
    X(CCNR, SiCCNR) \
    X(FreePhnInd, SiFreePhnInd) \
    X(UIDCapInd, SiUIDCapInd) \
    X(UIDActionInd, SiUIDActionInd) \
    X(NetMngmtCtrls, SiNetMngmtCtrls) \
    X(LoopPrevInd, SiLoopPrevInd) \
    X(ConfTrtmnt, SiConfTrtmnt) \
    X(CollCallReq, SiCollCallReq) \
    X(CirAssMap, SiCirAssMap) \
    X(CCSS, SiCCSS) \
    X(CdINNum, SiCdINNum) \
    X(CallXferRef, SiCallXferRef) \
    X(CallXferNum, SiCallXferNum) \
    X(CallOffTrtmnt, SiCallOffTrtmnt) \
    X(CallDivTrtmnt, SiCallDivTrtmnt) \
    X(BckGVNS, SiBckGVNS) \
    X(CgNumNonNotRsn, SiCgNumNonNotRsn) \
    X(ContractorNum, SiContractorNum) \
    X(CarrierInfoTrans, SiCarrierInfoTrans) \
    X(ChargeInfoType, SiChargeInfoType) \
    X(MsgAreaInfo, SiMsgAreaInfo) \
    X(ServiceCode, SiServiceCode) \
    X(CirAssignMap, SiCirAssignMap) \
    X(OpServInfo, SiOpServInfo) \
    X(HopCount, SiHopCount) \
    X(GenName, SiGenName) \
    X(SpecProcReq, SiSpecProcReq) \
    X(JurisInf, SiJurisInf) \
    X(CarrierSelInf, SiCarrierSelInf) \
    X(CarrierId, SiCarrierId) \
    X(FacInfInd, SiFacInfInd) \
    X(OrigLineInf, SiOrigLineInf) \
    X(ChargeNum, SiChargeNum) \
    X(NotifInd, SiNotifInd) \
    X(GenAddr, SiGenAddr) \
    X(GenDigits, SiGenDigits) \
    X(UsrServInfo, SiUsrServInfo) \
    X(Usr2UsrInd, SiUsr2UsrInd) \
    X(TxMedReq, SiTxMedReq) \
    X(TranNetSel, SiTranNetSel) \
    X(SusResInd, SiSusResInd) \
    X(RedirNum, SiRedirNum) \
    X(RedirInfo, SiRedirInfo) \
    X(RedirgNum, SiRedirgNum) \
    X(RangStat, SiRangStat) \
    X(OrigCdNum, SiOrigCdNum) \
    X(OptBckCalInd, SiOptBckCalInd) \
    X(OpFwdCalInd, SiOpFwdCalInd) \
    X(NatConInd, SiNatConInd) \
    X(InfoReqInd, SiInfoReqInd) \
    X(InfoInd, SiInfoInd) \
    X(FwdCallInd, SiFwdCallInd) \
    X(FacInd, SiFacInd) \
    X(EvntInfo, SiEvntInfo) \
    X(ContInd, SiContInd) \
    X(ConnectedNum, SiConnectedNum) \
    X(CirGrpSupMTypInd, SiCirGrpSupMTypInd) \
    X(GenNum, SiGenNum) \
    X(CgPtyNum, SiCgPtyNum) \
    X(LocNum, SiLocNum) \
    X(CgPtyCat, SiCgPtyCat) \
    X(CdPtyNum, SiCdPtyNum) \
    X(CauseDgn, SiCauseDgn) \
    X(CalModInd, SiCalModInd) \
    X(BiccMsgCompInfo, SiBiccMsgCompInfo) \
    X(MsgCompInfo, SiMsgCompInfo) \
    X(BiccParmCompInfo, SiBiccParmCompInfo) \
    X(ParmCompInfo, SiParmCompInfo) \
    X(EchoCtl, SiEchoCtl) \
    X(AccDelInfo, SiAccDelInfo) \
    X(RemotOper, SiRemotOper) \
    X(McidRspInd, SiMcidRspInd) \
    X(McidReqInd, SiMcidReqInd) \
    X(RedirRestr, SiRedirRestr) \
    X(CllDiverInfo, SiCllDiverInfo) \
    X(BckCalInd, SiBckCalInd) \
    X(SubNum, SiSubNum) \
    X(AutoCongLvl, SiAutoCongLvl) \
    X(TransReq, SiTransReq) \
    X(Index, SiIndex) \
    X(SigPointCode, SiSigPointCode) \
    X(ConnReq, SiConnReq) \
    X(MlppPrec, SiMlppPrec) \
    X(CallRef, SiCallRef) \
    X(BusinessGrp, SiBusinessGrp) \
    X(CugIntCode, SiCugIntCode) \
    X(PropDly, SiPropDly) \
    X(AppTransParam, SiAppTransParam)

enum SiRecId {
#define SI_REC_ID(f, t) SI_REC_##f,
    SI_RECORDS(SI_REC_ID)
#undef SI_REC_ID
    SI_NMB_REC
};

extern const SiRecDef siRecDefs[SI_NMB_REC];

/* The record `rec` of type `id` in front of the content; a null record packs as absent. */
S16 siPkRec(U32 id, const void *rec, Buffer *mBuf);
/* The record of type `id` off the front of the content into `rec`. */
S16 siUnpkRec(U32 id, void *rec, Buffer *mBuf);
/* Octets the record packs to. */
U32 siRecLen(U32 id, const void *rec);

#define SI_REC_FNS(f, t) \
    S16 siPk##f(const t *rec, Buffer *mBuf); \
    S16 siUnpk##f(t *rec, Buffer *mBuf);
SI_RECORDS(SI_REC_FNS)
#undef SI_REC_FNS

#ifdef __cplusplus
}
#endif

#endif /* ISUP_SI_REC_H */
