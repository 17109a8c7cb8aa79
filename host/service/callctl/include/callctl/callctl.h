// callctl: ISUP call control for host applications. Requests are packed into a command buffer
// (the board's message buffer image) and handed to the ISUP service of the host messaging
// framework (vxa, service 0x24); indications come back the same way and are decoded into an
// event header and an event record.
//
// The records are flat lists of the board ISUP's own parameter structures (isup/si_pdus.h),
// under the member names of the board's message structures, each list followed by eight
// extension elements (the raw record excepted). Every export keeps nothing between calls.
#pragma once

#include <stdint.h>

#include "isup/si_pdus.h"

// ---- results
#define ISUP_OK 0u
// Also given for a raw length above ISUP_RAW_LEN, in either direction, and for a connection status
// type that is in range but has no body.
#define ISUP_REFUSED 1u           // a request the library refuses (both of a pair, a bad type...)
#define ISUP_NO_MSG 0x240001u     // nothing was queued (or a congestion indication was answered)
// The event type of a status or facility request has no body, or that of a connection status
// request is above 18. Nothing was sent.
#define ISUP_BAD_EVNTTYPE 0x240003u
// Stands for every failure of the framework's retrieve command except ISUP_NO_MSG, so the
// framework's own code does not reach the caller.
#define ISUP_RETRIEVE_FAILED 0x240004u
// The decoder has no case for the event. The header fields were already decoded by then and can be
// used to log it.
#define ISUP_BAD_EVENT 0x240006u
#define ISUP_PACK_BOUND 0x240010u // a request beyond the 512 octets it may take
#define ISUP_DECODE 0x240011u     // an indication ended inside a field, or a length beyond its token

// ---- the command buffer
#define ISUP_CMDBUF_DATA 1600
// Packing moves towards data[0], so the start position is also the size limit: a request of 291
// octets fills data[221] to data[511].
#define ISUP_CMDBUF_START 512 // where packing starts (a request takes at most this much)

// The image handed to and received from the framework, 1612 octets in all. Its layout is shared
// with the other side, so members must not be moved or resized.
typedef struct {
    uint8_t reserved[8]; // the host packet header; in an indication byte 1 is the board's number
    // The two indices bound the used part of data. In a received buffer they come from outside the
    // library, so the unpacking must hold them to the array.
    int16_t start;       // host byte order
    int16_t end;
    uint8_t data[ISUP_CMDBUF_DATA];
} IsupCmdBuffer;

// ---- event records

