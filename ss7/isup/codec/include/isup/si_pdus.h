/*
 * ISUP parameter records and message structures: the in-memory form of every ISUP message, which
 * the message codec fills and encodes and the service interface carries record by record.
 *
 * A record is an element header followed by tokens (si_tkn.h). A message structure is the records
 * of one message type; the structures that service primitives carry keep the member order of their
 * bodies. SiAllPdus is the union of all message structures followed by the eight extension
 * elements. A variant database addresses the records by their byte offsets, so the layouts are the
 * same in both builds (the assertions at the end fix the ones the databases depend on most).
 */
#ifndef ISUP_SI_PDUS_H
#define ISUP_SI_PDUS_H

#include "isup/si_tkn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* This record and the ones down to SiAccTrnspt share one layout, a header and a single SiTknStr,
   and differ only in type. The compiler keeps them apart but the databases do not: a descriptor
   row reaches a record through a byte offset, so a row with a neighbour's offset would store one
   parameter in another's record without any compile error. */
typedef struct {
    ElmtHdr eh;
    SiTknStr digits;
} SiCorrelationID;

typedef struct {
    ElmtHdr eh;
    SiTknStr data;
} SiScfID;

typedef struct {
    ElmtHdr eh;
    SiTknStr usrId;
} SiAddUsrId;

typedef struct {
    ElmtHdr eh;
    SiTknStr chargeInfo;
} SiChargeInfoDly;

typedef struct {
    ElmtHdr eh;
    SiTknStr chargeInfo;
} SiChargeInfo;

typedef struct {
    ElmtHdr eh;
    SiTknStr netTransport;
} SiNetTransport;

typedef struct {
    ElmtHdr eh;
    SiTknStr egress;
} SiEgress;

typedef struct {
    ElmtHdr eh;
    SiTknStr serviceAct;
} SiServiceAct;

/* The string token has a fixed size. SiCdPtyNum is asserted at 168 octets with its tokens starting
   at offset 4, so six TknU8 and one SiTknStr share 164 octets. A string here therefore holds well
   under the 255 octets an ISUP length octet can announce, and a database row's maximum length has
   to stay within that room. */
typedef struct {
    ElmtHdr eh;
    SiTknStr info;
} SiUsr2UsrInfo;

typedef struct {
    ElmtHdr eh;
    SiTknStr digits;
} SiOutgTrkGrpNum;

typedef struct {
    ElmtHdr eh;
    SiTknStr passAlng;
} SiPassAlng;

typedef struct {
    ElmtHdr eh;
    SiTknStr cirSteInd;
} SiCirStateInd;

typedef struct {
    ElmtHdr eh;
    SiTknStr netFac;
} SiNetSpecFacil;

typedef struct {
    ElmtHdr eh;
    SiTknStr infoElmts;
} SiAccTrnspt;

/* In the single-octet indicator records the unassigned bits have a token of their own, so the
   indicator and its spare together account for the whole octet. An octet 0x01 gives ccnrPossInd 1
   and spare1 0. */
typedef struct {
    ElmtHdr eh;
    TknU8 ccnrPossInd;
    TknU8 spare1;
} SiCCNR;

typedef struct {
    ElmtHdr eh;
    TknU8 freeInd;
    TknU8 spare1;
} SiFreePhnInd;

typedef struct {
    ElmtHdr eh;
    TknU8 thruConnInd;
    TknU8 t9Ind;
    TknU8 spare1;
} SiUIDCapInd;

typedef struct {
    ElmtHdr eh;
    TknU8 thruConnInd;
    TknU8 t9Ind;
    TknU8 spare1;
} SiUIDActionInd;

typedef struct {
    ElmtHdr eh;
    TknU8 tarInd;
    TknU8 spare1;
} SiNetMngmtCtrls;

typedef struct {
    ElmtHdr eh;
    TknU8 loopTypeInd;
    TknU8 responseInd;
} SiLoopPrevInd;

typedef struct {
    ElmtHdr eh;
    TknU8 confAccInd;
    TknU8 spare1;
} SiConfTrtmnt;

typedef struct {
    ElmtHdr eh;
    TknU8 collCallReqInd;
    TknU8 spare1;
} SiCollCallReq;

/* Not to be confused with SiCirAssignMap, which keeps its map as one string token. Here the map is
   four separate octet tokens. SiInitAddress holds both types side by side, as cirAssMap and
   cirAssignMap, while SiCirGrpRes holds only the string form. */
typedef struct {
    ElmtHdr eh;
    TknU8 mapType;
    TknU8 spare1;
    TknU8 map1;
    TknU8 map2;
    TknU8 map3;
    TknU8 map4;
    TknU8 spare2;
} SiCirAssMap;

typedef struct {
    ElmtHdr eh;
    TknU8 ccssCallInd;
    TknU8 spare1;
} SiCCSS;

/* Six TknU8 and a string, the same shape and so the same 168 octets as SiCdPtyNum. Equal size does
   not mean equal meaning: the third token is spare1 here but scrnInd in SiCallXferNum, so copying
   between number records has to go token by token. */
typedef struct {
    ElmtHdr eh;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 spare1;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 spare2;
    /* In an ISUP message two digits share an octet, low half first, so the octet count alone
       cannot tell an odd number of digits from an even one. The digits 12345 travel as 0x21 0x43
       0x05 with oddEven 1; with oddEven 0 the same three octets would read as six digits. Whoever
       changes the digits must set oddEven to match. */
    SiTknStr addrSig;
} SiCdINNum;

typedef struct {
    ElmtHdr eh;
    TknU8 cllXferRef;
} SiCallXferRef;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddrInd;
    TknU8 oddEven;
    TknU8 scrnInd;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 spare;
    SiTknStr addrSig;
} SiCallXferNum;

typedef struct {
    ElmtHdr eh;
    TknU8 callToBeOff;
    TknU8 spare1;
} SiCallOffTrtmnt;

typedef struct {
    ElmtHdr eh;
    TknU8 callToBeDiv;
    TknU8 spare1;
} SiCallDivTrtmnt;

typedef struct {
    ElmtHdr eh;
    TknU8 termAccInd;
    TknU8 spare1;
} SiBckGVNS;

