// The messages of every variant. Two families state their messages in full (ITU-T Q.763 of 1997
// and ANSI T1.113 of 1995); the other variants are those lists with their differences.
#include <algorithm>

#include "si_dbparm.h"

namespace sidb {
namespace {

// Message indices of the layer's own numbering.
enum : U8 {
    // These are positions in the layer's own numbering, not the type codes sent on the wire: IAM
    // has type 0x01, but counting from ACM = 0 gives it index 16. An enumerator without a value is
    // one more than its neighbour, so a name inserted in the middle renumbers those after it up to
    // the next explicit value.
    ACM = 0, ANM, CMC, CMR, CMRJ, CPG, CFN, CON, COT, CCR, FAA, FRJ, FAR, FOT, INF, INR, IAM, REL,
    RLC, RES, SAM, SUS, USR, CRM, CRA, BLO, BLA, UBL, UBA, RSC, OLM, PAM, LPA, UCIC, CQM, CQR, CGB,
    CGBA, CGU, CGUA, GRS, GRA, FAC, IDR, IRS, NRM, UPA, UPT, CVR = 50, CVT, EXM, FAI, FAD, CRG = 56,
    // The explicit values leave gaps, so numbers such as 48, 49 and 55 belong to no name here. SGM
    // takes 255, the largest value a U8 holds, so no enumerator can follow it by counting on.
    LOP = 64, APM, PRI, SGM = 255
};

// Builds one message row from the type code, name, index, a pri of 0, the parameter descriptors,
// the size of the event structure M and the offset of its endOp member. Every M therefore needs an
// endOp member, even SiNoParams. The offset is stored for messages without optional parameters
// too, because dropParms has only the finished row and can no longer name M. With no descriptors
// given, the inner braces make an empty list.
#define MSG(type, name, idx, M, ...) Msg{type, name, idx, 0, {__VA_ARGS__}, sizeof(M), (U32)offsetof(M, endOp)}

// Circuit messages without parameters share one structure.
Msg none(U8 type, const char *name, U8 idx) { return MSG(type, name, idx, SiNoParams); }

// Base list for the ITU, ETSI, Japanese, test and ITU BICC variants. Each call builds a new
// vector, so a caller may drop or alter rows without touching another variant, while a change made
// here reaches all the lists derived from it. Two messages may share a structure and still differ
// in their rows: CON and ANM both fill SiAnswer, but bckCalInd is mandatory in CON and optional in
// ANM.
std::vector<Msg> itu97()
{
    using A = SiInitAddress;
    using C = SiAddrComplete;
    using N = SiAnswer;
    using G = SiCallProgress;
    using R = SiRelease;
    // Within a row the order is mandatory fixed, mandatory variable, then optional. Q.763 sends
    // fixed parameters without a name or length and variable ones without a name, so their order
    // here must be the order on the wire. Optional parameters carry their name code and can be
    // recognised in any order. SAM and CFN list only endOp as optional: they have an optional
    // part, though no parameter of their own is defined for it.
    return {
        MSG(0x01, "IAM", IAM, A, FIX(A, natConInd, pNatConInd()), FIX(A, fwdCallInd, pFwdCallInd()),
            FIX(A, cgPtyCat, pCgPtyCat()), FIX(A, txMedReq, pTxMedReq()), VAR(A, cdPtyNum, pCdPtyNum()),
            OPT(A, tranNetSel, pTranNetSel()), OPT(A, callRef, pCallRef()), OPT(A, cgPtyNum, pCgPtyNum()),
            OPT(A, opFwdCalInd, pOpFwdCalInd()), OPT(A, redirgNum, pRedirgNum()),
            OPT(A, redirInfo, pRedirInfo()), OPT(A, cugIntCode, pCugIntCode()), OPT(A, connReq, pConnReq()),
            OPT(A, origCdNum, pOrigCdNum()), OPT(A, usr2UsrInfo, pUsr2UsrInfo()),
            OPT(A, accTrans, pAccTrnspt()), OPT(A, usrServInfo, pUsrServInfo()),
            OPT(A, usr2UsrInd, pUsr2UsrInd()), OPT(A, genNmb, pGenNum()), OPT(A, propDly, pPropDly()),
            OPT(A, usrServInfo1, pUsrServInfoPr()), OPT(A, netFac, pNetSpecFacil()),
            OPT(A, genDigits, pGenDigits()), OPT(A, orgPteCde, pOrgPteCde()),
            OPT(A, remotOper, pRemotOper()), OPT(A, parmCom, pParmCompInfo()),
            OPT(A, notifInd, pNotifInd()), OPT(A, serviceAct, pServiceAct()),
            OPT(A, mlppPrec, pMlppPrec()), OPT(A, txMedReqPr, pTxMedReqPr()), OPT(A, locNum, pLocNum()),
            OPT(A, cCSS, pCCSS()), OPT(A, netMngmtCtrls, pNetMngmtCtrls()),
            OPT(A, cirAssMap, pCirAssMap()), OPT(A, callDivTrtmnt, pCallDivTrtmnt()),
            OPT(A, cdINNum, pCdINNum()), OPT(A, callOffTrtmnt, pCallOffTrtmnt()),
            OPT(A, confTrtmnt, pConfTrtmnt()), OPT(A, uIDCapInd, pUIDCapInd()),
            OPT(A, collCallReq, pCollCallReq()), OPT(A, hopCount, pHopCount()), OPT(A, scfId, pScfId()),
            OPT(A, corrId, pCorrId()), OPT(A, appTransParam, pAppTransParam())),
        MSG(0x02, "SAM", SAM, SiSubsqntAddr, VAR(SiSubsqntAddr, subNum, pSubNum()),
            OPT(SiSubsqntAddr, endOp, pEndOp())),
        MSG(0x03, "INR", INR, SiInformReq, FIX(SiInformReq, infoReqInd, pInfoReqInd()),
            OPT(SiInformReq, callRef, pCallRef()), OPT(SiInformReq, netFac, pNetSpecFacil()),
            OPT(SiInformReq, parmCom, pParmCompInfo())),
        MSG(0x04, "INF", INF, SiInformation, FIX(SiInformation, infoInd, pInfoInd()),
            OPT(SiInformation, cgPtyCat, pCgPtyCat()), OPT(SiInformation, cgPtyNum, pCgPtyNum()),
            OPT(SiInformation, callRef, pCallRef()), OPT(SiInformation, connReq, pConnReq()),
            OPT(SiInformation, redirgNum, pRedirgNum()), OPT(SiInformation, redirInfo, pRedirInfo()),
            OPT(SiInformation, accTrans, pAccTrnspt()), OPT(SiInformation, parmCom, pParmCompInfo()),
            OPT(SiInformation, netFac, pNetSpecFacil())),
        MSG(0x05, "COT", COT, SiContinuity, FIX(SiContinuity, contInd, pContInd())),
        MSG(0x06, "ACM", ACM, C, FIX(C, bckCalInd, pBckCalInd()), OPT(C, optBckCalInd, pOptBckCalInd()),
            OPT(C, callRef, pCallRef()), OPT(C, causeDgn, pCauseDgn()), OPT(C, usr2UsrInd, pUsr2UsrInd()),
            OPT(C, usr2UsrInfo, pUsr2UsrInfo()), OPT(C, accTrans, pAccTrnspt()),
            OPT(C, genNmb, pGenNum()), OPT(C, notifInd, pNotifInd()), OPT(C, txMedUsed, pTxMedUsed()),
            OPT(C, echoControl, pEchoCtl()), OPT(C, accDelInfo, pAccDelInfo()),
            OPT(C, redirNum, pRedirNum()), OPT(C, parmCom, pParmCompInfo()),
            OPT(C, cllDivr, pCllDiverInfo()), OPT(C, netFac, pNetSpecFacil()),
            OPT(C, remotOper, pRemotOper()), OPT(C, serviceAct, pServiceAct()),
            OPT(C, redirRstr, pRedirRestr()), OPT(C, confTrtmnt, pConfTrtmnt()),
            OPT(C, uIDActionInd, pUIDActionInd()), OPT(C, appTransParam, pAppTransParam()),
            OPT(C, cCNR, pCCNR())),
        MSG(0x07, "CON", CON, N, FIX(N, bckCalInd, pBckCalInd()), OPT(N, optBckCalInd, pOptBckCalInd()),
            OPT(N, connNum, pConnectedNum()), OPT(N, callRef, pCallRef()), OPT(N, usr2UsrInd, pUsr2UsrInd()),
            OPT(N, usr2UsrInfo, pUsr2UsrInfo()), OPT(N, accTrans, pAccTrnspt()),
            OPT(N, netFac, pNetSpecFacil()), OPT(N, notifInd, pNotifInd()), OPT(N, remotOper, pRemotOper()),
            OPT(N, txMedUsed, pTxMedUsed()), OPT(N, echoControl, pEchoCtl()),
            OPT(N, accDelInfo, pAccDelInfo()), OPT(N, cllHstry, pCallHstry()),
            OPT(N, parmCom, pParmCompInfo()), OPT(N, serviceAct, pServiceAct()),
            OPT(N, genNmb, pGenNum()), OPT(N, redirNum, pRedirNum()), OPT(N, redirRstr, pRedirRestr()),
            OPT(N, appTransParam, pAppTransParam())),
        MSG(0x08, "FOT", FOT, SiFwdTransfer, OPT(SiFwdTransfer, callRef, pCallRef())),
        MSG(0x09, "ANM", ANM, N, OPT(N, bckCalInd, pBckCalInd()), OPT(N, optBckCalInd, pOptBckCalInd()),
            OPT(N, callRef, pCallRef()), OPT(N, usr2UsrInd, pUsr2UsrInd()), OPT(N, usr2UsrInfo, pUsr2UsrInfo()),
            OPT(N, connNum, pConnectedNum()), OPT(N, accTrans, pAccTrnspt()),
            OPT(N, accDelInfo, pAccDelInfo()), OPT(N, notifInd, pNotifInd()),
            OPT(N, parmCom, pParmCompInfo()), OPT(N, cllHstry, pCallHstry()), OPT(N, genNmb, pGenNum()),
            OPT(N, txMedUsed, pTxMedUsed()), OPT(N, netFac, pNetSpecFacil()),
            OPT(N, remotOper, pRemotOper()), OPT(N, redirNum, pRedirNum()),
            OPT(N, serviceAct, pServiceAct()), OPT(N, echoControl, pEchoCtl()),
            OPT(N, redirRstr, pRedirRestr()), OPT(N, appTransParam, pAppTransParam()),
            OPT(N, bckGVNS, pBckGVNS())),
        MSG(0x0C, "REL", REL, R, VAR(R, causeDgn, pCauseDgn()), OPT(R, redirInfo, pRedirInfo()),
            OPT(R, redirNum, pRedirNum()), OPT(R, accTrans, pAccTrnspt()),
            OPT(R, sigPointCode, pSigPointCode()), OPT(R, usr2UsrInfo, pUsr2UsrInfo()),
            OPT(R, auCongLvl, pAutoCongLvl()), OPT(R, netFac, pNetSpecFacil()),
            OPT(R, accDelInfo, pAccDelInfo()), OPT(R, parmCom, pParmCompInfo()),
            OPT(R, usr2UsrInd, pUsr2UsrInd()), OPT(R, redirRstr, pRedirRestr())),
        MSG(0x0D, "SUS", SUS, SiSuspend, FIX(SiSuspend, suspResInd, pSusResInd()),
            OPT(SiSuspend, callRef, pCallRef())),
        MSG(0x0E, "RES", RES, SiSuspend, FIX(SiSuspend, suspResInd, pSusResInd()),
            OPT(SiSuspend, callRef, pCallRef())),
        MSG(0x10, "RLC", RLC, SiRelComplete, OPT(SiRelComplete, causeDgn, pCauseDgn())),
        none(0x11, "CCR", CCR),
        none(0x12, "RSC", RSC),
        none(0x13, "BLO", BLO),
        none(0x14, "UBL", UBL),
        none(0x15, "BLA", BLA),
        none(0x16, "UBA", UBA),
        MSG(0x17, "GRS", GRS, SiCirGrpRes, VAR(SiCirGrpRes, rangStat, pRangStatR())),
        MSG(0x18, "CGB", CGB, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pRangStatF())),
        MSG(0x19, "CGU", CGU, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pRangStatF())),
        MSG(0x1A, "CGBA", CGBA, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pRangStatF())),
        MSG(0x1B, "CGUA", CGUA, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pRangStatF())),
        MSG(0x1F, "FAR", FAR, SiFacilReq, FIX(SiFacilReq, facInd, pFacInd()),
            OPT(SiFacilReq, callRef, pCallRef()), OPT(SiFacilReq, connReq, pConnReq()),
            OPT(SiFacilReq, parmCom, pParmCompInfo())),
        MSG(0x20, "FAA", FAA, SiFacilReq, FIX(SiFacilReq, facInd, pFacInd()),
            OPT(SiFacilReq, usr2UsrInd, pUsr2UsrInd()), OPT(SiFacilReq, callRef, pCallRef()),
            OPT(SiFacilReq, connReq, pConnReq()), OPT(SiFacilReq, parmCom, pParmCompInfo())),
        MSG(0x21, "FRJ", FRJ, SiFacilRejct, FIX(SiFacilRejct, facInd, pFacInd()),
            VAR(SiFacilRejct, causeDgn, pCauseDgn()), OPT(SiFacilRejct, usr2UsrInd, pUsr2UsrInd())),
        none(0x24, "LPA", LPA),
        MSG(0x28, "PAM", PAM, SiPassAlong),
        MSG(0x29, "GRA", GRA, SiCirGrpRes, VAR(SiCirGrpRes, rangStat, pRangStatF())),
        MSG(0x2A, "CQM", CQM, SiCirGrpQry, VAR(SiCirGrpQry, rangStat, pRangStatR())),
        MSG(0x2B, "CQR", CQR, SiCirGrpQryRes, VAR(SiCirGrpQryRes, rangStat, pRangStatR()),
            VAR(SiCirGrpQryRes, cirSteInd, pCirStateInd())),
        MSG(0x2C, "CPG", CPG, G, FIX(G, evntInfo, pEvntInfo()), OPT(G, causeDgn, pCauseDgn()),
            OPT(G, callRef, pCallRef()), OPT(G, bckCalInd, pBckCalInd()),
            OPT(G, optBckCalInd, pOptBckCalInd()), OPT(G, accTrans, pAccTrnspt()),
            OPT(G, usr2UsrInd, pUsr2UsrInd()), OPT(G, redirNum, pRedirNum()),
            OPT(G, usr2UsrInfo, pUsr2UsrInfo()), OPT(G, notifInd, pNotifInd()),
            OPT(G, netFac, pNetSpecFacil()), OPT(G, remotOper, pRemotOper()),
            OPT(G, txMedUsed, pTxMedUsed()), OPT(G, accDelInfo, pAccDelInfo()),
            OPT(G, parmCom, pParmCompInfo()), OPT(G, cllDivr, pCllDiverInfo()),
            OPT(G, serviceAct, pServiceAct()), OPT(G, redirRstr, pRedirRestr()),
            OPT(G, callXferNum, pCallXferNum()), OPT(G, echoControl, pEchoCtl()),
            OPT(G, connNum, pConnectedNum()), OPT(G, bckGVNS, pBckGVNS()), OPT(G, genNmb, pGenNum()),
            OPT(G, cllHstry, pCallHstry()), OPT(G, confTrtmnt, pConfTrtmnt()),
            OPT(G, uIDActionInd, pUIDActionInd()), OPT(G, appTransParam, pAppTransParam()),
            OPT(G, cCNR, pCCNR())),
        MSG(0x2D, "USR", USR, SiUsr2Usr, VAR(SiUsr2Usr, usr2UsrInfo, pUsr2UsrInfo()),
            OPT(SiUsr2Usr, callRef, pCallRef()), OPT(SiUsr2Usr, accTrans, pAccTrnspt())),
        none(0x2E, "UCIC", UCIC),
        MSG(0x2F, "CFN", CFN, SiConfusion, VAR(SiConfusion, causeDgn, pCauseDgn()),
            OPT(SiConfusion, endOp, pEndOp())),
        none(0x30, "OLM", OLM),
        MSG(0x31, "CRG", CRG, SiCharge, OPT(SiCharge, chargeInfo, pChargeInfo())),
        MSG(0x32, "NRM", NRM, SiNetResMgt, OPT(SiNetResMgt, msgCom, pMsgCompInfo()),
            OPT(SiNetResMgt, parmCom, pParmCompInfo()), OPT(SiNetResMgt, txMedUsed, pTxMedUsed()),
            OPT(SiNetResMgt, echoControl, pEchoCtl())),
        MSG(0x33, "FAC", FAC, SiFacility, OPT(SiFacility, msgCom, pMsgCompInfo()),
            OPT(SiFacility, parmCom, pParmCompInfo()), OPT(SiFacility, remotOper, pRemotOper()),
            OPT(SiFacility, serviceAct, pServiceAct()), OPT(SiFacility, callXferNum, pCallXferNum()),
            OPT(SiFacility, accTrans, pAccTrnspt()), OPT(SiFacility, notifInd, pNotifInd())),
        MSG(0x34, "UPT", UPT, SiUsrPrtTst, OPT(SiUsrPrtTst, parmCom, pParmCompInfo())),
        MSG(0x35, "UPA", UPA, SiUsrPrtTst, OPT(SiUsrPrtTst, parmCom, pParmCompInfo())),
        MSG(0x36, "IDR", IDR, SiIdentReq, OPT(SiIdentReq, mcidReq, pMcidReqInd()),
            OPT(SiIdentReq, msgCom, pMsgCompInfo()), OPT(SiIdentReq, parmCom, pParmCompInfo())),
        MSG(0x37, "IRS", IRS, SiIdentRsp, OPT(SiIdentRsp, mcidRsp, pMcidRspInd()),
            OPT(SiIdentRsp, msgCom, pMsgCompInfo()), OPT(SiIdentRsp, parmCom, pParmCompInfo()),
            OPT(SiIdentRsp, cgPtyNum, pCgPtyNum()), OPT(SiIdentRsp, accTrans, pAccTrnspt()),
            OPT(SiIdentRsp, genNmb, pGenNum())),
        MSG(0x38, "SGM", SGM, SiSegmentation, OPT(SiSegmentation, accTrans, pAccTrnspt()),
            OPT(SiSegmentation, usr2UsrInfo, pUsr2UsrInfo()), OPT(SiSegmentation, msgCom, pMsgCompInfo()),
            OPT(SiSegmentation, genDigits, pGenDigits()), OPT(SiSegmentation, notifInd, pNotifInd()),
            OPT(SiSegmentation, genNmb, pGenNum())),
        MSG(0x40, "LPR", LOP, SiLoopPrev, OPT(SiLoopPrev, msgCom, pMsgCompInfo()),
            OPT(SiLoopPrev, parmCom, pParmCompInfo()), OPT(SiLoopPrev, callXferRef, pCallXferRef()),
            OPT(SiLoopPrev, loopPrevInd, pLoopPrevInd())),
        MSG(0x41, "APM", APM, SiAppTrans, OPT(SiAppTrans, msgCom, pMsgCompInfo()),
            OPT(SiAppTrans, parmCom, pParmCompInfo()), OPT(SiAppTrans, appTransParam, pAppTransParam())),
        MSG(0x42, "PRI", PRI, SiPreRelease, OPT(SiPreRelease, msgCom, pMsgCompInfo()),
            OPT(SiPreRelease, parmCom, pParmCompInfo()), OPT(SiPreRelease, optBckCalInd, pOptBckCalInd()),
            OPT(SiPreRelease, opFwdCalInd, pOpFwdCalInd()),
            OPT(SiPreRelease, appTransParam, pAppTransParam())),
    };
}