typedef struct {
    // This record serves both the IAM body (connect request and indication) and the answer body
    // (connect response and confirm). The body chosen for the event decides which members travel,
    // so a member filled in for the wrong message is not an error the library reports.
    SiNatConInd natConInd;
    SiFwdCallInd fwdCallInd;
    SiCgPtyCat cgPtyCat;
    // ISUPSpiInitIAM fills this in for the ITU and ETSI variants and ISUP_VAR_JNTT; for the ANSI
    // variants it stays absent and usrServInfo is set instead.
    SiTxMedReq txMedReq;
    // Same type as txMedReq but a separate element; no initialiser sets it, so a caller that wants
    // it must mark it present.
    SiTxMedReq txMedReqPr;
    // Marked present by ISUPSpiInitIAM even when the called count is 0.
    SiCdPtyNum cdPtyNum;
    SiTranNetSel tranNetSel;
    SiCallRef callRef;
    // Absent after ISUPSpiInitIAM unless calling digits were given.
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
    // Set by ISUPSpiInitIAM for the ANSI variants and ISUP_VAR_JNTT.
    SiUsrServInfo usrServInfo;
    SiUsr2UsrInd usr2UsrInd;
    SiPropDly propDly;
    // A second element of the same type as usrServInfo; the initialisers leave it absent.
    SiUsrServInfo usrServInfo1;
    SiNetSpecFacil netFac;
    SiSigPointCode orgPteCde;
    SiGenDigits genDigits;
    SiGenNum genNmb;
    SiRemotOper remotOper;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiNotifInd notifInd;
    SiInfoInd infoInd;
    SiServiceAct serviceAct;
    SiMlppPrec mlppPrec;
    SiTxMedReq txMedUsed;
    // Set by ISUPSpiInitCON but not by ISUPSpiInitANM, which leaves the whole record empty.
    SiBckCalInd bckCalInd;
    SiOptBckCalInd optBckCalInd;
    SiConnectedNum connNum;
    SiAccDelInfo accDelInfo;
    SiPropDly cllHstry;
    SiRedirNum redirNum;
    SiRedirRestr redirRstr;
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
    SiEchoCtl echoControl;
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
    SiBckGVNS bckGVNS;
    SiFreePhnInd freePhone;
    SiScfID scfId;
    SiCorrelationID corrId;
    // Carried behind the body: packed before it and unpacked after it, on their own calls rather
    // than through the body description.
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupConnectRec;

typedef struct {
    // Connection status messages share this record, and the event type says which body applies.
    // Six initialisers fill it (ACM, CPG, FOT, INF, INR, SAM), each clearing it first, so one
    // record cannot gather the defaults of two messages. ISUPSpiInitSAM sets this member.
    SiSubNum subNum;
    // Filled in by ISUPSpiInitACM with the same defaults that CON uses.
    SiBckCalInd bckCalInd;
    SiChargeNum chargeNum;
    SiOptBckCalInd optBckCalInd;
    SiCauseDgn causeDgn;
    SiConnectedNum connNum;
    SiUsr2UsrInd usr2UsrInd;
    SiUsr2UsrInfo usr2UsrInfo;
    SiRedirInfo redirInfo;
    SiAccTrnspt accTrans;
    SiAppTransParam appTransParam;
    SiCalModInd calModInd;
    // ISUPSpiInitCPG sets evntInd to 2 here; a caller reporting another event must overwrite it
    // after the initialiser has run.
    SiEvntInfo evntInfo;
    SiRedirNum redirNum;
    // The INF defaults go here and depend on the variant: ISUP_VAR_ANSI88 marks different
    // indicators present than the others do.
    SiInfoInd infoInd;
    // The INR defaults go here. All requested items start at 0 except holdingInd, which starts at
    // 1.
    SiInfoReqInd infoReqInd;
    SiRedirgNum redirgNum;
    SiCgPtyCat cgPtyCat;
    SiCgPtyNum cgPtyNum;
    SiIndex index;
    SiConnReq connReq;
    SiCallRef callRef;
    SiNotifInd notifInd;
    SiTxMedReq txMedUsed;
    SiEchoCtl echoControl;
    SiAccDelInfo accDelInfo;
    SiGenNum genNmb;
    SiGenDigits genDigits;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiCllDiverInfo cllDivr;
    SiNetSpecFacil netFac;
    SiRemotOper remotOper;
    SiServiceAct serviceAct;
    SiRedirRestr redirRstr;
    SiMcidReqInd mcidReq;
    SiMcidRspInd mcidRsp;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiOrigLineInf origLineInf;
    SiBusinessGrp businessGrp;
    SiNetTransport netTransport;
    SiMsgAreaInfo msgAreaInfo;
    SiChargeInfo chargeInfo;
    SiChargeInfoType chargeInfoType;
    SiChargeInfoDly chargeInfoDly;
    SiCarrierInfoTrans carrierInfoTrans;
    SiOutgTrkGrpNum outgTrkGrpNum;
    SiConfTrtmnt confTrtmnt;
    SiUIDActionInd uIDActionInd;
    SiCallXferNum callXferNum;
    SiBckGVNS bckGVNS;
    SiCCNR cCNR;
    // Must stay an array of SI_NMB_EXTELMT elements, since the extension calls receive just a
    // pointer to the first one.
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupCnStRec;

typedef struct {
    // Set by ISUPSpiInitREL from its cause argument. The same record type serves the release
    // response, which is packed with a different body.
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
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupReleaseRec;

typedef struct {
    SiCallRef callRef;
    // Its presence decides what ISUPSpiDataReq sends: if set, the request goes out as type 0 with
    // the pass-along body, otherwise as type 1 with the other one.
    SiPassAlng passAlng;
    SiUsr2UsrInfo usr2UsrInfo;
    SiAccTrnspt accTrans;
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupDataRec;

typedef struct {
    // Suspend and resume share this record and one body, so the event code alone tells them apart.
    // The initialiser sets the indicator to 0 for both.
    SiSusResInd susResInd;
    SiCallRef callRef;
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupSuspResRec;

typedef struct {
    // Filled in by the FAR, FAA and FRJ initialisers for the ANSI and ITU families, by FAD for
    // ISUP_VAR_ANSI88 alone, and left absent by FAI and FAC.
    SiFacInd facInd;
    SiFacInfInd facInfInd;
    SiCdPtyNum cdPtyNum;
    SiCgPtyNum cgPtyNum;
    SiCallRef callRef;
    SiConnReq connReq;
    SiUsr2UsrInd usr2UsrInd;
    // Set by ISUPSpiInitFRJ, and just for the variants that also get facInd.
    SiCauseDgn causeDgn;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    SiRemotOper remotOper;
    SiServiceAct serviceAct;
    SiCallXferNum callXferNum;
    SiAccTrnspt accTrans;
    SiNotifInd notifInd;
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupFacilityRec;

typedef struct {
    SiRangStat rangStat;
    SiCirGrpSupMTypInd cirGrpSupMTypInd;
    SiCirStateInd cirStateInd;
    // Set by ISUPSpiInitCOT to the value its caller passes.
    SiContInd contInd;
    SiCauseDgn causeDgn;
    SiParmCompInfo parmCom;
    SiBiccParmCompInfo biccParmCom;
    // Set by ISUPSpiInitCRM, with the same three zero indicators that ISUPSpiInitIAM puts in a
    // connect record.
    SiNatConInd natConInd;
    SiCirAssignMap cirAssignMap;
    SiMsgCompInfo msgCom;
    SiBiccMsgCompInfo biccMsgCom;
    SiAppTransParam appTransParam;
    SiOptBckCalInd optBckCalInd;
    SiOpFwdCalInd opFwdCalInd;
    SiCallXferRef callXferRef;
    SiLoopPrevInd loopPrevInd;
    SiElementExt extElmt[SI_NMB_EXTELMT];
} IsupStatusRec;

#define ISUP_RAW_LEN 272
typedef struct {
    // The number of octets used in data, at most ISUP_RAW_LEN. A request above that is refused
    // before packing, and an indication above it is refused before any octet is stored.
    uint16_t length;
    uint16_t spare; // not touched by the library
    // Kept in message order, with data[0] first on the way out and on the way in.
    uint8_t data[ISUP_RAW_LEN];
} IsupRawRec;

// The caller's event area of a retrieve.
typedef union {
    // The header's event says which member holds the result: con for CONIND and CONCFM, cnSt for
    // CNSTIND, rel for RELIND and RELCFM, dat for DATIND, susRes for SUSPIND and RESMIND, fac for
    // FACIND, sta for STAIND and raw for RAWIND. ISUP_EV_BNDCFM fills none of them.
    IsupConnectRec con;
    IsupCnStRec cnSt;
    IsupReleaseRec rel;
    IsupDataRec dat;
    IsupSuspResRec susRes;
    IsupFacilityRec fac;
    IsupStatusRec sta;
    IsupRawRec raw;
} IsupEvntUnion;

// The retrieve clears this before decoding, while isupDecodeInd on its own does not, so a direct
// caller should clear it first. If the data ends early, the fields read up to that point are set
// and the later ones are not.
typedef struct {
    // Taken from the event argument, not from the leading octet of the data, which is read but not
    // compared.
    uint8_t event;
    // Selects the body as well, so it is stored before the record is decoded.
    uint8_t evntType; // connection status, facility and status indications; else 0
    int16_t suId;
    uint32_t suInstId;
    uint32_t spInstId;
    uint32_t circuit;
    uint8_t globalFlag; // status indications
    uint8_t board;      // the board that sent the indication
} IsupEvntHdr;

// Request and indication events.
enum {
    // The REQ and RSP codes lead the packed requests; the CFM and IND codes are the cases of
    // isupDecodeInd. The numbers are shared with the receiver and must not change. ISUP_EV_CONGIND
    // is answered inside the retrieve and reported as ISUP_NO_MSG, so applications do not see it
    // as a message.
    ISUP_EV_BNDCFM = 8, ISUP_EV_CONREQ = 12, ISUP_EV_CONCFM = 13, ISUP_EV_CONIND = 14,
    ISUP_EV_CONRSP = 15, ISUP_EV_DATREQ = 20, ISUP_EV_DATIND = 22, ISUP_EV_RAWREQ = 44,
    ISUP_EV_RAWIND = 45, ISUP_EV_RESMREQ = 52, ISUP_EV_RESMIND = 54, ISUP_EV_SUSPREQ = 56,
    ISUP_EV_SUSPIND = 58, ISUP_EV_CNSTREQ = 88, ISUP_EV_CNSTIND = 90, ISUP_EV_RELREQ = 92,
    ISUP_EV_RELCFM = 93, ISUP_EV_RELIND = 94, ISUP_EV_RELRSP = 95, ISUP_EV_FACREQ = 104,
    ISUP_EV_FACIND = 106, ISUP_EV_STAREQ = 120, ISUP_EV_STAIND = 122, ISUP_EV_CONGIND = 144,
};

// Protocol variants of the initialisers.
enum {
    // Values run on from 0, so ISUP_VAR_ANSI88 is 2 and ISUP_VAR_ANSIBICC is 13. The families are
    // interleaved, so a range test cannot separate them, and inserting a name in the middle would
    // renumber those after it.
    ISUP_VAR_TEST = 0, ISUP_VAR_ITUWHITE, ISUP_VAR_ANSI88, ISUP_VAR_ANSI92, ISUP_VAR_ITUBLUE,
    ISUP_VAR_ANSI95, ISUP_VAR_ITUQ767, ISUP_VAR_JNTT, ISUP_VAR_ITU97, ISUP_VAR_ETSIV2,
    ISUP_VAR_ETSIV3, ISUP_VAR_JTTC, ISUP_VAR_ITUBICC, ISUP_VAR_ANSIBICC,
};

#define ISUP_CLASSIC_CALLER 8192 // the caller word of the classic exports

// The debug flag: when set, the send and retrieve paths dump the command buffer. Clear at load;
// set when the environment variable QZ_CALLCTL_DEBUG is non-empty and not "0".
extern uint16_t isupDebugFlag;

#ifdef __cplusplus
extern "C" {
#endif

// ---- requests
uint32_t ISUPSpiConnectReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                           uint8_t cirSelFlg, uint32_t circuit, const IsupConnectRec *rec,
                           uint16_t caller);
// Packs the answer body, so start from a record prepared by the ANM or CON initialiser.
uint32_t ISUPSpiConnectResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                            uint32_t circuit, const IsupConnectRec *rec, uint16_t caller);
// evntType must match the message the record was prepared for; the library checks that the type
// has a body, not that the record suits it.
uint32_t ISUPSpiConnectStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                                 uint32_t circuit, const IsupCnStRec *rec, uint8_t evntType,
                                 uint16_t caller);
uint32_t ISUPSpiReleaseReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                           uint32_t circuit, const IsupReleaseRec *rec, uint16_t caller);
uint32_t ISUPSpiReleaseResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                            uint32_t circuit, const IsupReleaseRec *rec, uint16_t caller);
// Takes no type: the choice follows from whether passAlng is present in the record.
uint32_t ISUPSpiDataReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint32_t circuit, const IsupDataRec *rec, uint16_t caller);
uint32_t ISUPSpiSuspendReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                           uint32_t circuit, const IsupSuspResRec *rec, uint16_t caller);
uint32_t ISUPSpiResumeReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                          uint32_t circuit, const IsupSuspResRec *rec, uint16_t caller);
// Here circuit and evntType come before the record, while the connection status and facility
// requests take evntType after it.
uint32_t ISUPSpiStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                          uint8_t globalFlg, uint32_t circuit, uint8_t evntType,
                          const IsupStatusRec *rec, uint16_t caller);