typedef struct {
    ElmtHdr eh;
    TknU8 nonNotRsn;
} SiCgNumNonNotRsn;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 spare1;
    TknU8 numPlan;
    TknU8 spare2;
    SiTknStr addrSig;
} SiContractorNum;

typedef struct {
    ElmtHdr eh;
    TknU8 infoType;
    TknU8 spare;
    SiTknStr carrierInfo;
} SiCarrierInfoTrans;

typedef struct {
    ElmtHdr eh;
    TknU8 chargeInfoType;
} SiChargeInfoType;

typedef struct {
    ElmtHdr eh;
    TknU8 oddEven;
    TknU8 infoInd;
    SiTknStr info;
} SiMsgAreaInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 serviceCode;
} SiServiceCode;

typedef struct {
    ElmtHdr eh;
    TknU8 mapFormat;
    TknU8 spare;
    SiTknStr map;
} SiCirAssignMap;

typedef struct {
    ElmtHdr eh;
    TknU8 infoType;
    TknU8 infoVal;
} SiOpServInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 hopCount;
    TknU8 spare;
} SiHopCount;

typedef struct {
    ElmtHdr eh;
    TknU8 presRest;
    TknU8 spare;
    TknU8 availability;
    TknU8 type;
    SiTknStr name;
} SiGenName;

typedef struct {
    ElmtHdr eh;
    TknU8 specProcReq;
} SiSpecProcReq;

/* Six digits held as six tokens instead of a string. With two digits to an octet the parameter is
   three octets long, which is why there is no oddEven token as in the number records. */
typedef struct {
    ElmtHdr eh;
    TknU8 addrSig1;
    TknU8 addrSig2;
    TknU8 addrSig3;
    TknU8 addrSig4;
    TknU8 addrSig5;
    TknU8 addrSig6;
} SiJurisInf;

typedef struct {
    ElmtHdr eh;
    TknU8 carrierSelInf;
} SiCarrierSelInf;

typedef struct {
    ElmtHdr eh;
    TknU8 netIdPln;
    TknU8 typNetId;
    TknU8 spare;
    TknU8 CIDigit1;
    TknU8 CIDigit2;
    TknU8 CIDigit3;
    TknU8 CIDigit4;
} SiCarrierId;

typedef struct {
    ElmtHdr eh;
    TknU8 calldPtyFreeInd;
    TknU8 callgPtyAnsInd;
    TknU8 facReqEnqInd;
    TknU8 facReqActInd;
    TknU8 spare;
} SiFacInfInd;

typedef struct {
    ElmtHdr eh;
    TknU8 lineInfo;
} SiOrigLineInf;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddrInd;
    TknU8 oddEven;
    TknU8 reserved;
    TknU8 numPlan;
    TknU8 spare;
    SiTknStr addrSig;
} SiChargeNum;

typedef struct {
    ElmtHdr eh;
    TknU8 notifInd;
} SiNotifInd;

typedef struct {
    ElmtHdr eh;
    TknU8 typeOfAddr;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 reserved;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 spare;
    SiTknStr addrSig;
} SiGenAddr;

typedef struct {
    ElmtHdr eh;
    TknU8 typeOfDigits;
    TknU8 encodeScheme;
    SiTknStr digits;
} SiGenDigits;

/* The fields follow the Q.931 bearer capability, where bit 8 of an octet tells whether its group
   goes on. For 0x80 0x90 0xA3 each octet closes its group: infoTranCap 0 and cdeStand 0, then
   infoTranRate0 16 and tranMode 0, then usrInfLyr1Prot 3 and lyr1Ident 1. The rate, modem and
   layer 2 and 3 tokens then have no octets behind them, so a reader must not assume they carry
   values. */
typedef struct {
    ElmtHdr eh;
    TknU8 infoTranCap;
    TknU8 cdeStand;
    TknU8 infoTranRate0;
    TknU8 tranMode;
    TknU8 establish;
    TknU8 config;
    TknU8 chanStruct;
    TknU8 infoTranRate1;
    TknU8 symmetry;
    TknU8 usrInfLyr1Prot;
    TknU8 lyr1Ident;
    TknU8 usrRate;
    TknU8 negot;
    TknU8 syncAsync;
    TknU8 flcOnRx;
    TknU8 flcOnTx;
    TknU8 niClkOnRx;
    TknU8 niClkOnTx;
    TknU8 interRate;
    TknU8 inOutBandNeg;
    TknU8 asgnrAsgne;
    TknU8 logLnkNegot;
    TknU8 mode;
    TknU8 multiFrm;
    TknU8 hdrNohdr;
    TknU8 parity;
    TknU8 nmbDatBits;
    TknU8 nmbStpBits;
    TknU8 modemType;
    TknU8 duplexMode;
    TknU8 usrInfLyr2Prot;
    TknU8 lyr2Ident;
    TknU8 usrInfLyr3Prot;
    TknU8 lyr3Ident;
} SiUsrServInfo;

/* In the ISUP layout type takes one bit and serv1 to serv3 two bits each, seven in all. One bit of
   the octet is left, yet two tokens can stand for it, spare and netDscrdInd; check which one the
   variant's rows use before setting either. */
typedef struct {
    ElmtHdr eh;
    TknU8 type;
    TknU8 serv1;
    TknU8 serv2;
    TknU8 serv3;
    TknU8 spare;
    TknU8 netDscrdInd;
} SiUsr2UsrInd;

typedef struct {
    ElmtHdr eh;
    TknU8 trMedReq;
} SiTxMedReq;

typedef struct {
    ElmtHdr eh;
    TknU8 netIdPln;
    TknU8 typNetId;
    TknU8 oddEven;
    TknU8 spare;
    SiTknStr netId;
} SiTranNetSel;

typedef struct {
    ElmtHdr eh;
    TknU8 susResInd;
    TknU8 spare;
} SiSusResInd;

/* One letter away from SiRedirgNum but a different layout: five TknU8 before the string here, six
   there, because this one has no presRest. SiRelease contains both, as redirNum and redirgNum, so
   a mix-up is easy to make and shifts every token from the fourth on. */
typedef struct {
    ElmtHdr eh;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 spare;
    TknU8 numPlan;
    TknU8 innInd;
    SiTknStr addrSig;
} SiRedirNum;

/* Two octets, each split into three, one and four bits in token order. For 0x03 0x21 the first
   octet gives redirInd 3, spare1 0 and origRedirReas 0, and the second gives redirCnt 1, spare2 0
   and redirReas 2. */
