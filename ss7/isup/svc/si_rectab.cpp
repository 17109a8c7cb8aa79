// The descriptions of the service interface's records: each record's tokens in structure order,
// their kinds taken from the member types and checked at compile time against the kind written.
#include <stddef.h>

#include "isup/si_rec.h"

// never defined: a description whose kind is not its member's does not build
U8 siRecKindMismatch();

namespace {

// Overload resolution on the pointer type turns a member's type into its kind. The pointer passed
// in is null and is never read through. A member of a type without an overload here does not
// build, so a new token type needs one, plus a case in pkTkn, unpkTkn and tknLen.
constexpr U8 kindOf(const TknU8 *) { return SI_TK_U8; }
constexpr U8 kindOf(const TknU16 *) { return SI_TK_U16; }
constexpr U8 kindOf(const TknU32 *) { return SI_TK_U32; }
// The two string types need separate kinds because si_rec.cpp limits their lengths differently, by
// SI_TKNSTR_LEN here and SI_TKNSTRE_LEN for TknStrE. Their octets on the interface have the same
// form.
constexpr U8 kindOf(const SiTknStr *) { return SI_TK_STR; }
constexpr U8 kindOf(const TknStrE *) { return SI_TK_STRE; }
constexpr U8 kindOf(const TknExt *) { return SI_TK_EXT; }

// On a match this is a constant. On a mismatch it would have to call a function that is not
// constexpr, and the constinit arrays below cannot be initialised that way, so the compiler stops
// at the wrong entry.
constexpr U8 chk(U8 have, U8 want) { return have == want ? have : siRecKindMismatch(); }

// clang-format off
#define TK_u8 SI_TK_U8
#define TK_u16 SI_TK_U16
#define TK_u32 SI_TK_U32
#define TK_str SI_TK_STR
#define TK_strE SI_TK_STRE
#define TK_ext SI_TK_EXT
// Builds one token description from a structure, a member and a short kind, which is pasted onto
// TK_ to pick a macro above. T(SiCCNR, spare1, u8) becomes the offset of spare1, SI_TK_U8 and 0.
// The null pointer only carries the member's type, so no record object is needed.
#define T(R, m, k) {offsetof(R, m), chk(kindOf(static_cast<decltype(R::m) *>(nullptr)), TK_##k), 0}
// clang-format on

constinit const SiRecTkn kElementExt[] = {T(SiElementExt, tknExt, ext)};
// This and the tables down to kAccTrnspt hold a single string. A present record with three octets
// in it takes 1 for the record, 1 for the token's presence, 1 for the length and 3 for the value,
// 6 in all. The record's own presence octet is not listed in a table, since siPkRec and siUnpkRec
// handle it themselves.
constinit const SiRecTkn kCorrId[] = {T(SiCorrelationID, digits, str)};
constinit const SiRecTkn kScfId[] = {T(SiScfID, data, str)};
constinit const SiRecTkn kAddUsrId[] = {T(SiAddUsrId, usrId, str)};
constinit const SiRecTkn kChargeInfoDly[] = {T(SiChargeInfoDly, chargeInfo, str)};
constinit const SiRecTkn kChargeInfo[] = {T(SiChargeInfo, chargeInfo, str)};
constinit const SiRecTkn kNetTransport[] = {T(SiNetTransport, netTransport, str)};
constinit const SiRecTkn kEgress[] = {T(SiEgress, egress, str)};
constinit const SiRecTkn kServiceAct[] = {T(SiServiceAct, serviceAct, str)};
constinit const SiRecTkn kUsr2UsrInfo[] = {T(SiUsr2UsrInfo, info, str)};
constinit const SiRecTkn kOutgTrkGrpNum[] = {T(SiOutgTrkGrpNum, digits, str)};
constinit const SiRecTkn kPassAlng[] = {T(SiPassAlng, passAlng, str)};
constinit const SiRecTkn kCirStateInd[] = {T(SiCirStateInd, cirSteInd, str)};
constinit const SiRecTkn kNetSpecFacil[] = {T(SiNetSpecFacil, netFac, str)};
constinit const SiRecTkn kAccTrnspt[] = {T(SiAccTrnspt, infoElmts, str)};
// Record and token presence are separate: a present SiCCNR takes 1 + 2 + 2 = 5 octets with both
// tokens present, and 3 with both absent. Spare members are listed like the others, because
// leaving one out would shift what the reader takes for the following tokens.
constinit const SiRecTkn kCCNR[] = {T(SiCCNR, ccnrPossInd, u8), T(SiCCNR, spare1, u8)};
constinit const SiRecTkn kFreePhnInd[] = {T(SiFreePhnInd, freeInd, u8),
                                          T(SiFreePhnInd, spare1, u8)};
// Has the same three members as kUIDActionInd, but each table needs its own entries because the
// offsets come from its own structure.
constinit const SiRecTkn kUIDCapInd[] = {T(SiUIDCapInd, thruConnInd, u8), T(SiUIDCapInd, t9Ind, u8),
                                         T(SiUIDCapInd, spare1, u8)};
constinit const SiRecTkn kUIDActionInd[] = {T(SiUIDActionInd, thruConnInd, u8),
                                            T(SiUIDActionInd, t9Ind, u8),
                                            T(SiUIDActionInd, spare1, u8)};
constinit const SiRecTkn kNetMngmtCtrls[] = {T(SiNetMngmtCtrls, tarInd, u8),
                                             T(SiNetMngmtCtrls, spare1, u8)};
// Both tokens are indicators and there is no spare, unlike the two-token tables around it.
constinit const SiRecTkn kLoopPrevInd[] = {T(SiLoopPrevInd, loopTypeInd, u8),
                                           T(SiLoopPrevInd, responseInd, u8)};
constinit const SiRecTkn kConfTrtmnt[] = {T(SiConfTrtmnt, confAccInd, u8),
                                          T(SiConfTrtmnt, spare1, u8)};
constinit const SiRecTkn kCollCallReq[] = {T(SiCollCallReq, collCallReqInd, u8),
                                           T(SiCollCallReq, spare1, u8)};
// The four map octets are separate tokens, each with its own presence octet, so a full record
// takes 1 + 7 * 2 = 15 octets. kCirAssignMap below carries its map as one string instead; the two
// are not interchangeable.
constinit const SiRecTkn kCirAssMap[] = {T(SiCirAssMap, mapType, u8), T(SiCirAssMap, spare1, u8),
                                         T(SiCirAssMap, map1, u8),    T(SiCirAssMap, map2, u8),
                                         T(SiCirAssMap, map3, u8),    T(SiCirAssMap, map4, u8),
                                         T(SiCirAssMap, spare2, u8)};
constinit const SiRecTkn kCCSS[] = {T(SiCCSS, ccssCallInd, u8), T(SiCCSS, spare1, u8)};
// The usual form of a number record: single-octet tokens first, then the address as a string. Six
// such tokens and five octets of addrSig give 1 + 12 + 2 + 5 = 20. The address length travels in
// the string token, so oddEven plays no part in packing.
constinit const SiRecTkn kCdINNum[] = {T(SiCdINNum, natAddr, u8), T(SiCdINNum, oddEven, u8),
                                       T(SiCdINNum, spare1, u8),  T(SiCdINNum, presRest, u8),
                                       T(SiCdINNum, numPlan, u8), T(SiCdINNum, spare2, u8),
                                       T(SiCdINNum, addrSig, str)};
constinit const SiRecTkn kCallXferRef[] = {T(SiCallXferRef, cllXferRef, u8)};
// Seven tokens like kCdINNum, but the third is scrnInd where that table has spare1. Reading one
// with the other's table would succeed and put the value in the wrong member.
constinit const SiRecTkn kCallXferNum[] = {
    T(SiCallXferNum, natAddrInd, u8), T(SiCallXferNum, oddEven, u8), T(SiCallXferNum, scrnInd, u8),
    T(SiCallXferNum, presRest, u8),   T(SiCallXferNum, numPlan, u8), T(SiCallXferNum, spare, u8),
    T(SiCallXferNum, addrSig, str)};
constinit const SiRecTkn kCallOffTrtmnt[] = {T(SiCallOffTrtmnt, callToBeOff, u8),
                                             T(SiCallOffTrtmnt, spare1, u8)};
constinit const SiRecTkn kCallDivTrtmnt[] = {T(SiCallDivTrtmnt, callToBeDiv, u8),
                                             T(SiCallDivTrtmnt, spare1, u8)};
constinit const SiRecTkn kBckGVNS[] = {T(SiBckGVNS, termAccInd, u8), T(SiBckGVNS, spare1, u8)};
// The smallest form, a single one-octet token: 3 octets when the token is present and 2 when the
// record is present without it.
constinit const SiRecTkn kCgNumNonNotRsn[] = {T(SiCgNumNonNotRsn, nonNotRsn, u8)};
// One token shorter than kCdINNum, as there is no presRest. The fixed part is 1 + 5 * 2 + 2 = 13
// octets, followed by the address.
constinit const SiRecTkn kContractorNum[] = {
    T(SiContractorNum, natAddr, u8), T(SiContractorNum, oddEven, u8),
    T(SiContractorNum, spare1, u8),  T(SiContractorNum, numPlan, u8),
    T(SiContractorNum, spare2, u8),  T(SiContractorNum, addrSig, str)};
// The string comes last, after two single-octet tokens: 1 + 4 + 2 = 7 octets plus the length of
// carrierInfo.
constinit const SiRecTkn kCarrierInfoTrans[] = {T(SiCarrierInfoTrans, infoType, u8),
                                                T(SiCarrierInfoTrans, spare, u8),
                                                T(SiCarrierInfoTrans, carrierInfo, str)};
constinit const SiRecTkn kChargeInfoType[] = {T(SiChargeInfoType, chargeInfoType, u8)};
constinit const SiRecTkn kMsgAreaInfo[] = {
    T(SiMsgAreaInfo, oddEven, u8), T(SiMsgAreaInfo, infoInd, u8), T(SiMsgAreaInfo, info, str)};
constinit const SiRecTkn kServiceCode[] = {T(SiServiceCode, serviceCode, u8)};
// Here the map is a string of variable length, up to SI_TKNSTR_LEN; a longer one makes pkTkn
// return RFAILED, and the whole record with it.
constinit const SiRecTkn kCirAssignMap[] = {
    T(SiCirAssignMap, mapFormat, u8), T(SiCirAssignMap, spare, u8), T(SiCirAssignMap, map, str)};
constinit const SiRecTkn kOpServInfo[] = {T(SiOpServInfo, infoType, u8),
                                          T(SiOpServInfo, infoVal, u8)};
constinit const SiRecTkn kHopCount[] = {T(SiHopCount, hopCount, u8), T(SiHopCount, spare, u8)};
// Four single-octet tokens and the name: 1 + 8 + 2 = 11 octets plus the name's length. An absent
// name costs 1 octet in place of 2 plus its length, giving 10.
constinit const SiRecTkn kGenName[] = {T(SiGenName, presRest, u8), T(SiGenName, spare, u8),
                                       T(SiGenName, availability, u8), T(SiGenName, type, u8),
                                       T(SiGenName, name, str)};
constinit const SiRecTkn kSpecProcReq[] = {T(SiSpecProcReq, specProcReq, u8)};
// Six separate octets rather than a string, so each can be absent on its own and they keep their
// order on the interface, with no reversal. A full record takes 1 + 6 * 2 = 13 octets.
constinit const SiRecTkn kJurisInf[] = {T(SiJurisInf, addrSig1, u8), T(SiJurisInf, addrSig2, u8),
                                        T(SiJurisInf, addrSig3, u8), T(SiJurisInf, addrSig4, u8),
                                        T(SiJurisInf, addrSig5, u8), T(SiJurisInf, addrSig6, u8)};
constinit const SiRecTkn kCarrierSelInf[] = {T(SiCarrierSelInf, carrierSelInf, u8)};
// The digits are single tokens as in kJurisInf, after three others, so a full record takes 1 + 7 *
// 2 = 15 octets.
constinit const SiRecTkn kCarrierId[] = {T(SiCarrierId, netIdPln, u8), T(SiCarrierId, typNetId, u8),
                                         T(SiCarrierId, spare, u8),    T(SiCarrierId, CIDigit1, u8),
                                         T(SiCarrierId, CIDigit2, u8), T(SiCarrierId, CIDigit3, u8),
                                         T(SiCarrierId, CIDigit4, u8)};
constinit const SiRecTkn kFacInfInd[] = {
    T(SiFacInfInd, calldPtyFreeInd, u8), T(SiFacInfInd, callgPtyAnsInd, u8),
    T(SiFacInfInd, facReqEnqInd, u8), T(SiFacInfInd, facReqActInd, u8), T(SiFacInfInd, spare, u8)};
constinit const SiRecTkn kOrigLineInf[] = {T(SiOrigLineInf, lineInfo, u8)};
// Differs from kContractorNum in its third token, reserved in place of spare1, though both have
// the same kinds in the same order.
constinit const SiRecTkn kChargeNum[] = {
    T(SiChargeNum, natAddrInd, u8), T(SiChargeNum, oddEven, u8), T(SiChargeNum, reserved, u8),
    T(SiChargeNum, numPlan, u8),    T(SiChargeNum, spare, u8),   T(SiChargeNum, addrSig, str)};
constinit const SiRecTkn kNotifInd[] = {T(SiNotifInd, notifInd, u8)};
// The longest of the number forms, shared with kGenNum and kCgPtyNum: seven single-octet tokens
// and a string, or 1 + 14 + 2 = 17 octets plus the address.
constinit const SiRecTkn kGenAddr[] = {T(SiGenAddr, typeOfAddr, u8), T(SiGenAddr, natAddr, u8),
                                       T(SiGenAddr, oddEven, u8),    T(SiGenAddr, reserved, u8),
                                       T(SiGenAddr, presRest, u8),   T(SiGenAddr, numPlan, u8),
                                       T(SiGenAddr, spare, u8),      T(SiGenAddr, addrSig, str)};
// The digits are a string here, so their octets are reversed on the interface and turned back by
// unpkTkn; the two tokens before them are unaffected.
constinit const SiRecTkn kGenDigits[] = {T(SiGenDigits, typeOfDigits, u8),
                                         T(SiGenDigits, encodeScheme, u8),
                                         T(SiGenDigits, digits, str)};
// The longest table, with 34 single-octet tokens: 69 octets when all are present and 35 when none
// is. infoTranRate0 and infoTranRate1 are not neighbours, and the order here must not be tidied,
// since it is the order on the interface.
constinit const SiRecTkn kUsrServInfo[] = {
    T(SiUsrServInfo, infoTranCap, u8),    T(SiUsrServInfo, cdeStand, u8),
    T(SiUsrServInfo, infoTranRate0, u8),  T(SiUsrServInfo, tranMode, u8),
    T(SiUsrServInfo, establish, u8),      T(SiUsrServInfo, config, u8),
    T(SiUsrServInfo, chanStruct, u8),     T(SiUsrServInfo, infoTranRate1, u8),
    T(SiUsrServInfo, symmetry, u8),       T(SiUsrServInfo, usrInfLyr1Prot, u8),
    T(SiUsrServInfo, lyr1Ident, u8),      T(SiUsrServInfo, usrRate, u8),
    T(SiUsrServInfo, negot, u8),          T(SiUsrServInfo, syncAsync, u8),
    T(SiUsrServInfo, flcOnRx, u8),        T(SiUsrServInfo, flcOnTx, u8),
    T(SiUsrServInfo, niClkOnRx, u8),      T(SiUsrServInfo, niClkOnTx, u8),
    T(SiUsrServInfo, interRate, u8),      T(SiUsrServInfo, inOutBandNeg, u8),
    T(SiUsrServInfo, asgnrAsgne, u8),     T(SiUsrServInfo, logLnkNegot, u8),
    T(SiUsrServInfo, mode, u8),           T(SiUsrServInfo, multiFrm, u8),
    T(SiUsrServInfo, hdrNohdr, u8),       T(SiUsrServInfo, parity, u8),
    T(SiUsrServInfo, nmbDatBits, u8),     T(SiUsrServInfo, nmbStpBits, u8),
    T(SiUsrServInfo, modemType, u8),      T(SiUsrServInfo, duplexMode, u8),
    T(SiUsrServInfo, usrInfLyr2Prot, u8), T(SiUsrServInfo, lyr2Ident, u8),
    T(SiUsrServInfo, usrInfLyr3Prot, u8), T(SiUsrServInfo, lyr3Ident, u8)};
// Indicators only; the user information itself has its own record, kUsr2UsrInfo, which is a single
// string.
constinit const SiRecTkn kUsr2UsrInd[] = {
    T(SiUsr2UsrInd, type, u8),  T(SiUsr2UsrInd, serv1, u8), T(SiUsr2UsrInd, serv2, u8),
    T(SiUsr2UsrInd, serv3, u8), T(SiUsr2UsrInd, spare, u8), T(SiUsr2UsrInd, netDscrdInd, u8)};
constinit const SiRecTkn kTxMedReq[] = {T(SiTxMedReq, trMedReq, u8)};
// Four single-octet tokens before the string, so 11 octets plus the length of netId.
constinit const SiRecTkn kTranNetSel[] = {
    T(SiTranNetSel, netIdPln, u8), T(SiTranNetSel, typNetId, u8), T(SiTranNetSel, oddEven, u8),
    T(SiTranNetSel, spare, u8), T(SiTranNetSel, netId, str)};
constinit const SiRecTkn kSusResInd[] = {T(SiSusResInd, susResInd, u8), T(SiSusResInd, spare, u8)};
// Easily mistaken for kRedirgNum below, whose name differs by one letter. This one has innInd and
// no presRest; the other has presRest, two spares and no innInd, and so one token more.
constinit const SiRecTkn kRedirNum[] = {T(SiRedirNum, natAddr, u8), T(SiRedirNum, oddEven, u8),
                                        T(SiRedirNum, spare, u8),   T(SiRedirNum, numPlan, u8),
                                        T(SiRedirNum, innInd, u8),  T(SiRedirNum, addrSig, str)};
// Two spares sit between the meaningful tokens, which is why they carry numbers; a full record
// takes 1 + 6 * 2 = 13 octets.
constinit const SiRecTkn kRedirInfo[] = {
    T(SiRedirInfo, redirInd, u8), T(SiRedirInfo, spare1, u8), T(SiRedirInfo, origRedirReas, u8),
    T(SiRedirInfo, redirCnt, u8), T(SiRedirInfo, spare2, u8), T(SiRedirInfo, redirReas, u8)};
constinit const SiRecTkn kRedirgNum[] = {T(SiRedirgNum, natAddr, u8), T(SiRedirgNum, oddEven, u8),
                                         T(SiRedirgNum, spare1, u8),  T(SiRedirgNum, presRest, u8),
                                         T(SiRedirgNum, numPlan, u8), T(SiRedirgNum, spare2, u8),
                                         T(SiRedirgNum, addrSig, str)};
// status is sized by its own length octet and not by range. Nothing in the packing compares the
// two, so whoever fills the record keeps them consistent.
constinit const SiRecTkn kRangStat[] = {T(SiRangStat, range, u8), T(SiRangStat, status, str)};
// Same members in the same order as kRedirgNum and kCdINNum, but with offsets into its own
// structure.
constinit const SiRecTkn kOrigCdNum[] = {T(SiOrigCdNum, natAddr, u8), T(SiOrigCdNum, oddEven, u8),
                                         T(SiOrigCdNum, spare1, u8),  T(SiOrigCdNum, presRest, u8),
                                         T(SiOrigCdNum, numPlan, u8), T(SiOrigCdNum, spare2, u8),
                                         T(SiOrigCdNum, addrSig, str)};
// Eight single-octet tokens: 17 octets when all are present and 9 when none is.
constinit const SiRecTkn kOptBckCalInd[] = {T(SiOptBckCalInd, inbndInfoInd, u8),
                                            T(SiOptBckCalInd, caFwdMayOcc, u8),
                                            T(SiOptBckCalInd, segInd, u8),
                                            T(SiOptBckCalInd, netDelay, u8),
                                            T(SiOptBckCalInd, usrNetIneractInd, u8),
                                            T(SiOptBckCalInd, mlppUsrInd, u8),
                                            T(SiOptBckCalInd, spare, u8),
                                            T(SiOptBckCalInd, reserved, u8)};
// The spare is third here and not at the end, so a new member cannot simply be added after the
// last indicator without changing what the peer reads.
constinit const SiRecTkn kOpFwdCalInd[] = {
    T(SiOpFwdCalInd, clsdUGrpCaInd, u8),  T(SiOpFwdCalInd, segInd, u8),
    T(SiOpFwdCalInd, spare, u8),          T(SiOpFwdCalInd, clidReqInd, u8),
    T(SiOpFwdCalInd, ccbsCallInd, u8),    T(SiOpFwdCalInd, callgPtyNumIncomInd, u8),
    T(SiOpFwdCalInd, connAddrReqInd1, u8)};
constinit const SiRecTkn kNatConInd[] = {T(SiNatConInd, satInd, u8), T(SiNatConInd, contChkInd, u8),
                                         T(SiNatConInd, echoCntrlDevInd, u8),
                                         T(SiNatConInd, spare, u8)};
// Thirteen tokens, up to 27 octets. mlbgInfoInd is seventh here but eleventh in kInfoInd, so the
// request and its answer cannot share a table.
constinit const SiRecTkn kInfoReqInd[] = {
    T(SiInfoReqInd, cgPtyAdReqInd, u8),   T(SiInfoReqInd, holdingInd, u8),
    T(SiInfoReqInd, spare1, u8),          T(SiInfoReqInd, cgPtyCatReqInd, u8),
    T(SiInfoReqInd, chrgInfoReqInd, u8),  T(SiInfoReqInd, malCaIdReqInd, u8),
    T(SiInfoReqInd, mlbgInfoInd, u8),     T(SiInfoReqInd, connAddrReqInd, u8),
    T(SiInfoReqInd, redirAddrReqInd, u8), T(SiInfoReqInd, indexReqInd, u8),
    T(SiInfoReqInd, spare2, u8),          T(SiInfoReqInd, spare3, u8),
    T(SiInfoReqInd, reserved, u8)};
// Twelve tokens, one fewer than kInfoReqInd, so a full record takes 1 + 12 * 2 = 25 octets.
constinit const SiRecTkn kInfoInd[] = {
    T(SiInfoInd, cgPtyAddrRespInd, u8), T(SiInfoInd, holdProvInd, u8),
    T(SiInfoInd, spare1, u8),           T(SiInfoInd, cgPtyCatRespInd, u8),
    T(SiInfoInd, chrgInfoRespInd, u8),  T(SiInfoInd, solInfoInd, u8),
    T(SiInfoInd, connAddrRspInd, u8),   T(SiInfoInd, redirAddrRspInd, u8),
    T(SiInfoInd, indexRspInd, u8),      T(SiInfoInd, spare2, u8),
    T(SiInfoInd, mlbgInfoInd, u8),      T(SiInfoInd, reserved, u8)};
// Eleven tokens, up to 23 octets. Several names also appear in kBckCalInd, but at other positions:
// intInd is third here and fifth there.
constinit const SiRecTkn kFwdCallInd[] = {
    T(SiFwdCallInd, natIntCallInd, u8),    T(SiFwdCallInd, end2EndMethInd, u8),
    T(SiFwdCallInd, intInd, u8),           T(SiFwdCallInd, segInd, u8),
    T(SiFwdCallInd, end2EndInfoInd, u8),   T(SiFwdCallInd, isdnUsrPrtInd, u8),
    T(SiFwdCallInd, isdnUsrPrtPrfInd, u8), T(SiFwdCallInd, isdnAccInd, u8),
    T(SiFwdCallInd, sccpMethInd, u8),      T(SiFwdCallInd, spare, u8),
    T(SiFwdCallInd, natReserved, u8)};
constinit const SiRecTkn kFacInd[] = {T(SiFacInd, facInd, u8)};
constinit const SiRecTkn kEvntInfo[] = {T(SiEvntInfo, evntInd, u8),
                                        T(SiEvntInfo, evntPresResInd, u8)};
constinit const SiRecTkn kContInd[] = {T(SiContInd, contInd, u8), T(SiContInd, spare, u8)};
// Same kinds in the same order as kCallXferNum; the member names differ only in natAddr against
// natAddrInd.
constinit const SiRecTkn kConnectedNum[] = {
    T(SiConnectedNum, natAddr, u8),  T(SiConnectedNum, oddEven, u8), T(SiConnectedNum, scrnInd, u8),
    T(SiConnectedNum, presRest, u8), T(SiConnectedNum, numPlan, u8), T(SiConnectedNum, spare, u8),
    T(SiConnectedNum, addrSig, str)};
constinit const SiRecTkn kCirGrpSupMTypInd[] = {T(SiCirGrpSupMTypInd, typeInd, u8),
                                                T(SiCirGrpSupMTypInd, spare, u8)};
// Starts with nmbQual, which moves natAddrInd to second place; the number tables below begin with
// natAddrInd.
constinit const SiRecTkn kGenNum[] = {T(SiGenNum, nmbQual, u8),  T(SiGenNum, natAddrInd, u8),
                                      T(SiGenNum, oddEven, u8),  T(SiGenNum, scrnInd, u8),
                                      T(SiGenNum, presRest, u8), T(SiGenNum, numPlan, u8),
                                      T(SiGenNum, niInd, u8),    T(SiGenNum, addrSig, str)};
// Has a spare between niInd and addrSig that kLocNum lacks. Dropping it would make the reader take
// the first octet of the address token for the spare.
constinit const SiRecTkn kCgPtyNum[] = {T(SiCgPtyNum, natAddrInd, u8), T(SiCgPtyNum, oddEven, u8),
                                        T(SiCgPtyNum, scrnInd, u8),    T(SiCgPtyNum, presRest, u8),
                                        T(SiCgPtyNum, numPlan, u8),    T(SiCgPtyNum, niInd, u8),
                                        T(SiCgPtyNum, spare, u8),      T(SiCgPtyNum, addrSig, str)};
constinit const SiRecTkn kLocNum[] = {T(SiLocNum, natAddrInd, u8), T(SiLocNum, oddEven, u8),
                                      T(SiLocNum, scrnInd, u8),    T(SiLocNum, presRest, u8),
                                      T(SiLocNum, numPlan, u8),    T(SiLocNum, niInd, u8),
                                      T(SiLocNum, addrSig, str)};
constinit const SiRecTkn kCgPtyCat[] = {T(SiCgPtyCat, cgPtyCat, u8)};
// Six single-octet tokens and the address: with four octets of addrSig a full record takes 1 + 12
// + 2 + 4 = 19 octets.
constinit const SiRecTkn kCdPtyNum[] = {T(SiCdPtyNum, natAddrInd, u8), T(SiCdPtyNum, oddEven, u8),
                                        T(SiCdPtyNum, spare, u8),      T(SiCdPtyNum, reserved, u8),
                                        T(SiCdPtyNum, numPlan, u8),    T(SiCdPtyNum, innInd, u8),
                                        T(SiCdPtyNum, addrSig, str)};
// The diagnostic string is last and may be absent. With location, cdeStand and causeVal present
// and the other three absent, the record takes 1 + 2 + 1 + 2 + 1 + 2 + 1 = 10 octets.
constinit const SiRecTkn kCauseDgn[] = {T(SiCauseDgn, location, u8), T(SiCauseDgn, spare, u8),
                                        T(SiCauseDgn, cdeStand, u8), T(SiCauseDgn, recommend, u8),
                                        T(SiCauseDgn, causeVal, u8), T(SiCauseDgn, dgnVal, str)};
constinit const SiRecTkn kCalModInd[] = {T(SiCalModInd, modInd, u8), T(SiCalModInd, spare, u8)};
// Two groups of six, the second marked by the suffix 1. It has as many tokens as kMsgCompInfo, but
// the fourth is dcrdMsgInd here and spare there, so a mix-up of the two would unpack without an
// error.
constinit const SiRecTkn kBiccMsgCompInfo[] = {
    T(SiBiccMsgCompInfo, tranXInd, u8),     T(SiBiccMsgCompInfo, relCllInd, u8),
    T(SiBiccMsgCompInfo, sndNotInd, u8),    T(SiBiccMsgCompInfo, dcrdMsgInd, u8),
    T(SiBiccMsgCompInfo, passNotPoss, u8),  T(SiBiccMsgCompInfo, bnIntwInd, u8),
    T(SiBiccMsgCompInfo, tranXInd1, u8),    T(SiBiccMsgCompInfo, relCllInd1, u8),
    T(SiBiccMsgCompInfo, sndNotInd1, u8),   T(SiBiccMsgCompInfo, dcrdMsgInd1, u8),
    T(SiBiccMsgCompInfo, passNotPoss1, u8), T(SiBiccMsgCompInfo, bnIntwInd1, u8)};
// Also two groups of six, each with a spare in fourth place and without bnIntwInd.
constinit const SiRecTkn kMsgCompInfo[] = {
    T(SiMsgCompInfo, tranXInd, u8),    T(SiMsgCompInfo, relCllInd, u8),
    T(SiMsgCompInfo, sndNotInd, u8),   T(SiMsgCompInfo, spare, u8),
    T(SiMsgCompInfo, dcrdMsgInd, u8),  T(SiMsgCompInfo, passNotPoss, u8),
    T(SiMsgCompInfo, tranXInd1, u8),   T(SiMsgCompInfo, relCllInd1, u8),
    T(SiMsgCompInfo, sndNotInd1, u8),  T(SiMsgCompInfo, spare1, u8),
    T(SiMsgCompInfo, dcrdMsgInd1, u8), T(SiMsgCompInfo, passNotPoss1, u8)};
// Three groups of nine tokens, numbered 1 to 3, so 27 tokens and up to 55 octets. All three groups
// are sent even when unused: an absent token still takes one octet, which makes 28 octets the
// least for a present record.
constinit const SiRecTkn kBiccParmCompInfo[] = {
    T(SiBiccParmCompInfo, upgrPar1, u8),     T(SiBiccParmCompInfo, tranXInd1, u8),
    T(SiBiccParmCompInfo, relCllInd1, u8),   T(SiBiccParmCompInfo, sndNotInd1, u8),
    T(SiBiccParmCompInfo, dcrdMsgInd1, u8),  T(SiBiccParmCompInfo, dcrdParInd1, u8),
    T(SiBiccParmCompInfo, passNotPoss1, u8), T(SiBiccParmCompInfo, bnIntwInd1, u8),
    T(SiBiccParmCompInfo, spare1, u8),       T(SiBiccParmCompInfo, upgrPar2, u8),
    T(SiBiccParmCompInfo, tranXInd2, u8),    T(SiBiccParmCompInfo, relCllInd2, u8),
    T(SiBiccParmCompInfo, sndNotInd2, u8),   T(SiBiccParmCompInfo, dcrdMsgInd2, u8),
    T(SiBiccParmCompInfo, dcrdParInd2, u8),  T(SiBiccParmCompInfo, passNotPoss2, u8),
    T(SiBiccParmCompInfo, bnIntwInd2, u8),   T(SiBiccParmCompInfo, spare2, u8),
    T(SiBiccParmCompInfo, upgrPar3, u8),     T(SiBiccParmCompInfo, tranXInd3, u8),
    T(SiBiccParmCompInfo, relCllInd3, u8),   T(SiBiccParmCompInfo, sndNotInd3, u8),
    T(SiBiccParmCompInfo, dcrdMsgInd3, u8),  T(SiBiccParmCompInfo, dcrdParInd3, u8),
    T(SiBiccParmCompInfo, passNotPoss3, u8), T(SiBiccParmCompInfo, bnIntwInd3, u8),
    T(SiBiccParmCompInfo, spare3, u8)};
// Three groups of seven, without the passNotPoss and bnIntwInd members of kBiccParmCompInfo. That
// is 21 tokens, 43 octets when all are present and 22 when none is.
constinit const SiRecTkn kParmCompInfo[] = {
    T(SiParmCompInfo, upgrPar1, u8),    T(SiParmCompInfo, tranXInd1, u8),
    T(SiParmCompInfo, relCllInd1, u8),  T(SiParmCompInfo, sndNotInd1, u8),
    T(SiParmCompInfo, dcrdMsgInd1, u8), T(SiParmCompInfo, dcrdParInd1, u8),
    T(SiParmCompInfo, spare1, u8),      T(SiParmCompInfo, upgrPar2, u8),
    T(SiParmCompInfo, tranXInd2, u8),   T(SiParmCompInfo, relCllInd2, u8),
    T(SiParmCompInfo, sndNotInd2, u8),  T(SiParmCompInfo, dcrdMsgInd2, u8),
    T(SiParmCompInfo, dcrdParInd2, u8), T(SiParmCompInfo, spare2, u8),
    T(SiParmCompInfo, upgrPar3, u8),    T(SiParmCompInfo, tranXInd3, u8),
    T(SiParmCompInfo, relCllInd3, u8),  T(SiParmCompInfo, sndNotInd3, u8),
    T(SiParmCompInfo, dcrdMsgInd3, u8), T(SiParmCompInfo, dcrdParInd3, u8),
    T(SiParmCompInfo, spare3, u8)};
// The responses come before the requests, outgoing before incoming in each pair by the member
// names; the order must match the peer's.
constinit const SiRecTkn kEchoCtl[] = {T(SiEchoCtl, outEchoRsp, u8), T(SiEchoCtl, incEchoRsp, u8),
                                       T(SiEchoCtl, outEchoReq, u8), T(SiEchoCtl, incEchoReq, u8)};
constinit const SiRecTkn kAccDelInfo[] = {T(SiAccDelInfo, delInd, u8),
                                          T(SiAccDelInfo, reserved, u8)};
// The components travel as one string after two single-octet tokens, so this code does not look
// inside them; their length is limited by SI_TKNSTR_LEN.
constinit const SiRecTkn kRemotOper[] = {T(SiRemotOper, protProf, u8), T(SiRemotOper, spare, u8),
                                         T(SiRemotOper, compon, str)};
// Same form as kMcidReqInd, three single-octet tokens and up to 7 octets; only the first member
// differs.
constinit const SiRecTkn kMcidRspInd[] = {T(SiMcidRspInd, rspInd, u8), T(SiMcidRspInd, hldInd, u8),
                                          T(SiMcidRspInd, spare, u8)};
constinit const SiRecTkn kMcidReqInd[] = {T(SiMcidReqInd, reqInd, u8), T(SiMcidReqInd, hldInd, u8),
                                          T(SiMcidReqInd, spare, u8)};
constinit const SiRecTkn kRedirRestr[] = {T(SiRedirRestr, presRest, u8),
                                          T(SiRedirRestr, spare, u8)};
constinit const SiRecTkn kCllDiverInfo[] = {
    T(SiCllDiverInfo, notSuscr, u8), T(SiCllDiverInfo, redirRsn, u8), T(SiCllDiverInfo, spare, u8)};
// Thirteen tokens, up to 27 octets, with the spare last.
constinit const SiRecTkn kBckCalInd[] = {
    T(SiBckCalInd, chrgInd, u8),        T(SiBckCalInd, cadPtyStatInd, u8),
    T(SiBckCalInd, cadPtyCatInd, u8),   T(SiBckCalInd, end2EndMethInd, u8),
    T(SiBckCalInd, intInd, u8),         T(SiBckCalInd, segInd, u8),
    T(SiBckCalInd, end2EndInfoInd, u8), T(SiBckCalInd, isdnUsrPrtInd, u8),
    T(SiBckCalInd, holdInd, u8),        T(SiBckCalInd, isdnAccInd, u8),
    T(SiBckCalInd, echoCtrlDevInd, u8), T(SiBckCalInd, sccpMethInd, u8),
    T(SiBckCalInd, spare, u8)};
// A short number form with only oddEven and spare ahead of the address: 7 octets plus the length
// of addrSig.
constinit const SiRecTkn kSubNum[] = {T(SiSubNum, oddEven, u8), T(SiSubNum, spare, u8),
                                      T(SiSubNum, addrSig, str)};
constinit const SiRecTkn kAutoCongLvl[] = {T(SiAutoCongLvl, auCongLvl, u8)};
// The first table with a four-octet number: transId takes 5 octets with its presence, so a full
// record is 1 + 5 + 2 = 8 octets plus the length of SCCPAddr.
constinit const SiRecTkn kTransReq[] = {T(SiTransReq, transId, u32), T(SiTransReq, SCCPAddr, str)};
constinit const SiRecTkn kIndex[] = {T(SiIndex, index, u32)};
constinit const SiRecTkn kSigPointCode[] = {T(SiSigPointCode, sigPointCode, u32)};
// The two wide tokens come first, then two single octets: 1 + 5 + 5 + 2 + 2 = 15 octets when all
// are present.
constinit const SiRecTkn kConnReq[] = {T(SiConnReq, locRef, u32), T(SiConnReq, pntCde, u32),
                                       T(SiConnReq, protClass, u8), T(SiConnReq, credit, u8)};
// Four digits as single tokens and servDomain as a U32 at the end: 1 + 8 * 2 + 5 = 22 octets.
// Changing a member's width in the structure stops the build here until the kind is changed too.
constinit const SiRecTkn kMlppPrec[] = {
    T(SiMlppPrec, precdLvl, u8), T(SiMlppPrec, spare1, u8),  T(SiMlppPrec, lfb, u8),
    T(SiMlppPrec, spare2, u8),   T(SiMlppPrec, frstDig, u8), T(SiMlppPrec, scndDig, u8),
    T(SiMlppPrec, thrdDig, u8),  T(SiMlppPrec, frthDig, u8), T(SiMlppPrec, servDomain, u32)};
constinit const SiRecTkn kCallRef[] = {T(SiCallRef, callId, u32), T(SiCallRef, pntCde, u32)};
// Mixes all three number widths: six U8 tokens, one U32 and one U16, or 1 + 12 + 5 + 3 = 21
// octets. linePriv follows the wide tokens, so it is not next to linePrivInfInd.
constinit const SiRecTkn kBusinessGrp[] = {
    T(SiBusinessGrp, partySel, u8),     T(SiBusinessGrp, linePrivInfInd, u8),
    T(SiBusinessGrp, BGIDident, u8),    T(SiBusinessGrp, attendStat, u8),
    T(SiBusinessGrp, spare, u8),        T(SiBusinessGrp, busiGrpIdent, u32),
    T(SiBusinessGrp, subGrpIdent, u16), T(SiBusinessGrp, linePriv, u8)};
// The digits go in the order 2, 1, 4, 3, which siPkRec and siUnpkRec follow as written. Putting
// them in numeric order here would swap digits with a peer that keeps this order.
constinit const SiRecTkn kCugIntCode[] = {
    T(SiCugIntCode, dig2, u8), T(SiCugIntCode, dig1, u8),    T(SiCugIntCode, dig4, u8),
    T(SiCugIntCode, dig3, u8), T(SiCugIntCode, binCde, u16), T(SiCugIntCode, ISDNIdent, u16)};
constinit const SiRecTkn kPropDly[] = {T(SiPropDly, delayVal, u16)};
// The only table with a TknStrE, so apmUserInfo is checked against SI_TKNSTRE_LEN; its length
// octet can never state more than 255. A full record takes 1 + 3 + 6 * 2 + 2 = 18 octets plus that
// length.
constinit const SiRecTkn kAppTransParam[] = {
    T(SiAppTransParam, appContextInd, u16), T(SiAppTransParam, relCallInd, u8),
    T(SiAppTransParam, sendNotifInd, u8),   T(SiAppTransParam, spare, u8),
    T(SiAppTransParam, apmSegInd, u8),      T(SiAppTransParam, seqInd, u8),
    T(SiAppTransParam, segLocRef, u8),      T(SiAppTransParam, apmUserInfo, strE)};

} // namespace

// Expands the same SI_RECORDS list as the functions in si_rec.cpp. siPkRec and the others index it
// by id, so the SI_REC_ ids must follow the list's order. Each token count comes from the array
// itself, 2 for kCCNR for example, so a table can grow without a count to update. More entries
// than SI_NMB_REC would not build.
extern "C" const SiRecDef siRecDefs[SI_NMB_REC] = {
#define SI_REC_DEF(f, t) {#f, k##f, sizeof k##f / sizeof k##f[0], sizeof(t)},
    SI_RECORDS(SI_REC_DEF)
#undef SI_REC_DEF
};
