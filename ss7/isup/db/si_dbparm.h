// The parameters of the variant databases: ITU-T (Q.763 and its books, ETSI, BICC), ANSI T1.113
// and the Japanese ones. A function per parameter, so the tables are built on first use.
#pragma once
#include "si_dbspec.h"

namespace sidb {

// Lists the parameter tables once, as pairs of table name and record type, and turns the list into
// one accessor declaration per pair. The list is a macro that takes another macro as its argument,
// so any code that needs something for each table can expand it again instead of keeping a second
// list. Callers reach a table only through its accessor, which returns a reference to a constant
// object. Several names may share a record type, as the three transmission medium entries do, so
// the first member of a pair must be unique while the second need not be.
#define SIDB_PARMS(X)                                                                            \
    X(NatConInd, SiNatConInd) X(FwdCallInd, SiFwdCallInd) X(CgPtyCat, SiCgPtyCat)               \
    X(TxMedReq, SiTxMedReq) X(TxMedUsed, SiTxMedReq) X(TxMedReqPr, SiTxMedReq)                  \
    X(CdPtyNum, SiCdPtyNum) X(CgPtyNum, SiCgPtyNum) X(BckCalInd, SiBckCalInd)                   \
    X(CauseDgn, SiCauseDgn) X(OptBckCalInd, SiOptBckCalInd) X(OpFwdCalInd, SiOpFwdCalInd)       \
    X(RedirgNum, SiRedirgNum) X(OrigCdNum, SiOrigCdNum) X(RedirNum, SiRedirNum)                 \
    X(ConnectedNum, SiConnectedNum) X(LocNum, SiLocNum) X(GenNum, SiGenNum)                     \
    X(CallXferNum, SiCallXferNum) X(CdINNum, SiCdINNum) X(SubNum, SiSubNum)                     \
    X(RedirInfo, SiRedirInfo) X(CirGrpSupMTypInd, SiCirGrpSupMTypInd) X(RangStatF, SiRangStat)  \
    X(RangStatR, SiRangStat) X(FacInd, SiFacInd) X(CugIntCode, SiCugIntCode)                    \
    X(UsrServInfo, SiUsrServInfo) X(UsrServInfoPr, SiUsrServInfo) X(SigPointCode, SiSigPointCode) \
    X(OrgPteCde, SiSigPointCode) X(Usr2UsrInfo, SiUsr2UsrInfo) X(SusResInd, SiSusResInd)        \
    X(TranNetSel, SiTranNetSel) X(EvntInfo, SiEvntInfo) X(CirStateInd, SiCirStateInd)           \
    X(AutoCongLvl, SiAutoCongLvl) X(CallRef, SiCallRef) X(ConnReq, SiConnReq)                   \
    X(AccTrnspt, SiAccTrnspt) X(NotifInd, SiNotifInd) X(AccDelInfo, SiAccDelInfo)               \
    X(NetSpecFacil, SiNetSpecFacil) X(PropDly, SiPropDly) X(CallHstry, SiPropDly)               \
    X(RemotOper, SiRemotOper) X(ServiceAct, SiServiceAct) X(CllDiverInfo, SiCllDiverInfo)       \
    X(EchoCtl, SiEchoCtl) X(MsgCompInfo, SiMsgCompInfo) X(ParmCompInfo, SiParmCompInfo)         \
    X(BiccMsgCompInfo, SiBiccMsgCompInfo) X(BiccParmCompInfo, SiBiccParmCompInfo)               \
    X(MlppPrec, SiMlppPrec) X(McidReqInd, SiMcidReqInd) X(McidRspInd, SiMcidRspInd)             \
    X(HopCount, SiHopCount) X(RedirRestr, SiRedirRestr) X(CallXferRef, SiCallXferRef)           \
    X(LoopPrevInd, SiLoopPrevInd) X(CCSS, SiCCSS) X(BckGVNS, SiBckGVNS)                         \
    X(NetMngmtCtrls, SiNetMngmtCtrls) X(CorrId, SiCorrelationID) X(ScfId, SiScfID)              \
    X(CallDivTrtmnt, SiCallDivTrtmnt) X(CallOffTrtmnt, SiCallOffTrtmnt)                         \
    X(ConfTrtmnt, SiConfTrtmnt) X(UIDActionInd, SiUIDActionInd) X(UIDCapInd, SiUIDCapInd)       \
    X(CollCallReq, SiCollCallReq) X(AppTransParam, SiAppTransParam) X(InfoReqInd, SiInfoReqInd) \
    X(InfoInd, SiInfoInd) X(ContInd, SiContInd) X(CalModInd, SiCalModInd)                       \
    X(CirAssMap, SiCirAssMap) X(GenDigits, SiGenDigits) X(Usr2UsrInd, SiUsr2UsrInd)             \
    X(CCNR, SiCCNR) X(FreePhnInd, SiFreePhnInd) X(ChargeInfo, SiChargeInfo)                     \
    X(PassAlng, SiPassAlng) X(FacInfInd, SiFacInfInd) X(EndOp, SiEndOp)                                           \
    /* ANSI */                                                                                  \
    X(AFwdCallInd, SiFwdCallInd) X(ACdPtyNum, SiCdPtyNum) X(ACgPtyNum, SiCgPtyNum)              \
    X(ACauseDgn, SiCauseDgn) X(AUsrServInfo, SiUsrServInfo) X(ACallRef, SiCallRef)              \
    X(AConnReq, SiConnReq) X(ASigPointCode, SiSigPointCode) X(ARangStatF, SiRangStat)           \
    X(ARangStatR, SiRangStat) X(AInfoReqInd, SiInfoReqInd) X(AInfoInd, SiInfoInd)               \
    X(ANotifInd, SiNotifInd) X(AServiceAct, SiServiceAct) X(BusinessGrp, SiBusinessGrp)         \
    X(CarrierId, SiCarrierId) X(CarrierSelInf, SiCarrierSelInf) X(Egress, SiEgress)             \
    X(GenAddr, SiGenAddr) X(GenName, SiGenName) X(JurisInf, SiJurisInf)                         \
    X(NetTransport, SiNetTransport) X(SpecProcReq, SiSpecProcReq) X(TransReq, SiTransReq)       \
    X(CirAssignMap, SiCirAssignMap) X(OpServInfo, SiOpServInfo) X(ServiceCode, SiServiceCode)   \
    X(ChargeNum, SiChargeNum) X(OrigLineInf, SiOrigLineInf) X(OutgTrkGrpNum, SiOutgTrkGrpNum)   \
    X(CirValRspInd, SiCirValRspInd) X(CirGrpCharInd, SiCirGrpCharInd) X(CirIdName, SiCirIdName) \
    X(CLLI, SiCLLI) X(AGenDigits, SiGenDigits)                                                  \
    /* Japanese */                                                                              \
    X(ChargeInfoType, SiChargeInfoType) X(ChargeInfoDly, SiChargeInfoDly)                       \
    X(MsgAreaInfo, SiMsgAreaInfo) X(ContractorNum, SiContractorNum)                             \
    X(CarrierInfoTrans, SiCarrierInfoTrans) X(AddUsrId, SiAddUsrId)                             \
    X(CgNumNonNotRsn, SiCgNumNonNotRsn) X(JChargeInfo, SiChargeInfo)                            \
    /* TEST */                                                                                  \
    X(TBits, SiConnReq) X(TSpl, SiAppTransParam) X(TBra, SiGenDigits) X(TSkip, SiMsgCompInfo) X(TLong, SiCirGrpSupMTypInd)

// Turns one pair into a declaration: TxMedUsed with SiTxMedReq becomes a function pTxMedUsed that
// returns a const reference to P of SiTxMedReq. The record type must be the one used in the
// matching PARM line of the source file. If they differ, that file does not compile, because two
// functions cannot differ in return type alone, so a mismatch is caught at once.
#define SIDB_DECL(fn, R) const P<R> &p##fn();
// A name listed here without a PARM line still compiles and fails only at link time, and only if
// something calls it. A PARM line without an entry here compiles too, but other source files
// cannot see its function through this header. Adding a parameter therefore takes both. The helper
// macro is removed after this use, while SIDB_PARMS stays defined for whoever includes the header.
// Its backslashes join the entries into one logical line, so each row except the last must end in
// one, and remarks inside the list have to be block comments, since a line comment would swallow
// the rest.
SIDB_PARMS(SIDB_DECL)
#undef SIDB_DECL

}  // namespace sidb