typedef struct {
    ElmtHdr eh;
    TknU8 redirInd;
    TknU8 spare1;
    TknU8 origRedirReas;
    TknU8 redirCnt;
    TknU8 spare2;
    TknU8 redirReas;
} SiRedirInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 spare1;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 spare2;
    SiTknStr addrSig;
} SiRedirgNum;

/* The ISUP range value is one less than the number of circuits, and status has one bit per
   circuit, rounded up to whole octets. A range of 23 covers 24 circuits and needs 3 status octets;
   a range of 24 covers 25 and needs 4. Group reset and group query messages carry the range
   without any status, so an absent string is normal there. */
typedef struct {
    ElmtHdr eh;
    TknU8 range;
    SiTknStr status;
} SiRangStat;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 spare1;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 spare2;
    SiTknStr addrSig;
} SiOrigCdNum;

typedef struct {
    ElmtHdr eh;
    TknU8 inbndInfoInd;
    TknU8 caFwdMayOcc;
    TknU8 segInd;
    TknU8 netDelay;
    TknU8 usrNetIneractInd;
    TknU8 mlppUsrInd;
    TknU8 spare;
    TknU8 reserved;
} SiOptBckCalInd;

typedef struct {
    ElmtHdr eh;
    TknU8 clsdUGrpCaInd;
    TknU8 segInd;
    TknU8 spare;
    TknU8 clidReqInd;
    TknU8 ccbsCallInd;
    TknU8 callgPtyNumIncomInd;
    TknU8 connAddrReqInd1;
} SiOpFwdCalInd;

/* Two bits, two bits, one bit and three spare bits make up the octet, lowest first. For 0x11,
   satInd is 1, contChkInd 0, echoCntrlDevInd 1 and spare 0. */
typedef struct {
    ElmtHdr eh;
    TknU8 satInd;
    TknU8 contChkInd;
    TknU8 echoCntrlDevInd;
    TknU8 spare;
} SiNatConInd;

typedef struct {
    ElmtHdr eh;
    TknU8 cgPtyAdReqInd;
    TknU8 holdingInd;
    TknU8 spare1;
    TknU8 cgPtyCatReqInd;
    TknU8 chrgInfoReqInd;
    TknU8 malCaIdReqInd;
    TknU8 mlbgInfoInd;
    TknU8 connAddrReqInd;
    TknU8 redirAddrReqInd;
    TknU8 indexReqInd;
    TknU8 spare2;
    TknU8 spare3;
    TknU8 reserved;
} SiInfoReqInd;

typedef struct {
    ElmtHdr eh;
    TknU8 cgPtyAddrRespInd;
    TknU8 holdProvInd;
    TknU8 spare1;
    TknU8 cgPtyCatRespInd;
    TknU8 chrgInfoRespInd;
    TknU8 solInfoInd;
    TknU8 connAddrRspInd;
    TknU8 redirAddrRspInd;
    TknU8 indexRspInd;
    TknU8 spare2;
    TknU8 mlbgInfoInd;
    TknU8 reserved;
} SiInfoInd;

/* Two octets, with tokens listed from the low bits up. For 0x60 0x01 the first octet gives
   isdnUsrPrtInd 1 and isdnUsrPrtPrfInd 1, the second isdnAccInd 1, and the other indicators are 0.
   Because isdnUsrPrtPrfInd is two bits wide, 0x60 sets it to 1 and not to 3. */
typedef struct {
    ElmtHdr eh;
    TknU8 natIntCallInd;
    TknU8 end2EndMethInd;
    TknU8 intInd;
    TknU8 segInd;
    TknU8 end2EndInfoInd;
    TknU8 isdnUsrPrtInd;
    TknU8 isdnUsrPrtPrfInd;
    TknU8 isdnAccInd;
    TknU8 sccpMethInd;
    TknU8 spare;
    TknU8 natReserved;
} SiFwdCallInd;

typedef struct {
    ElmtHdr eh;
    TknU8 facInd;
} SiFacInd;

typedef struct {
    ElmtHdr eh;
    TknU8 evntInd;
    TknU8 evntPresResInd;
} SiEvntInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 contInd;
    TknU8 spare;
} SiContInd;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddr;
    TknU8 oddEven;
    TknU8 scrnInd;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 spare;
    SiTknStr addrSig;
} SiConnectedNum;

typedef struct {
    ElmtHdr eh;
    TknU8 typeInd;
    TknU8 spare;
} SiCirGrpSupMTypInd;

/* This and SiCgPtyNum both have seven TknU8 before the string, so their sizes match while their
   tokens do not. The first token is nmbQual here and natAddrInd there, and SiCgPtyNum ends with an
   extra spare instead, so every token up to the string is shifted by one. */
typedef struct {
    ElmtHdr eh;
    TknU8 nmbQual;
    TknU8 natAddrInd;
    TknU8 oddEven;
    TknU8 scrnInd;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 niInd;
    SiTknStr addrSig;
} SiGenNum;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddrInd;
    TknU8 oddEven;
    TknU8 scrnInd;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 niInd;
    TknU8 spare;
    SiTknStr addrSig;
} SiCgPtyNum;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddrInd;
    TknU8 oddEven;
    TknU8 scrnInd;
    TknU8 presRest;
    TknU8 numPlan;
    TknU8 niInd;
    SiTknStr addrSig;
} SiLocNum;

typedef struct {
    ElmtHdr eh;
    TknU8 cgPtyCat;
} SiCgPtyCat;

typedef struct {
    ElmtHdr eh;
    TknU8 natAddrInd;
    TknU8 oddEven;
    TknU8 spare;
    TknU8 reserved;
    TknU8 numPlan;
    TknU8 innInd;
    SiTknStr addrSig;
} SiCdPtyNum;

/* For the octets 0x82 0x90, bit 8 is set in both: the first gives location 2 and cdeStand 0 and
   ends its group, so there is no recommend octet, and the second gives causeVal 16. Octets after
   that belong to dgnVal. The codec's own MfCauseDgn holds only the value and a string of another
   type, so the two records cannot be cast to each other. */
typedef struct {
    ElmtHdr eh;
    TknU8 location;
    TknU8 spare;
    TknU8 cdeStand;
    TknU8 recommend;
    TknU8 causeVal;
    SiTknStr dgnVal;
} SiCauseDgn;