// Base list for the three ANSI variants and ANSI BICC. It fills the same structures as itu97 but
// often through other records, for example pACauseDgn in place of pCauseDgn for causeDgn, so a row
// copied from one list to the other needs its records checked. The mandatory parts differ too:
// this IAM has no txMedReq, and it sends usrServInfo as a variable parameter before cdPtyNum.
std::vector<Msg> ansi95()
{
    using A = SiInitAddress;
    using C = SiAddrComplete;
    using N = SiAnswer;
    using G = SiCallProgress;
    using R = SiRelease;
    // MSG always writes a pri of 0, so this helper sets another value on its own copy of the row
    // and returns it. Rows left unwrapped, such as RSC and the group messages, keep 0.
    auto pri = [](Msg m, U8 p) {
        m.pri = p;
        return m;
    };
    // The second argument of each wrapper is the pri: IAM has 0, ANM and RLC have 2, and the other
    // wrapped rows have 1. A new row that needs a value other than 0 has to be wrapped as well.
    return {
        pri(MSG(0x01, "IAM", IAM, A, FIX(A, natConInd, pNatConInd()), FIX(A, fwdCallInd, pAFwdCallInd()),
                FIX(A, cgPtyCat, pCgPtyCat()), VAR(A, usrServInfo, pAUsrServInfo()),
                VAR(A, cdPtyNum, pACdPtyNum()), OPT(A, accTrans, pAccTrnspt()),
                OPT(A, businessGrp, pBusinessGrp()), OPT(A, callRef, pACallRef()),
                OPT(A, cgPtyNum, pACgPtyNum()), OPT(A, carrierId, pCarrierId()),
                OPT(A, carSelInf, pCarrierSelInf()), OPT(A, chargeNum, pChargeNum()),
                OPT(A, cirAssignMap, pCirAssignMap()), OPT(A, connReq, pAConnReq()),
                OPT(A, cugIntCode, pCugIntCode()), OPT(A, egress, pEgress()), OPT(A, genAddr, pGenAddr()),
                OPT(A, genDigits, pAGenDigits()), OPT(A, genName, pGenName()), OPT(A, hopCount, pHopCount()),
                OPT(A, infoReqInd, pAInfoReqInd()), OPT(A, jurisInf, pJurisInf()),
                OPT(A, netTransport, pNetTransport()), OPT(A, opServInfo, pOpServInfo()),
                OPT(A, origLineInf, pOrigLineInf()), OPT(A, origCdNum, pOrigCdNum()),
                OPT(A, redirgNum, pRedirgNum()), OPT(A, redirInfo, pRedirInfo()),
                OPT(A, serviceAct, pAServiceAct()), OPT(A, serviceCode, pServiceCode()),
                OPT(A, specProcReq, pSpecProcReq()), OPT(A, tranNetSel, pTranNetSel()),
                OPT(A, transReq, pTransReq()), OPT(A, usr2UsrInfo, pUsr2UsrInfo())),
            0),
        pri(MSG(0x03, "INR", INR, SiInformReq, FIX(SiInformReq, infoReqInd, pAInfoReqInd()),
                OPT(SiInformReq, callRef, pACallRef()), OPT(SiInformReq, netTransport, pNetTransport())),
            1),
        pri(MSG(0x04, "INF", INF, SiInformation, FIX(SiInformation, infoInd, pAInfoInd()),
                OPT(SiInformation, businessGrp, pBusinessGrp()), OPT(SiInformation, callRef, pACallRef()),
                OPT(SiInformation, cgPtyCat, pCgPtyCat()), OPT(SiInformation, cgPtyNum, pACgPtyNum()),
                OPT(SiInformation, chargeNum, pChargeNum()), OPT(SiInformation, connReq, pAConnReq()),
                OPT(SiInformation, origLineInf, pOrigLineInf()), OPT(SiInformation, redirgNum, pRedirgNum()),
                OPT(SiInformation, redirInfo, pRedirInfo())),
            1),
        pri(MSG(0x05, "COT", COT, SiContinuity, FIX(SiContinuity, contInd, pContInd())), 1),
        pri(MSG(0x06, "ACM", ACM, C, FIX(C, bckCalInd, pBckCalInd()), OPT(C, accTrans, pAccTrnspt()),
                OPT(C, businessGrp, pBusinessGrp()), OPT(C, callRef, pACallRef()),
                OPT(C, causeDgn, pACauseDgn()), OPT(C, connNum, pConnectedNum()), OPT(C, infoInd, pAInfoInd()),
                OPT(C, netTransport, pNetTransport()), OPT(C, notifInd, pANotifInd()),
                OPT(C, optBckCalInd, pOptBckCalInd()), OPT(C, redirInfo, pRedirInfo()),
                OPT(C, usr2UsrInd, pUsr2UsrInd()), OPT(C, usr2UsrInfo, pUsr2UsrInfo())),
            1),
        pri(MSG(0x08, "FOT", FOT, SiFwdTransfer, OPT(SiFwdTransfer, callRef, pACallRef())), 1),
        pri(MSG(0x09, "ANM", ANM, N, OPT(N, accTrans, pAccTrnspt()), OPT(N, businessGrp, pBusinessGrp()),
                OPT(N, callRef, pACallRef()), OPT(N, connNum, pConnectedNum()), OPT(N, infoInd, pAInfoInd()),
                OPT(N, netTransport, pNetTransport()), OPT(N, notifInd, pANotifInd()),
                OPT(N, optBckCalInd, pOptBckCalInd()), OPT(N, bckCalInd, pBckCalInd()),
                OPT(N, usr2UsrInd, pUsr2UsrInd()), OPT(N, usr2UsrInfo, pUsr2UsrInfo())),
            2),
        pri(MSG(0x0C, "REL", REL, R, VAR(R, causeDgn, pACauseDgn()), OPT(R, accTrans, pAccTrnspt()),
                OPT(R, auCongLvl, pAutoCongLvl()), OPT(R, callRef, pACallRef()),
                OPT(R, chargeNum, pChargeNum()), OPT(R, genAddr, pGenAddr()), OPT(R, redirInfo, pRedirInfo()),
                OPT(R, serviceAct, pAServiceAct()), OPT(R, sigPointCode, pASigPointCode()),
                OPT(R, usr2UsrInfo, pUsr2UsrInfo()), OPT(R, cdPtyNum, pACdPtyNum())),
            1),
        pri(MSG(0x0D, "SUS", SUS, SiSuspend, FIX(SiSuspend, suspResInd, pSusResInd()),
                OPT(SiSuspend, callRef, pACallRef())),
            1),
        pri(MSG(0x0E, "RES", RES, SiSuspend, FIX(SiSuspend, suspResInd, pSusResInd()),
                OPT(SiSuspend, callRef, pACallRef())),
            1),
        pri(MSG(0x10, "RLC", RLC, SiRelComplete, OPT(SiRelComplete, causeDgn, pACauseDgn())), 2),
        pri(none(0x11, "CCR", CCR), 1),
        none(0x12, "RSC", RSC),
        none(0x13, "BLO", BLO),
        none(0x14, "UBL", UBL),
        none(0x15, "BLA", BLA),
        none(0x16, "UBA", UBA),
        MSG(0x17, "GRS", GRS, SiCirGrpRes, VAR(SiCirGrpRes, rangStat, pARangStatR()),
            OPT(SiCirGrpRes, cirAssignMap, pCirAssignMap())),
        MSG(0x18, "CGB", CGB, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pARangStatF())),
        MSG(0x19, "CGU", CGU, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pARangStatF())),
        MSG(0x1A, "CGBA", CGBA, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pARangStatF())),
        MSG(0x1B, "CGUA", CGUA, SiCirGrpBlk, FIX(SiCirGrpBlk, cgsmti, pCirGrpSupMTypInd()),
            VAR(SiCirGrpBlk, rangStat, pARangStatF())),
        pri(none(0x24, "LPA", LPA), 1),
        MSG(0x28, "PAM", PAM, SiPassAlong),
        MSG(0x29, "GRA", GRA, SiCirGrpRes, VAR(SiCirGrpRes, rangStat, pARangStatF()),
            OPT(SiCirGrpRes, cirAssignMap, pCirAssignMap())),
        MSG(0x2A, "CQM", CQM, SiCirGrpQry, VAR(SiCirGrpQry, rangStat, pARangStatR())),
        MSG(0x2B, "CQR", CQR, SiCirGrpQryRes, VAR(SiCirGrpQryRes, rangStat, pARangStatR()),
            VAR(SiCirGrpQryRes, cirSteInd, pCirStateInd())),
        pri(MSG(0x2C, "CPG", CPG, G, FIX(G, evntInfo, pEvntInfo()), OPT(G, accTrans, pAccTrnspt()),
                OPT(G, bckCalInd, pBckCalInd()), OPT(G, businessGrp, pBusinessGrp()),
                OPT(G, callRef, pACallRef()), OPT(G, causeDgn, pACauseDgn()), OPT(G, infoInd, pAInfoInd()),
                OPT(G, netTransport, pNetTransport()), OPT(G, notifInd, pANotifInd()),
                OPT(G, optBckCalInd, pOptBckCalInd()), OPT(G, usr2UsrInd, pUsr2UsrInd()),
                OPT(G, usr2UsrInfo, pUsr2UsrInfo())),
            1),
        pri(none(0x2E, "UCIC", UCIC), 1),
        MSG(0x2F, "CFN", CFN, SiConfusion, VAR(SiConfusion, causeDgn, pACauseDgn()),
            OPT(SiConfusion, endOp, pEndOp())),
        pri(MSG(0x33, "FAC", FAC, SiFacility, OPT(SiFacility, remotOper, pRemotOper()),
                OPT(SiFacility, serviceAct, pAServiceAct())),
            1),
        MSG(0xE9, "CRA", CRA, SiNoParams),
        MSG(0xEA, "CRM", CRM, SiCirReserve, FIX(SiCirReserve, natConInd, pNatConInd())),
        MSG(0xEB, "CVR", CVR, SiCirValRsp, FIX(SiCirValRsp, cirValRspInd, pCirValRspInd()),
            FIX(SiCirValRsp, cirGrpCharInd, pCirGrpCharInd()), OPT(SiCirValRsp, cirIdName, pCirIdName()),
            OPT(SiCirValRsp, clli, pCLLI())),
        MSG(0xEC, "CVT", CVT, SiNoParams),
        pri(MSG(0xED, "EXM", EXM, SiExit, OPT(SiExit, grpNum, pOutgTrkGrpNum())), 1),
    };
}