uint32_t ISUPSpiFacilityReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                            uint32_t circuit, const IsupFacilityRec *rec, uint8_t evntType,
                            uint16_t caller);
// newState is sent as one octet behind the raw data.
uint32_t ISUPSpiRawReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                       uint8_t cirSelFlg, uint32_t circuit, const IsupRawRec *rec,
                       uint8_t newState, uint16_t caller);

// ---- indications
uint32_t ISUPSpiRetrieveMessage(uint32_t ctx, IsupEvntUnion *evnt, IsupEvntHdr *hdr,
                                uint32_t reserved, uint16_t caller);
// The decoder alone: a received buffer (event code and length as the framework gave them) into
// the header and record; ISUP_NO_MSG for a congestion indication, whose level goes to *congLevel.
uint32_t isupDecodeInd(const IsupCmdBuffer *buf, uint8_t event, IsupEvntUnion *evnt,
                       IsupEvntHdr *hdr, int *congLevel);
// record36 must have room for 36 octets; arg goes to the framework unchanged.
uint32_t ISUPSpiGetApiStats(uint32_t ctx, void *record36, uint8_t arg, uint16_t caller);

// ---- initialisers (each returns 0)
uint32_t ISUPSpiInitACM(uint16_t variant, IsupCnStRec *rec, uint16_t caller);
// Sets no element at all: the result is an empty record in which every token is absent.
uint32_t ISUPSpiInitANM(uint16_t variant, IsupConnectRec *rec, uint16_t caller);
uint32_t ISUPSpiInitCON(uint16_t variant, IsupConnectRec *rec, uint16_t caller);
uint32_t ISUPSpiInitCOT(uint16_t variant, IsupStatusRec *rec, uint8_t contInd, uint16_t caller);
uint32_t ISUPSpiInitCPG(uint16_t variant, IsupCnStRec *rec, uint16_t caller);
uint32_t ISUPSpiInitCRM(uint16_t variant, IsupStatusRec *rec, uint16_t caller);
uint32_t ISUPSpiInitFAA(uint16_t variant, IsupFacilityRec *rec, uint16_t caller);
uint32_t ISUPSpiInitFAR(uint16_t variant, IsupFacilityRec *rec, uint16_t caller);
// Sets the facility indicator for ISUP_VAR_ANSI88 alone; for other variants the record is left
// empty.
uint32_t ISUPSpiInitFAD(uint16_t variant, IsupFacilityRec *rec, uint16_t caller);
uint32_t ISUPSpiInitFAC(uint16_t variant, IsupFacilityRec *rec, uint16_t caller);
uint32_t ISUPSpiInitFAI(uint16_t variant, IsupFacilityRec *rec, uint16_t caller);
// The cause takes effect for the ANSI and ITU families; elsewhere the record stays empty and the
// result is still 0.
uint32_t ISUPSpiInitFRJ(uint16_t variant, IsupFacilityRec *rec, uint8_t cause, uint16_t caller);
uint32_t ISUPSpiInitFOT(uint16_t variant, IsupCnStRec *rec, uint16_t caller);
// Both numbers are packed BCD as made by ISUPSpiASCIItoBCD, but the counts are in digits, not
// octets: 7 digits occupy 4 octets. Pass that function's result as the count.
uint32_t ISUPSpiInitIAM(uint16_t variant, IsupConnectRec *rec, const uint8_t *called,
                        uint8_t calledCount, const uint8_t *calling, uint8_t callingCount,
                        uint16_t caller);