typedef struct {
    ElmtHdr eh;
    TknU8 modInd;
    TknU8 spare;
} SiCalModInd;

/* Twelve TknU8, exactly as many as SiMsgCompInfo, so the two have the same size but not the same
   order. The fourth token is dcrdMsgInd here and spare there, the fifth passNotPoss here and
   dcrdMsgInd there. Reading one type through the other would compile and silently return the wrong
   indicator. */
typedef struct {
    ElmtHdr eh;
    TknU8 tranXInd;
    TknU8 relCllInd;
    TknU8 sndNotInd;
    TknU8 dcrdMsgInd;
    TknU8 passNotPoss;
    TknU8 bnIntwInd;
    TknU8 tranXInd1;
    TknU8 relCllInd1;
    TknU8 sndNotInd1;
    TknU8 dcrdMsgInd1;
    TknU8 passNotPoss1;
    TknU8 bnIntwInd1;
} SiBiccMsgCompInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 tranXInd;
    TknU8 relCllInd;
    TknU8 sndNotInd;
    TknU8 spare;
    TknU8 dcrdMsgInd;
    TknU8 passNotPoss;
    TknU8 tranXInd1;
    TknU8 relCllInd1;
    TknU8 sndNotInd1;
    TknU8 spare1;
    TknU8 dcrdMsgInd1;
    TknU8 passNotPoss1;
} SiMsgCompInfo;

/* Three groups of nine tokens, each an upgraded parameter with its instructions. SiParmCompInfo
   has groups of seven, without passNotPoss and bnIntwInd, so upgrPar2 is the tenth token here and
   the eighth there; code for one type cannot step through the other. */
typedef struct {
    ElmtHdr eh;
    TknU8 upgrPar1;
    TknU8 tranXInd1;
    TknU8 relCllInd1;
    TknU8 sndNotInd1;
    TknU8 dcrdMsgInd1;
    TknU8 dcrdParInd1;
    TknU8 passNotPoss1;
    TknU8 bnIntwInd1;
    TknU8 spare1;
    TknU8 upgrPar2;
    TknU8 tranXInd2;
    TknU8 relCllInd2;
    TknU8 sndNotInd2;
    TknU8 dcrdMsgInd2;
    TknU8 dcrdParInd2;
    TknU8 passNotPoss2;
    TknU8 bnIntwInd2;
    TknU8 spare2;
    TknU8 upgrPar3;
    TknU8 tranXInd3;
    TknU8 relCllInd3;
    TknU8 sndNotInd3;
    TknU8 dcrdMsgInd3;
    TknU8 dcrdParInd3;
    TknU8 passNotPoss3;
    TknU8 bnIntwInd3;
    TknU8 spare3;
} SiBiccParmCompInfo;

/* Instructions for at most three parameters fit, as the groups are written out and not an array. A
   fourth group would lengthen the record and move every record after it in each message structure
   that contains it, so the database offsets would have to move too. */
typedef struct {
    ElmtHdr eh;
    TknU8 upgrPar1;
    TknU8 tranXInd1;
    TknU8 relCllInd1;
    TknU8 sndNotInd1;
    TknU8 dcrdMsgInd1;
    TknU8 dcrdParInd1;
    TknU8 spare1;
    TknU8 upgrPar2;
    TknU8 tranXInd2;
    TknU8 relCllInd2;
    TknU8 sndNotInd2;
    TknU8 dcrdMsgInd2;
    TknU8 dcrdParInd2;
    TknU8 spare2;
    TknU8 upgrPar3;
    TknU8 tranXInd3;
    TknU8 relCllInd3;
    TknU8 sndNotInd3;
    TknU8 dcrdMsgInd3;
    TknU8 dcrdParInd3;
    TknU8 spare3;
} SiParmCompInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 outEchoRsp;
    TknU8 incEchoRsp;
    TknU8 outEchoReq;
    TknU8 incEchoReq;
} SiEchoCtl;

typedef struct {
    ElmtHdr eh;
    TknU8 delInd;
    TknU8 reserved;
} SiAccDelInfo;

typedef struct {
    ElmtHdr eh;
    TknU8 protProf;
    TknU8 spare;
    SiTknStr compon;
} SiRemotOper;

typedef struct {
    ElmtHdr eh;
    TknU8 rspInd;
    TknU8 hldInd;
    TknU8 spare;
} SiMcidRspInd;

typedef struct {
    ElmtHdr eh;
    TknU8 reqInd;
    TknU8 hldInd;
    TknU8 spare;
} SiMcidReqInd;

typedef struct {
    ElmtHdr eh;
    TknU8 presRest;
    TknU8 spare;
} SiRedirRestr;

typedef struct {
    ElmtHdr eh;
    TknU8 notSuscr;
    TknU8 redirRsn;
    TknU8 spare;
} SiCllDiverInfo;

/* The record holds the fields of all variants, not those of one message. In the ITU layout eleven
   of them already fill both octets: four of two bits, six of one bit and sccpMethInd with two, 16
   in all. segInd and spare have no bits left there, so not every token can be set together. */
typedef struct {
    ElmtHdr eh;
    TknU8 chrgInd;
    TknU8 cadPtyStatInd;
    TknU8 cadPtyCatInd;
    TknU8 end2EndMethInd;
    TknU8 intInd;
    TknU8 segInd;
    TknU8 end2EndInfoInd;
    TknU8 isdnUsrPrtInd;
    TknU8 holdInd;
    TknU8 isdnAccInd;
    TknU8 echoCtrlDevInd;
    TknU8 sccpMethInd;
    TknU8 spare;
} SiBckCalInd;

typedef struct {
    ElmtHdr eh;
    TknU8 oddEven;
    TknU8 spare;
    SiTknStr addrSig;
} SiSubNum;

typedef struct {
    ElmtHdr eh;
    TknU8 auCongLvl;
} SiAutoCongLvl;

typedef struct {
    ElmtHdr eh;
    TknU32 transId;
    SiTknStr SCCPAddr;
} SiTransReq;

typedef struct {
    ElmtHdr eh;
    TknU32 index;
} SiIndex;

typedef struct {
    ElmtHdr eh;
    TknU32 sigPointCode;
} SiSigPointCode;