// ---- differences ----
void drop(std::vector<Msg> &ms, std::initializer_list<U8> types)
{
    // Removes the rows with the listed type codes. remove_if moves the surviving rows to the front
    // in their old order and returns the new end, and erase cuts off the remainder. A listed type
    // that no row has is simply passed over, as happens with 0x33 for Q.767, whose Blue Book base
    // has already lost it.
    ms.erase(std::remove_if(ms.begin(), ms.end(),
                            [&](const Msg &m) {
                                // The test is on the wire type, not on the index, since two rows
                                // may share an index: in the test list both 0x2B and 0x70 use CQR.
                                return std::find(types.begin(), types.end(), m.type) != types.end();
                            }),
             ms.end());
}
// Adds a message or replaces the one with the same type. The parameter is a copy, so erasing rows
// from ms cannot disturb it, even if the caller passed a row of that same list.
void put(std::vector<Msg> &ms, Msg m)
{
    // Dropping first keeps type codes unique in the list. When the type is not there yet, this
    // does nothing and the call is a plain append.
    drop(ms, {m.type});
    // The row goes to the end, also when it replaces an earlier one, so a list that has been
    // through put is not necessarily in order of type code.
    ms.push_back(std::move(m));
}
// Drops optional parameters (by name code) from every message; a message left without optional
// parameters keeps its optional part.
void dropParms(std::vector<Msg> &ms, std::initializer_list<U8> ids)
{
    // Shared by the checks before and after the removal, so that both apply the same idea of an
    // optional descriptor.
    auto isOpt = [](const Desc &d) { return d.kind == MF_MEDT_OPT; };
    for (Msg &m : ms) {
        // This has to be found out before anything is erased. Afterwards, a message that has just
        // lost its last optional parameter would look the same as one that never had an optional
        // part.
        bool hadOpt = std::any_of(m.descs.begin(), m.descs.end(), isOpt);
        m.descs.erase(std::remove_if(m.descs.begin(), m.descs.end(),
                                     [&](const Desc &d) {
                                         // The kind is tested along with the name code, so a
                                         // mandatory parameter stays even if its code is listed.
                                         // The cause, for instance, is optional in ACM but
                                         // mandatory in REL, and taking it out of REL would change
                                         // the layout of the mandatory part.
                                         return d.kind == MF_MEDT_OPT &&
                                                std::find(ids.begin(), ids.end(), d.p->id) != ids.end();
                                     }),
                      m.descs.end());
        // In Q.763 a message that may have an optional part carries a pointer to it even when the
        // part is empty, so the row must still show that the part exists. The endOp descriptor
        // does this, in the same way as in SAM and CFN. The structure type is not known here,
        // hence the offset saved by MSG. Messages that had no optional part gain nothing.
        if (hadOpt && !std::any_of(m.descs.begin(), m.descs.end(), isOpt))
            m.descs.push_back(Desc{&pEndOp(), m.endOpOff, MF_MEDT_OPT});
    }
}
// The BICC form of the compatibility parameters: the same places, the BICC records, which follow
// the others in every structure that holds the pairs.
#define SIDB_PAIR(M, a, b) \
    static_assert(offsetof(M, b) == offsetof(M, a) + sizeof(M::a), #M ": " #b " follows " #a);
// One compile-time check for the parameter compatibility pair. SIDB_PCI(SiRelease), for example,
// requires biccParmCom to begin exactly where parmCom ends, so a member or padding placed between
// them stops the build. The semicolon is inside SIDB_PAIR, which is why the uses below have none.
#define SIDB_PCI(M) SIDB_PAIR(M, parmCom, biccParmCom)
// The same check for the message compatibility pair, msgCom and biccMsgCom.
#define SIDB_MCI(M) SIDB_PAIR(M, msgCom, biccMsgCom)
// These lines cover each structure whose rows in itu97 use parmCom or msgCom. biccCompat moves
// offsets without knowing the structure, so if a row with either member is added for another
// structure, that structure must be added here too; otherwise its layout goes unchecked.
SIDB_PCI(SiInitAddress) SIDB_PCI(SiAnswer) SIDB_PCI(SiAddrComplete) SIDB_PCI(SiCallProgress)
SIDB_PCI(SiInformation) SIDB_PCI(SiInformReq) SIDB_PCI(SiNetResMgt) SIDB_PCI(SiIdentReq)
SIDB_PCI(SiIdentRsp) SIDB_PCI(SiFacility) SIDB_PCI(SiFacilReq) SIDB_PCI(SiRelease)
SIDB_PCI(SiPreRelease) SIDB_PCI(SiLoopPrev) SIDB_PCI(SiAppTrans) SIDB_PCI(SiUsrPrtTst)
SIDB_MCI(SiNetResMgt) SIDB_MCI(SiIdentReq) SIDB_MCI(SiIdentRsp) SIDB_MCI(SiSegmentation)
SIDB_MCI(SiFacility) SIDB_MCI(SiPreRelease) SIDB_MCI(SiLoopPrev) SIDB_MCI(SiAppTrans)
void biccCompat(std::vector<Msg> &ms)
{
    // Rewrites the descriptors in place: the record pointer and the offset change, while the kind
    // and the position in the row stay. Offsets are added to rather than set, so a list should go
    // through here once.
    for (Msg &m : ms)
        for (Desc &d : m.descs) {
            // Records are recognised by address, not by name code. This relies on each record
            // function returning a reference to the same object on every call.
            if (d.p == &pParmCompInfo() || d.p == &pBiccParmCompInfo()) {
                d.p = &pBiccParmCompInfo();
                // If parmCom lies at offset x, the new offset is x + sizeof(SiParmCompInfo), which
                // is where the assertions above place biccParmCom. Pointer and offset must change
                // together, or the BICC record would be applied to the other member.
                d.off += sizeof(SiParmCompInfo);  // biccParmCom follows parmCom in every structure
            } else if (d.p == &pMsgCompInfo()) {
                // The same step for msgCom, moved on by the size of its own record type.
                d.p = &pBiccMsgCompInfo();
                d.off += sizeof(SiMsgCompInfo);
            }
        }
}

// The three call modification messages, kept apart from itu97 because that list does not have
// them. ituWhite merges them in, and ituBlue inherits them from there.
std::vector<Msg> calMod()
{
    using M = SiCalModReq;
    // The three messages share a structure and parameters, a mandatory indicator and an optional
    // call reference, and differ only in type, name and index.
    auto one = [](U8 type, const char *name, U8 idx) {
        return MSG(type, name, idx, M, FIX(M, caModInd, pCalModInd()), OPT(M, callRef, pCallRef()));
    };
    return {one(0x1C, "CMR", CMR), one(0x1D, "CMC", CMC), one(0x1E, "CMRJ", CMRJ)};
}

// Q.763 of 1993 (White Book): no segmentation, loop prevention, application transport,
// pre-release, identification or charge messages, nor the parameters that came with them in 1997;
// the call modification messages were still there.
std::vector<Msg> ituWhite()
{
    // Works by subtraction from the 1997 list, so a message or parameter added to itu97 also
    // appears here, and in the Blue Book and Q.767 lists, unless its code is added to the lists
    // below.
    std::vector<Msg> ms = itu97();
    // These are message type codes: CRG, IDR, IRS, SGM, LPR, APM and PRI, in that order.
    drop(ms, {0x31, 0x36, 0x37, 0x38, 0x40, 0x41, 0x42});
    // These are parameter name codes, a separate number space from the message types. 0x40 stands
    // in both lists: above it removes the LPR message, here it removes an optional parameter from
    // whichever messages carry it.
    dropParms(ms, {0x3B, 0x3C, 0x3D, 0x40, 0x4B, 0x4D, 0x5B, 0x65, 0x66, 0x6E, 0x6F, 0x70, 0x72,
                   0x74, 0x75, 0x78, 0x79, 0x7A});
    // The temporary vector lives until the loop ends, and put receives a copy of each row. Types
    // 0x1C to 0x1E are not in itu97, so the three rows are appended.
    for (Msg &m : calMod())
        put(ms, m);
    return ms;
}

// Q.763 of 1988 (Blue Book): the 1993 list without the facility, network resource management
// and user part test messages, and without the parameters from access delivery on.
std::vector<Msg> ituBlue()
{
    // Starts from the 1993 list, not from itu97, so everything removed or added there already
    // holds here and only the further differences are listed.
    std::vector<Msg> ms = ituWhite();
    // Removes NRM, FAC, UPT and UPA.
    drop(ms, {0x32, 0x33, 0x34, 0x35});
    // Parameter name codes again, so 0x32, 0x33 and 0x35 here have nothing to do with the messages
    // of those numbers in the line above. Only optional occurrences are removed.
    dropParms(ms, {0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3E, 0x3F,
                   0xC0, 0xC1});
    return ms;
}

// ANSI T1.113 of 1988: no CRM/CRA, CVT/CVR or EXM yet; the facility information and deactivation
// messages of that edition.
std::vector<Msg> ansi88()
{
    std::vector<Msg> ms = ansi95();
    // CRA, CRM, CVR, CVT, EXM and FAC, in the order of the codes.
    drop(ms, {0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0x33});
    // This runs before the facility messages are put in, so it filters only the rows taken over
    // from ansi95. The rows added below must themselves list just what this edition allows.
    dropParms(ms, {0xC0, 0xC7, 0xEF, 0x3D, 0xE3, 0xED, 0xEE});
    using I = SiFacilInf;
    using F = SiFacilDeact;
    // FAI has two fixed parameters, and their order here is the order in which their octets are
    // sent.
    put(ms, MSG(0x23, "FAI", FAI, I, FIX(I, facInd, pFacInd()), FIX(I, facInfInd, pFacInfInd()),
                OPT(I, callRef, pACallRef())));
    put(ms, MSG(0x22, "FAD", FAD, F, FIX(F, facInd, pFacInd()), OPT(F, callRef, pACallRef())));
    // ansi95 has no FAR, FAA or FRJ, so these rows are additions. They fill the same structures as
    // the ITU rows but use the ANSI call reference and cause records, and they leave out optional
    // parameters that itu97 lists, such as connReq.
    put(ms, MSG(0x1F, "FAR", FAR, SiFacilReq, FIX(SiFacilReq, facInd, pFacInd()),
                OPT(SiFacilReq, callRef, pACallRef())));
    put(ms, MSG(0x20, "FAA", FAA, SiFacilReq, FIX(SiFacilReq, facInd, pFacInd()),
                OPT(SiFacilReq, callRef, pACallRef())));
    // The cause is mandatory here. The endOp descriptor gives the message an optional part without
    // defining any parameter for it, where the itu97 row has usr2UsrInd.
    put(ms, MSG(0x21, "FRJ", FRJ, SiFacilRejct, FIX(SiFacilRejct, facInd, pFacInd()),
                VAR(SiFacilRejct, causeDgn, pACauseDgn()), OPT(SiFacilRejct, endOp, pEndOp())));
    return ms;
}

// ANSI T1.113 of 1992: 1995 without the exit message and the hop counter.
std::vector<Msg> ansi92()
{
    std::vector<Msg> ms = ansi95();
    // 0xED is the type of EXM.
    drop(ms, {0xED});
    // In ansi95 only IAM has hopCount. Its many other optional parameters remain, so dropParms has
    // no need to add an endOp descriptor.
    dropParms(ms, {0x3D});
    return ms;
}

// The Japanese ISUP: Q.763 with the charge message 0xFE and TTC's parameters in the call messages.
std::vector<Msg> japan(bool ttc)
{
    // Serves two variants: with ttc false it gives the JNTT list, and with ttc true it also
    // extends IAM and ACM for JTTC.
    std::vector<Msg> ms = itu97();
    // CRG, LPR, APM and PRI. CRG has to be dropped by its own code, because put replaces only a
    // row of the same type and the Japanese charge message has type 0xFE, not 0x31.
    drop(ms, {0x31, 0x40, 0x41, 0x42});
    using H = SiCharge;
    // Keeps the index CRG and the structure SiCharge of the ITU message, under another type and
    // name. chargeInfo is optional in the ITU row; here it is a mandatory variable parameter with
    // its own record, preceded by a fixed charge type.
    put(ms, MSG(0xFE, "CHG", CRG, H, FIX(H, chargeInfoType, pChargeInfoType()),
                VAR(H, chargeInfo, pJChargeInfo()), OPT(H, endOp, pEndOp())));
    if (ttc)
        for (Msg &m : ms) {
            // The rows are edited in place. IAM and ACM are present at this point, since the drop
            // above does not name 0x01 or 0x06.
            if (m.type == 0x01) {
                using A = SiInitAddress;
                // Appending is enough, because the new parameters are optional and the optional
                // descriptors come last in the row. The mandatory part keeps its order.
                m.descs.push_back(OPT(A, contractorNum, pContractorNum()));
                m.descs.push_back(OPT(A, msgAreaInfo, pMsgAreaInfo()));
                m.descs.push_back(OPT(A, carrierInfoTrans, pCarrierInfoTrans()));
                m.descs.push_back(OPT(A, addUsrId, pAddUsrId()));
                m.descs.push_back(OPT(A, cgNumNonNotRsn, pCgNumNonNotRsn()));
            } else if (m.type == 0x06) {
                using C = SiAddrComplete;
                // carrierInfoTrans and msgAreaInfo use the same records as in IAM, but the offsets
                // must come from SiAddrComplete, so the descriptors cannot be shared between the
                // two messages.
                m.descs.push_back(OPT(C, chargeInfoDly, pChargeInfoDly()));
                m.descs.push_back(OPT(C, carrierInfoTrans, pCarrierInfoTrans()));
                m.descs.push_back(OPT(C, msgAreaInfo, pMsgAreaInfo()));
            }
        }
    return ms;
}

// The small database of the tests: a few messages, every token kind, branches.
std::vector<Msg> test()
{
    // The full list is only a source to copy from. The rows chosen from it can be changed in ms
    // without affecting any other variant.
    std::vector<Msg> all = itu97(), ms;
    // The outer loop runs over the wanted types, so ms begins in this order: IAM, ACM, ANM, REL,
    // RLC, RSC, CQR, CFN. A type missing from itu97 would be skipped silently.
    for (U8 t : {0x01, 0x06, 0x09, 0x0C, 0x10, 0x12, 0x2B, 0x2F})
        for (const Msg &m : all)
            if (m.type == t)
                ms.push_back(m);
    using A = SiInitAddress;
    for (Msg &m : ms)
        if (m.type == 0x01) {
            // these three members take the test parameters in place of the real ones
            for (size_t off : {offsetof(A, connReq), offsetof(A, appTransParam), offsetof(A, genDigits)})
                m.descs.erase(std::remove_if(m.descs.begin(), m.descs.end(),
                                             [&](const Desc &d) { return d.off == off; }),
                              m.descs.end());
            // The three members serve as storage for test records that do not match their names.
            // The old descriptors had to go first, or two descriptors in the row would point at
            // the same member. They were found by offset, which is what the old and new ones have
            // in common.
            m.descs.push_back(OPT(A, connReq, pTBits()));
            m.descs.push_back(OPT(A, appTransParam, pTSpl()));
            m.descs.push_back(OPT(A, genDigits, pTBra()));
        }
    // a message whose only parameters are mandatory variable ones, with no optional part
    using Q = SiCirGrpQryRes;
    // Borrows the index and structure of CQR under a type of its own, so it stands beside the real
    // 0x2B message. The range record also differs: pRangStatF here, pRangStatR in CQR.
    put(ms, MSG(0x70, "TVAR", CQR, Q, VAR(Q, rangStat, pRangStatF()), VAR(Q, cirSteInd, pCirStateInd())));
    // two mandatory variable parameters followed by an optional part
    using U = SiUsr2Usr;
    put(ms, MSG(0x71, "TVOPT", USR, U, VAR(U, usr2UsrInfo, pUsr2UsrInfo()), VAR(U, accTrans, pAccTrnspt()),
                OPT(U, callRef, pCallRef())));
    // extension octets skipped to the end of their group
    put(ms, MSG(0x73, "TSKIP", NRM, SiNetResMgt, OPT(SiNetResMgt, msgCom, pTSkip())));
    // a variable and an optional parameter whose fields may leave octets unread
    put(ms, MSG(0x74, "TUNRV", CGB, SiCirGrpBlk, VAR(SiCirGrpBlk, cgsmti, pTLong())));
    // Uses the same member and record as TUNRV, but as an optional parameter, so the two messages
    // take the same fields through both kinds of parameter. In the real CGB this member is a fixed
    // one.
    put(ms, MSG(0x75, "TUNRO", CGB, SiCirGrpBlk, OPT(SiCirGrpBlk, cgsmti, pTLong())));
    // A message with no descriptors at all, neither mandatory nor optional.
    put(ms, MSG(0x72, "TEMPTY", UCIC, SiNoParams));
    return ms;
}

// The list is taken by value and moved into the variant. A list passed straight from its builder
// is not copied, while a named one such as q767 is copied at the call and must therefore be
// finished before it is passed.
Variant mkv(const char *name, Swtch sw, std::vector<Msg> ms)
{
    return Variant{name, sw, std::move(ms)};
}

}  // namespace