uint32_t ISUPSpiInitINF(uint16_t variant, IsupCnStRec *rec, uint16_t caller);
uint32_t ISUPSpiInitINR(uint16_t variant, IsupCnStRec *rec, uint16_t caller);
uint32_t ISUPSpiInitREL(uint16_t variant, IsupReleaseRec *rec, uint8_t cause, uint16_t caller);
// count is again in digits; its lowest bit becomes the odd/even indicator.
uint32_t ISUPSpiInitSAM(uint16_t variant, IsupCnStRec *rec, const uint8_t *digits,
                        uint8_t count, uint16_t caller);
uint32_t ISUPSpiInitSUS(uint16_t variant, IsupSuspResRec *rec, uint16_t caller);
uint32_t ISUPSpiInitRES(uint16_t variant, IsupSuspResRec *rec, uint16_t caller);

// ---- digits
uint8_t ISUPSpiASCIItoBCD(const char *digits, uint8_t *out, uint8_t outLen, uint16_t caller);
// out needs room for count digits and a terminator, or the result is 0.
uint8_t ISUPSpiBCDtoASCII(const uint8_t *bcd, uint8_t count, char *out, uint8_t outLen,
                          uint16_t caller);

// ---- classic exports: no caller word; a failure is reported through dispApiError
uint32_t ISUPConnectReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint8_t cirSelFlg, uint32_t circuit, const IsupConnectRec *rec);
uint32_t ISUPConnectResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                         uint32_t circuit, const IsupConnectRec *rec);
// As in the export with the caller word, evntType comes last here, unlike in ISUPStatusReq, where
// it precedes the record.
uint32_t ISUPConnectStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                              uint32_t circuit, const IsupCnStRec *rec, uint8_t evntType);
uint32_t ISUPReleaseReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint32_t circuit, const IsupReleaseRec *rec);
uint32_t ISUPReleaseResp(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                         uint32_t circuit, const IsupReleaseRec *rec);
uint32_t ISUPDataReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                     uint32_t circuit, const IsupDataRec *rec);
uint32_t ISUPSuspendReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                        uint32_t circuit, const IsupSuspResRec *rec);
uint32_t ISUPResumeReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                       uint32_t circuit, const IsupSuspResRec *rec);
uint32_t ISUPStatusReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                       uint8_t globalFlg, uint32_t circuit, uint8_t evntType,
                       const IsupStatusRec *rec);