typedef struct {
    ElmtHdr eh;
    TknU32 locRef;
    TknU32 pntCde;
    TknU8 protClass;
    TknU8 credit;
} SiConnReq;

typedef struct {
    ElmtHdr eh;
    TknU8 precdLvl;
    TknU8 spare1;
    TknU8 lfb;
    TknU8 spare2;
    TknU8 frstDig;
    TknU8 scndDig;
    TknU8 thrdDig;
    TknU8 frthDig;
    TknU32 servDomain;
} SiMlppPrec;

/* Point codes are 14 bits wide in ITU networks and 24 bits in ANSI ones, so a 16-bit token could
   not hold both. The same TknU32 serves pntCde in SiConnReq and sigPointCode in SiSigPointCode;
   the number of octets it takes in a message comes from the database. */
typedef struct {
    ElmtHdr eh;
    TknU32 callId;
    TknU32 pntCde;
} SiCallRef;

typedef struct {
    ElmtHdr eh;
    TknU8 partySel;
    TknU8 linePrivInfInd;
    TknU8 BGIDident;
    TknU8 attendStat;
    TknU8 spare;
    TknU32 busiGrpIdent;
    TknU16 subGrpIdent;
    TknU8 linePriv;
} SiBusinessGrp;

/* The digit tokens go low half of the octet first, so dig2 stands before dig1 and dig4 before
   dig3. An octet 0x12 holds digit 1 as 1 and digit 2 as 2. SiMlppPrec lists its digits in rising
   order instead, so the same loop cannot serve both. */
typedef struct {
    ElmtHdr eh;
    TknU8 dig2;
    TknU8 dig1;
    TknU8 dig4;
    TknU8 dig3;
    TknU16 binCde;
    TknU16 ISDNIdent;
} SiCugIntCode;

/* Also the type of cllHstry in several message structures, since call history has the same single
   16-bit form. A change made for one use changes the other. */
typedef struct {
    ElmtHdr eh;
    TknU16 delayVal;
} SiPropDly;

/* apmUserInfo is a TknStrE where other records use SiTknStr. The codec has separate token kinds
   for strings, MF_TET_STR and MF_TET_STRE, so the row describing this token has to name the kind
   that matches the member's type. */
typedef struct {
    ElmtHdr eh;
    TknU16 appContextInd;
    TknU8 relCallInd;
    TknU8 sendNotifInd;
    TknU8 spare;
    TknU8 apmSegInd;
    TknU8 seqInd;
    TknU8 segLocRef;
    TknStrE apmUserInfo;
} SiAppTransParam;

/* Records of messages that no service primitive carries (no packers). */
typedef struct {
    /* The same first five tokens as SiCugIntCode, but the sixth is an 8-bit rspInd where that
       record has the 16-bit ISDNIdent. Only the common front part can be handled alike. */
    ElmtHdr eh;
    TknU8 dig2;
    TknU8 dig1;
    TknU8 dig4;
    TknU8 dig3;
    TknU16 binCde;
    TknU8 rspInd;
} SiCUGChkRspInd;

typedef struct {
    ElmtHdr eh;
    TknU8 cirValRspInd;
} SiCirValRspInd;

typedef struct {
    ElmtHdr eh;
    TknU8 cirGrpCarInd;
    TknU8 dblSzngInd;
    TknU8 alarmCarInd;
    TknU8 contChkReqInd;
} SiCirGrpCharInd;

typedef struct {
    ElmtHdr eh;
    SiTknStr clliCode;
} SiCLLI;

typedef struct {
    ElmtHdr eh;
    SiTknStr trunkNumClli;
} SiCirIdName;

/* End of optional parameters: kept by every message structure, never on the service interface. */
typedef struct {
    /* In a message the end of the optional part is a single zero octet, with neither length nor
       contents, so this record has one token and no string. */
    ElmtHdr eh;
    TknU8 nullVal;
} SiEndOp;

/* A parameter no database row describes, carried through unchanged. */
typedef struct {
    ElmtHdr eh;
    TknExt tknExt;
} SiElementExt;

/* ---- message structures ---- */

typedef struct {
    /* Members lie in memory order, which says nothing about the order in a message: each
       descriptor row gives a record's offset and says whether it is fixed, variable or optional.
       Inserting or moving a record shifts all those behind it and needs the databases changed with
       it. This one must stay first, at the offset it shares with SiCirReserve. */
    SiNatConInd natConInd;
    SiFwdCallInd fwdCallInd;
    SiCgPtyCat cgPtyCat;
    SiTxMedReq txMedReq;
    SiUsrServInfo usrServInfo;
    SiCdPtyNum cdPtyNum;
    SiTranNetSel tranNetSel;
    SiCallRef callRef;
    SiCgPtyNum cgPtyNum;
    SiOpFwdCalInd opFwdCalInd;
    SiRedirgNum redirgNum;
    SiRedirInfo redirInfo;
    SiCugIntCode cugIntCode;
    SiConnReq connReq;
    SiOrigCdNum origCdNum;
    SiUsr2UsrInfo usr2UsrInfo;
    SiAccTrnspt accTrans;
    SiAppTransParam appTransParam;
    SiChargeNum chargeNum;
    SiOrigLineInf origLineInf;
    SiUsr2UsrInd usr2UsrInd;
    SiPropDly propDly;
    /* The same record type as usrServInfo above, as txMedReqPr is to txMedReq. Only the offset
       distinguishes the two parameters, so swapping them would pass the compiler unnoticed. */
    SiUsrServInfo usrServInfo1;
    SiNetSpecFacil netFac;
    SiSigPointCode orgPteCde;
    SiGenDigits genDigits;
    /* A single record and not an array, so the structure itself has room for one generic number
       even if a message carries more. */
    SiGenNum genNmb;
    SiRemotOper remotOper;
    /* The ISUP and BICC forms have separate records that do not overlap. Decoding writes only
       where the variant's rows point, so code reading the result has to look at the form its
       variant uses; the other keeps whatever the caller put there before. */
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiNotifInd notifInd;
    SiServiceAct serviceAct;
    SiMlppPrec mlppPrec;
    SiTxMedReq txMedReqPr;
    SiBusinessGrp businessGrp;
    SiCarrierId carrierId;
    SiCarrierSelInf carSelInf;
    SiEgress egress;
    SiGenAddr genAddr;
    SiInfoReqInd infoReqInd;
    SiJurisInf jurisInf;
    SiNetTransport netTransport;
    SiSpecProcReq specProcReq;
    SiTransReq transReq;
    SiCirAssignMap cirAssignMap;
    SiGenName genName;
    SiHopCount hopCount;
    SiOpServInfo opServInfo;
    SiServiceCode serviceCode;
    SiLocNum locNum;
    SiMsgAreaInfo msgAreaInfo;
    SiContractorNum contractorNum;
    SiCgNumNonNotRsn cgNumNonNotRsn;
    SiAddUsrId addUsrId;
    SiCarrierInfoTrans carrierInfoTrans;
    SiCCSS cCSS;
    SiNetMngmtCtrls netMngmtCtrls;
    SiCirAssMap cirAssMap;
    SiCallDivTrtmnt callDivTrtmnt;
    SiCdINNum cdINNum;
    SiCallOffTrtmnt callOffTrtmnt;
    SiConfTrtmnt confTrtmnt;
    SiUIDCapInd uIDCapInd;
    SiCollCallReq collCallReq;
    SiFreePhnInd freePhone;
    SiScfID scfId;
    SiCorrelationID corrId;
    SiEndOp endOp;
} SiInitAddress;