const std::vector<Variant> &variants()
{
    // The lambda is called on the spot, so the lists are built once, on the first call. C++ makes
    // this initialisation safe when several threads arrive together. The vector is constant and
    // lives until the program ends, so callers may keep references to its variants and messages.
    static const std::vector<Variant> all = [] {
        std::vector<Variant> v;
        v.push_back(mkv("TEST", SI_SW_TEST, test()));
        v.push_back(mkv("ITUWHITE", SI_SW_ITUWHITE, ituWhite()));
        v.push_back(mkv("ANSI88", SI_SW_ANSI88, ansi88()));
        v.push_back(mkv("ANSI92", SI_SW_ANSI92, ansi92()));
        v.push_back(mkv("ITUBLUE", SI_SW_ITUBLUE, ituBlue()));
        v.push_back(mkv("ANSI95", SI_SW_ANSI95, ansi95()));
        // Q.767, the international interface: the Blue Book's basic call set
        std::vector<Msg> q767 = ituBlue();
        // Removes INR, INF, FOT, SUS, RES, the call modification and facility messages, PAM and
        // USR from the Blue Book list. Only whole messages go; the parameters of those that remain
        // are as ituBlue left them.
        drop(q767, {0x03, 0x04, 0x08, 0x0D, 0x0E, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x28, 0x2D, 0x33});
        v.push_back(mkv("ITUQ767", SI_SW_ITUQ767, q767));
        v.push_back(mkv("JNTT", SI_SW_JNTT, japan(false)));
        v.push_back(mkv("ITU97", SI_SW_ITU97, itu97()));
        // ETSI ISUP v2 is Q.763 (1997) as ETSI profiled it; v3 adds nothing the codec sees
        std::vector<Msg> etsi2 = itu97();
        // LPR and PRI. APM stays, and with it the application transport parameter in the call
        // messages.
        drop(etsi2, {0x40, 0x42});
        v.push_back(mkv("ETSIV2", SI_SW_ETSIV2, etsi2));
        // Takes the itu97 list whole, so LPR and PRI are present here although ETSIV2 has dropped
        // them.
        v.push_back(mkv("ETSIV3", SI_SW_ETSIV3, itu97()));
        v.push_back(mkv("JTTC", SI_SW_JTTC, japan(true)));
        // BICC: no continuity, loop-back or circuit query messages; BICC compatibility records
        std::vector<Msg> ibicc = itu97();
        // COT, CCR, LPA, CQM, CQR, OLM and CRG, in the order of the codes.
        drop(ibicc, {0x05, 0x11, 0x24, 0x2A, 0x2B, 0x30, 0x31});
        // Must come before the push below, because mkv receives a copy of ibicc and later changes
        // to the local list would not reach the variant.
        biccCompat(ibicc);
        v.push_back(mkv("ITUBICC", SI_SW_ITUBICC, ibicc));
        std::vector<Msg> abicc = ansi95();
        // The ANSI list also loses its circuit validation pair, CVR (0xEB) and CVT (0xEC), which
        // the ITU list does not have. OLM and CRG are not named because ansi95 has neither.
        drop(abicc, {0x05, 0x11, 0x24, 0x2A, 0x2B, 0xEB, 0xEC});
        biccCompat(abicc);
        v.push_back(mkv("ANSIBICC", SI_SW_ANSIBICC, abicc));
        return v;
    }();
    return all;
}

}  // namespace sidb