uint32_t ISUPFacilityReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                         uint32_t circuit, const IsupFacilityRec *rec, uint8_t evntType);
uint32_t ISUPRawReq(uint32_t ctx, int16_t spId, uint32_t suInstId, uint32_t spInstId,
                    uint8_t cirSelFlg, uint32_t circuit, const IsupRawRec *rec, uint8_t newState);
// evnt should point to a whole IsupEvntUnion, since the kind of event is not known until the call
// returns.
uint32_t ISUPRetrieveMessage(uint32_t ctx, IsupEvntUnion *evnt, IsupEvntHdr *hdr,
                             uint32_t reserved);
uint32_t ISUPGetApiStats(uint32_t ctx, void *record36, uint8_t arg);
uint32_t ISUPInitACM(uint16_t variant, IsupCnStRec *rec);
uint32_t ISUPInitANM(uint16_t variant, IsupConnectRec *rec);
uint32_t ISUPInitCON(uint16_t variant, IsupConnectRec *rec);
uint32_t ISUPInitCOT(uint16_t variant, IsupStatusRec *rec, uint8_t contInd);
uint32_t ISUPInitCPG(uint16_t variant, IsupCnStRec *rec);
uint32_t ISUPInitCRM(uint16_t variant, IsupStatusRec *rec);
uint32_t ISUPInitFAA(uint16_t variant, IsupFacilityRec *rec);
uint32_t ISUPInitFAR(uint16_t variant, IsupFacilityRec *rec);
uint32_t ISUPInitFAD(uint16_t variant, IsupFacilityRec *rec);
uint32_t ISUPInitFAC(uint16_t variant, IsupFacilityRec *rec);
uint32_t ISUPInitFAI(uint16_t variant, IsupFacilityRec *rec);
uint32_t ISUPInitFRJ(uint16_t variant, IsupFacilityRec *rec, uint8_t cause);
uint32_t ISUPInitFOT(uint16_t variant, IsupCnStRec *rec);
uint32_t ISUPInitIAM(uint16_t variant, IsupConnectRec *rec, const uint8_t *called,
                     uint8_t calledCount, const uint8_t *calling, uint8_t callingCount);
uint32_t ISUPInitINF(uint16_t variant, IsupCnStRec *rec);
uint32_t ISUPInitINR(uint16_t variant, IsupCnStRec *rec);
uint32_t ISUPInitREL(uint16_t variant, IsupReleaseRec *rec, uint8_t cause);
uint32_t ISUPInitSAM(uint16_t variant, IsupCnStRec *rec, const uint8_t *digits, uint8_t count);
uint32_t ISUPInitSUS(uint16_t variant, IsupSuspResRec *rec);
uint32_t ISUPInitRES(uint16_t variant, IsupSuspResRec *rec);
uint8_t ISUPASCIItoBCD(const char *digits, uint8_t *out, uint8_t outLen);
uint8_t ISUPBCDtoASCII(const uint8_t *bcd, uint8_t count, char *out, uint8_t outLen);

#ifdef __cplusplus
}
#endif