typedef struct {
    SiBckCalInd bckCalInd;
    SiOptBckCalInd optBckCalInd;
    SiConnectedNum connNum;
    SiCallRef callRef;
    SiUsr2UsrInd usr2UsrInd;
    SiUsr2UsrInfo usr2UsrInfo;
    SiAccTrnspt accTrans;
    SiAppTransParam appTransParam;
    SiNotifInd notifInd;
    SiPropDly cllHstry;
    SiGenNum genNmb;
    SiTxMedReq txMedUsed;
    SiEchoCtl echoControl;
    SiAccDelInfo accDelInfo;
    SiRedirNum redirNum;
    SiNetSpecFacil netFac;
    SiRemotOper remotOper;
    SiServiceAct serviceAct;
    SiRedirRestr redirRstr;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiBusinessGrp businessGrp;
    SiInfoInd infoInd;
    SiNetTransport netTransport;
    SiConnReq connReq;
    SiMsgAreaInfo msgAreaInfo;
    SiBckGVNS bckGVNS;
    SiEndOp endOp;
} SiAnswer;

/* Much the same parameters as SiAnswer but in another order: connReq comes second here, which
   moves optBckCalInd and all that follows. Of the two, only bckCalInd can be reached at the same
   offset. */
typedef struct {
    SiBckCalInd bckCalInd;
    SiConnReq connReq;
    SiOptBckCalInd optBckCalInd;
    SiCauseDgn causeDgn;
    SiConnectedNum connNum;
    SiCallRef callRef;
    SiUsr2UsrInd usr2UsrInd;
    SiUsr2UsrInfo usr2UsrInfo;
    SiRedirInfo redirInfo;
    SiAccTrnspt accTrans;
    SiAppTransParam appTransParam;
    SiTxMedReq txMedUsed;
    SiEchoCtl echoControl;
    SiAccDelInfo accDelInfo;
    SiRedirNum redirNum;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiCllDiverInfo cllDivr;
    SiNetSpecFacil netFac;
    SiRemotOper remotOper;
    SiServiceAct serviceAct;
    SiRedirRestr redirRstr;
    SiBusinessGrp businessGrp;
    SiInfoInd infoInd;
    SiNetTransport netTransport;
    SiNotifInd notifInd;
    SiMsgAreaInfo msgAreaInfo;
    SiChargeInfo chargeInfo;
    SiChargeInfoType chargeInfoType;
    SiChargeInfoDly chargeInfoDly;
    SiCarrierInfoTrans carrierInfoTrans;
    SiConfTrtmnt confTrtmnt;
    SiUIDActionInd uIDActionInd;
    SiCCNR cCNR;
    SiGenNum genNmb;
    SiPropDly cllHstry;
    SiEndOp endOp;
} SiAddrComplete;

typedef struct {
    SiCalModInd caModInd;
    SiCallRef callRef;
    SiUsr2UsrInfo usr2UsrInfo;
    SiEndOp endOp;
} SiCalModReq;

/* The event record leads here, so bckCalInd is not at offset 0 as it is in SiAnswer and
   SiAddrComplete. Code shared between these backward messages must go through the right union
   member. */
typedef struct {
    SiEvntInfo evntInfo;
    SiCauseDgn causeDgn;
    SiCallRef callRef;
    SiBckCalInd bckCalInd;
    SiOptBckCalInd optBckCalInd;
    SiAccTrnspt accTrans;
    SiAppTransParam appTransParam;
    SiUsr2UsrInd usr2UsrInd;
    SiUsr2UsrInfo usr2UsrInfo;
    SiTxMedReq txMedUsed;
    SiAccDelInfo accDelInfo;
    SiRedirNum redirNum;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiCllDiverInfo cllDivr;
    SiNetSpecFacil netFac;
    SiRemotOper remotOper;
    SiServiceAct serviceAct;
    SiRedirRestr redirRstr;
    SiBusinessGrp businessGrp;
    SiInfoInd infoInd;
    SiNetTransport netTransport;
    SiNotifInd notifInd;
    SiCallXferNum callXferNum;
    SiBckGVNS bckGVNS;
    SiConfTrtmnt confTrtmnt;
    SiUIDActionInd uIDActionInd;
    SiCCNR cCNR;
    SiConnectedNum connNum;
    SiGenNum genNmb;
    SiPropDly cllHstry;
    SiEchoCtl echoControl;
    SiEndOp endOp;
} SiCallProgress;

typedef struct {
    SiCallRef callRef;
    SiEndOp endOp;
} SiFwdTransfer;

typedef struct {
    SiInfoInd infoInd;
    SiCgPtyCat cgPtyCat;
    SiCgPtyNum cgPtyNum;
    SiConnectedNum connNum;
    SiChargeNum chargeNum;
    SiUsr2UsrInfo usr2UsrInfo;
    SiIndex index;
    SiRedirgNum redirgNum;
    SiCallRef callRef;
    SiConnReq connReq;
    SiAccTrnspt accTrans;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiNetSpecFacil netFac;
    SiRedirInfo redirInfo;
    SiOrigLineInf origLineInf;
    SiBusinessGrp businessGrp;
    SiCUGChkRspInd cugChkRsp;
    SiEndOp endOp;
} SiInformation;

typedef struct {
    SiInfoReqInd infoReqInd;
    SiConnReq connReq;
    SiCallRef callRef;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiNetSpecFacil netFac;
    SiNetTransport netTransport;
    SiEndOp endOp;
} SiInformReq;

typedef struct {
    SiSubNum subNum;
    SiEndOp endOp;
} SiSubsqntAddr;

typedef struct {
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiTxMedReq txMedUsed;
    SiEchoCtl echoControl;
    SiEndOp endOp;
} SiNetResMgt;

typedef struct {
    SiMcidReqInd mcidReq;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiEndOp endOp;
} SiIdentReq;

typedef struct {
    SiMcidRspInd mcidRsp;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiCgPtyNum cgPtyNum;
    SiAccTrnspt accTrans;
    SiGenNum genNmb;
    SiEndOp endOp;
} SiIdentRsp;

typedef struct {
    SiChargeInfoType chargeInfoType;
    SiChargeInfo chargeInfo;
    SiEndOp endOp;
} SiCharge;

typedef struct {
    SiAccTrnspt accTrans;
    SiUsr2UsrInfo usr2UsrInfo;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiGenDigits genDigits;
    SiNotifInd notifInd;
    SiGenNum genNmb;
    SiEndOp endOp;
} SiSegmentation;

typedef struct {
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiRemotOper remotOper;
    SiServiceAct serviceAct;
    SiCallXferNum callXferNum;
    SiAccTrnspt accTrans;
    SiNotifInd notifInd;
    SiEndOp endOp;
} SiFacility;

typedef struct {
    SiFacInd facInd;
    SiCdPtyNum cdPtyNum;
    SiCgPtyNum cgPtyNum;
    SiUsr2UsrInd usr2UsrInd;
    SiCallRef callRef;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiConnReq connReq;
    SiEndOp endOp;
} SiFacilReq;

typedef struct {
    SiFacInd facInd;
    SiCauseDgn causeDgn;
    SiCdPtyNum cdPtyNum;
    SiCgPtyNum cgPtyNum;
    SiUsr2UsrInd usr2UsrInd;
    SiCallRef callRef;
    SiEndOp endOp;
} SiFacilRejct;

typedef struct {
    SiFacInd facInd;
    SiFacInfInd facInfInd;
    SiCdPtyNum cdPtyNum;
    SiCgPtyNum cgPtyNum;
    SiCallRef callRef;
    SiEndOp endOp;
} SiFacilInf;

typedef struct {
    SiFacInd facInd;
    SiCdPtyNum cdPtyNum;
    SiCgPtyNum cgPtyNum;
    SiCallRef callRef;
    SiEndOp endOp;
} SiFacilDeact;

typedef struct {
    SiContInd contInd;
    SiEndOp endOp;
} SiContinuity;

/* Must remain the first record: SiRelComplete, SiConfusion and SiErrorInd start with it too, which
   lets a cause be read in the same place for all four. */
typedef struct {
    SiCauseDgn causeDgn;
    SiRedirInfo redirInfo;
    SiRedirNum redirNum;
    SiRedirgNum redirgNum;
    SiCallRef callRef;
    SiCugIntCode cugIntCode;
    SiSigPointCode sigPointCode;
    SiAccTrnspt accTrans;
    SiUsr2UsrInfo usr2UsrInfo;
    SiAutoCongLvl auCongLvl;
    SiAccDelInfo accDelInfo;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiNetSpecFacil netFac;
    SiRedirRestr redirRstr;
    SiUsr2UsrInd usr2UsrInd;
    SiChargeNum chargeNum;
    SiGenAddr genAddr;
    SiServiceAct serviceAct;
    SiCdPtyNum cdPtyNum;
    SiEndOp endOp;
} SiRelease;

typedef struct {
    SiCauseDgn causeDgn;
    SiEndOp endOp;
} SiRelComplete;

typedef struct {
    SiCauseDgn causeDgn;
    SiEndOp endOp;
} SiConfusion;

/* The cause record alone, with no endOp behind it, unlike SiRelComplete and SiConfusion. Code that
   handles those three alike may touch causeDgn and nothing after it. */
typedef struct {
    SiCauseDgn causeDgn;
} SiErrorInd;

typedef struct {
    SiAppTransParam appTransParam;
    SiOptBckCalInd optBckCalInd;
    SiOpFwdCalInd opFwdCalInd;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiEndOp endOp;
} SiPreRelease;

typedef struct {
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiCallXferRef callXferRef;
    SiLoopPrevInd loopPrevInd;
    SiEndOp endOp;
} SiLoopPrev;

typedef struct {
    SiAppTransParam appTransParam;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiEndOp endOp;
} SiAppTrans;

/* The type indicator comes first, so rangStat is not at offset 0 here, while it is in SiCirGrpRes,
   SiCirGrpQry and SiCirGrpQryRes. Four union members use this layout: block, unblock and their
   acknowledgements. */
typedef struct {
    SiCirGrpSupMTypInd cgsmti;
    SiRangStat rangStat;
    SiEndOp endOp;
} SiCirGrpBlk;

typedef struct {
    SiRangStat rangStat;
    SiCirAssignMap cirAssignMap;
    SiEndOp endOp;
} SiCirGrpRes;

typedef struct {
    SiRangStat rangStat;
    SiEndOp endOp;
} SiCirGrpQry;

typedef struct {
    SiRangStat rangStat;
    SiCirStateInd cirSteInd;
    SiEndOp endOp;
} SiCirGrpQryRes;

typedef struct {
    SiPassAlng passAlng;
    SiEndOp endOp;
} SiPassAlong;

typedef struct {
    SiUsr2UsrInfo usr2UsrInfo;
    SiAccTrnspt accTrans;
    SiCallRef callRef;
    SiEndOp endOp;
} SiUsr2Usr;

typedef struct {
    SiSusResInd suspResInd;
    SiCallRef callRef;
    SiEndOp endOp;
} SiSuspend;

typedef struct {
    SiOutgTrkGrpNum grpNum;
    SiEndOp endOp;
} SiExit;

typedef struct {
    SiNatConInd natConInd;
    SiEndOp endOp;
} SiCirReserve;

typedef struct {
    SiCirValRspInd cirValRspInd;
    SiCirGrpCharInd cirGrpCharInd;
    SiCirIdName cirIdName;
    SiCLLI clli;
    SiEndOp endOp;
} SiCirValRsp;

typedef struct {
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiEndOp endOp;
} SiUsrPrtTst;

/* A message without parameters still has its end record, so the structure is not empty and endOp
   lies at offset 0. */
typedef struct {
    SiEndOp endOp;
} SiNoParams;

/* A raw ISUP message without its circuit identification code (raw request and indication). */
#define SI_RAWPDU_LEN 272
/* There is no ElmtHdr and there are no tokens, so this is not a record the database can describe.
   length has to stay within SI_RAWPDU_LEN, the size of data. */
typedef struct {
    U16 length;
    U8 data[SI_RAWPDU_LEN];
} SiRawPdu;

/* The message header: the message type octet. */
typedef struct {
    ElmtHdr eh;
    /* The header is handled in a step of its own: mfDecPduHdr fills this structure, then the
       caller points dstPdu at a SiAllPdus and calls mfDecPdu. Encoding does the same with srcPdu.
       The type octet also indexes the message table of 256 rows, whose row 0 describes this
       header, so type 0 cannot have a message row. */
    TknU8 msgType;
} SiPduHdr;

#define SI_NMB_EXTELMT 8

/* Every message structure, followed by the parameters that no database row describes. The union
 * lies at offset 0, so a message structure's address is the SiAllPdus's own. */
typedef struct {
    /* Only the member that fits the message type is meaningful, and the type is kept outside, in
       SiPduHdr, so the two must travel together. Clear the whole SiAllPdus before decoding, as the
       fuzz entry does with memset, or records the message lacks keep what an earlier message left. */
    union {
        SiInitAddress initAddress;
        SiCirReserve cirReserve;
        SiRelease release;
        SiRelComplete relComplete;
        SiConfusion confusion;
        SiErrorInd errorInd;
        SiAnswer answer;
        /* The connect message shares the answer's type, so a record added for one of them is
           present in both and has the same offset in both. */
        SiAnswer connect;
        SiAddrComplete addrComplete;
        SiCalModReq calModReq;
        SiCalModReq calModComp;
        SiCalModReq calModRej;
        SiCallProgress callProgress;
        SiFwdTransfer fwdTransfer;
        SiInformation information;
        SiInformReq informReq;
        SiSubsqntAddr subsqntAddr;
        SiNetResMgt netResMgt;
        SiIdentReq identReq;
        SiIdentRsp identRsp;
        SiCharge charge;
        SiSegmentation segmentation;
        SiFacility facility;
        SiFacilReq facilReq;
        SiFacilReq facilAccpt;
        SiFacilRejct facilRejct;
        SiFacilInf facilInf;
        SiFacilDeact facilDeact;
        SiContinuity continuity;
        SiPreRelease preRelease;
        SiLoopPrev loopPrev;
        SiAppTrans appTrans;
        SiCirGrpBlk cirGrpBlk;
        SiCirGrpRes cirGrpRes;
        SiCirGrpQry cirGrpQry;
        SiCirGrpQryRes cirGrpQryRes;
        SiPassAlong passAlong;
        SiUsr2Usr usr2Usr;
        SiSuspend resume;
        SiSuspend suspend;
        SiExit exit;
        SiCirValRsp cirValRsp;
        SiUsrPrtTst usrPrtTst;
        SiNoParams noParams;
        /* the messages without parameters and those sharing a layout, each by its own name */
        SiNoParams contChkReq;     /* CCR */
        /* These aliases all have the type SiNoParams and the same address; the name used documents
           the message but selects nothing. */
        SiNoParams reset;          /* RSC */
        SiNoParams blocking;       /* BLO */
        SiNoParams unblocking;     /* UBL */
        SiNoParams blockAck;       /* BLA */
        SiNoParams unblockAck;     /* UBA */
        SiNoParams loopbackAck;    /* LPA */
        SiNoParams unequipped;     /* UCIC */
        SiNoParams overload;       /* OLM */
        SiNoParams cirResAck;      /* CRA */
        SiNoParams cirValTst;      /* CVT */
        SiCirGrpRes cirGrpResAck;  /* GRA */
        SiCirGrpBlk cirGrpUnblk;   /* CGU */
        SiCirGrpBlk cirGrpBlkAck;  /* CGBA */
        SiCirGrpBlk cirGrpUnblkAck; /* CGUA */
        SiUsrPrtTst usrPrtAvl;     /* UPA */
        SiCharge chargeJ;          /* the Japanese charge message */
        SiRawPdu rawPdu;
    } m;
    /* Outside the union, so these stay available next to whichever message is held. They start
       behind the largest union member, so lengthening that structure moves them. Valid indexes are
       0 to 7, and the eight elements take 8 times 264, or 2112 octets. */
    SiElementExt extElmt[SI_NMB_EXTELMT];
} SiAllPdus;

#ifdef __cplusplus
}

/* The checks are compiled only in C++; a C source that includes the header gets the layouts
   without them. A header change therefore has to be built through at least one C++ source. */
static_assert(offsetof(SiPduHdr, msgType) == 4, "header row's msgType token");
/* Stands in for the whole family of number records: a change in the size of ElmtHdr, TknU8 or
   SiTknStr, or in their padding, would normally show up here before it shifted offsets in the
   databases. */
static_assert(sizeof(SiCdPtyNum) == 168, "called party number");
static_assert(offsetof(SiAllPdus, m) == 0, "message structures at offset 0");
/* Both structures begin with the same record type, so natConInd may be read through either union
   member, whichever was filled. The records after it differ, fwdCallInd in one and endOp in the
   other, and must not be read that way. */
static_assert(offsetof(SiInitAddress, natConInd) == 0 && offsetof(SiCirReserve, natConInd) == 0,
              "first record shared by IAM and CRM");
static_assert(offsetof(SiRelease, causeDgn) == 0 && offsetof(SiErrorInd, causeDgn) == 0,
              "first record shared by REL, RLC, CFN and the error indication");
static_assert(sizeof(SiElementExt) == 264, "extension element");
#endif

#endif /* ISUP_SI_PDUS_H */
