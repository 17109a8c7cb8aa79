// The bodies of the service primitives as they travel: each message structure's records in
// their order on the interface, with the compatibility pairs in their places.
#include <stddef.h>

#include "isup/si_body.h"

namespace {

// clang-format off
#define SI_REC_OF(f, t) \
    [[maybe_unused]] constexpr U8 recOf(const t *) { return SI_REC_##f; }
// Makes one overload of recOf for each record type. R hands it a null pointer of the member's
// type, which is never read through, so the compiler finds the record number by overload and a
// member whose type is not listed in SI_RECORDS does not compile. Each type in that list therefore
// has to be a distinct one; the same type under two names would define one overload twice.
SI_RECORDS(SI_REC_OF)
#undef SI_REC_OF

#define R(msg, mb) \
    {SI_BE_REC, recOf(static_cast<decltype(SiAllPdus::m.msg.mb) *>(nullptr)), \
     offsetof(SiAllPdus, m.msg.mb), 0}
#define PP(msg) \
    {SI_BE_PPAIR, 0, offsetof(SiAllPdus, m.msg.biccParmCom), offsetof(SiAllPdus, m.msg.parmCom)}
#define MP(msg) \
    {SI_BE_MPAIR, 0, offsetof(SiAllPdus, m.msg.biccMsgCom), offsetof(SiAllPdus, m.msg.msgCom)}
// clang-format on

const SiBodyEnt kInitAddress[] = {
    R(initAddress, natConInd),
    R(initAddress, fwdCallInd),
    R(initAddress, cgPtyCat),
    R(initAddress, txMedReq),
    R(initAddress, usrServInfo),
    R(initAddress, cdPtyNum),
    R(initAddress, tranNetSel),
    R(initAddress, callRef),
    R(initAddress, cgPtyNum),
    R(initAddress, opFwdCalInd),
    R(initAddress, redirgNum),
    R(initAddress, redirInfo),
    R(initAddress, cugIntCode),
    R(initAddress, connReq),
    R(initAddress, origCdNum),
    R(initAddress, usr2UsrInfo),
    R(initAddress, accTrans),
    R(initAddress, appTransParam),
    R(initAddress, chargeNum),
    R(initAddress, origLineInf),
    R(initAddress, usr2UsrInd),
    R(initAddress, propDly),
    R(initAddress, usrServInfo1),
    R(initAddress, netFac),
    R(initAddress, orgPteCde),
    R(initAddress, genDigits),
    R(initAddress, genNmb),
    R(initAddress, remotOper),
    PP(initAddress),
    R(initAddress, notifInd),
    R(initAddress, serviceAct),
    R(initAddress, mlppPrec),
    R(initAddress, txMedReqPr),
    R(initAddress, businessGrp),
    R(initAddress, carrierId),
    R(initAddress, carSelInf),
    R(initAddress, egress),
    R(initAddress, genAddr),
    R(initAddress, infoReqInd),
    R(initAddress, jurisInf),
    R(initAddress, netTransport),
    R(initAddress, specProcReq),
    R(initAddress, transReq),
    R(initAddress, cirAssignMap),
    R(initAddress, genName),
    R(initAddress, hopCount),
    R(initAddress, opServInfo),
    R(initAddress, serviceCode),
    R(initAddress, locNum),
    R(initAddress, msgAreaInfo),
    R(initAddress, contractorNum),
    R(initAddress, cgNumNonNotRsn),
    R(initAddress, addUsrId),
    R(initAddress, carrierInfoTrans),
    R(initAddress, cCSS),
    R(initAddress, netMngmtCtrls),
    R(initAddress, cirAssMap),
    R(initAddress, callDivTrtmnt),
    R(initAddress, cdINNum),
    R(initAddress, callOffTrtmnt),
    R(initAddress, confTrtmnt),
    R(initAddress, uIDCapInd),
    R(initAddress, collCallReq),
    R(initAddress, freePhone),
    R(initAddress, scfId),
    R(initAddress, corrId),
};
// The pair stands behind 23 records, which siBodyAnswer numbers 1313 to 1335. It has its own
// numbers 1338 and 1342, so msgAreaInfo is reported as 1343 and bckGVNS as 1344.
const SiBodyEnt kAnswer[] = {
    R(answer, bckCalInd),   R(answer, optBckCalInd), R(answer, connNum),   R(answer, callRef),
    R(answer, usr2UsrInd),  R(answer, usr2UsrInfo),  R(answer, accTrans),  R(answer, appTransParam),
    R(answer, notifInd),    R(answer, cllHstry),     R(answer, genNmb),    R(answer, txMedUsed),
    R(answer, echoControl), R(answer, accDelInfo),   R(answer, redirNum),  R(answer, netFac),
    R(answer, remotOper),   R(answer, serviceAct),   R(answer, redirRstr), R(answer, businessGrp),
    R(answer, infoInd),     R(answer, netTransport), R(answer, connReq),   PP(answer),
    R(answer, msgAreaInfo), R(answer, bckGVNS),
};
const SiBodyEnt kPassAlong[] = {
    R(passAlong, passAlng),
};
// The order of the entries is the order on the wire, so accTrans is unpacked first and reported as
// 1418, while usr2UsrInfo comes last with 1420.
const SiBodyEnt kUsr2Usr[] = {
    R(usr2Usr, accTrans),
    R(usr2Usr, callRef),
    R(usr2Usr, usr2UsrInfo),
};
// Matches kSuspend member for member but points into the resume structure, so a caller has to fill
// or read m.resume with this body and m.suspend with the other.
const SiBodyEnt kResume[] = {
    R(resume, suspResInd),
    R(resume, callRef),
};
const SiBodyEnt kSuspend[] = {
    R(suspend, suspResInd),
    R(suspend, callRef),
};
// The pair is entry 11, counted from 0. With err0 554 it takes 565 for the BICC member and 566 for
// the other; netFac goes on at 567 and cdPtyNum ends the body at 573.
const SiBodyEnt kRelease[] = {
    R(release, causeDgn),     R(release, redirInfo),  R(release, redirNum),
    R(release, redirgNum),    R(release, callRef),    R(release, cugIntCode),
    R(release, sigPointCode), R(release, accTrans),   R(release, usr2UsrInfo),
    R(release, auCongLvl),    R(release, accDelInfo), PP(release),
    R(release, netFac),       R(release, redirRstr),  R(release, usr2UsrInd),
    R(release, chargeNum),    R(release, genAddr),    R(release, serviceAct),
    R(release, cdPtyNum),
};
// Takes causeDgn from the relComplete structure, while kStaCause takes the one in release.
const SiBodyEnt kRelRsp[] = {
    R(relComplete, causeDgn),
};
// The 33 entries use 34 numbers, 221 to 254, because the pair counts twice: it takes 236 and 237,
// and cllDivr follows at 238. kDefCalMod starts right behind at 255, so one more entry here would
// make the two ranges overlap.
const SiBodyEnt kAcm[] = {
    R(addrComplete, bckCalInd),     R(addrComplete, connReq),
    R(addrComplete, optBckCalInd),  R(addrComplete, causeDgn),
    R(addrComplete, connNum),       R(addrComplete, callRef),
    R(addrComplete, usr2UsrInd),    R(addrComplete, usr2UsrInfo),
    R(addrComplete, redirInfo),     R(addrComplete, accTrans),
    R(addrComplete, appTransParam), R(addrComplete, txMedUsed),
    R(addrComplete, echoControl),   R(addrComplete, accDelInfo),
    R(addrComplete, redirNum),      PP(addrComplete),
    R(addrComplete, cllDivr),       R(addrComplete, netFac),
    R(addrComplete, remotOper),     R(addrComplete, serviceAct),
    R(addrComplete, redirRstr),     R(addrComplete, businessGrp),
    R(addrComplete, infoInd),       R(addrComplete, netTransport),
    R(addrComplete, notifInd),      R(addrComplete, msgAreaInfo),
    R(addrComplete, chargeInfo),    R(addrComplete, chargeInfoType),
    R(addrComplete, chargeInfoDly), R(addrComplete, carrierInfoTrans),
    R(addrComplete, confTrtmnt),    R(addrComplete, uIDActionInd),
    R(addrComplete, cCNR),
};
// Serves the connection status types 1, 2 and 3 alike, so the body does not tell them apart; only
// evntType does.
const SiBodyEnt kCalMod[] = {
    R(calModReq, caModInd),
    R(calModReq, callRef),
    R(calModReq, usr2UsrInfo),
};
// The pair is entry 12, counted from 0, and takes 270 and 271. The records behind it are numbered
// 272 to 285, right up to kDefFot at 286.
const SiBodyEnt kCpg[] = {
    R(callProgress, evntInfo),
    R(callProgress, causeDgn),
    R(callProgress, callRef),
    R(callProgress, bckCalInd),
    R(callProgress, optBckCalInd),
    R(callProgress, accTrans),
    R(callProgress, appTransParam),
    R(callProgress, usr2UsrInd),
    R(callProgress, usr2UsrInfo),
    R(callProgress, txMedUsed),
    R(callProgress, accDelInfo),
    R(callProgress, redirNum),
    PP(callProgress),
    R(callProgress, cllDivr),
    R(callProgress, netFac),
    R(callProgress, remotOper),
    R(callProgress, serviceAct),
    R(callProgress, redirRstr),
    R(callProgress, businessGrp),
    R(callProgress, infoInd),
    R(callProgress, netTransport),
    R(callProgress, notifInd),
    R(callProgress, callXferNum),
    R(callProgress, bckGVNS),
    R(callProgress, confTrtmnt),
    R(callProgress, uIDActionInd),
    R(callProgress, cCNR),
};
const SiBodyEnt kFot[] = {
    R(fwdTransfer, callRef),
};
// With err0 287 the pair takes 298 and 299, and businessGrp, the last of 16 entries, gets 303.
const SiBodyEnt kInf[] = {
    R(information, infoInd),     R(information, cgPtyCat),  R(information, cgPtyNum),
    R(information, connNum),     R(information, chargeNum), R(information, usr2UsrInfo),
    R(information, index),       R(information, redirgNum), R(information, callRef),
    R(information, connReq),     R(information, accTrans),  PP(information),
    R(information, netFac),      R(information, redirInfo), R(information, origLineInf),
    R(information, businessGrp),
};
// The first three records take 304 to 306, the pair 307 and 308, and the last two records 309 and
// 310.
const SiBodyEnt kInr[] = {
    R(informReq, infoReqInd), R(informReq, connReq),      R(informReq, callRef), PP(informReq),
    R(informReq, netFac),     R(informReq, netTransport),
};
const SiBodyEnt kSam[] = {
    R(subsqntAddr, subNum),
};
// Both pairs lead the body, so its first two entries use four numbers: 312 and 313 for the message
// pair, 314 and 315 for the parameter pair. txMedUsed, the third entry, therefore gets 316.
const SiBodyEnt kNrm[] = {
    MP(netResMgt),
    PP(netResMgt),
    R(netResMgt, txMedUsed),
    R(netResMgt, echoControl),
};
// A request carries one member of each pair and so has three records on the wire here; an
// indication has five, because siPkIndBody writes both members.
const SiBodyEnt kIdr[] = {
    R(identReq, mcidReq),
    MP(identReq),
    PP(identReq),
};
// The records behind the pairs start at 328, since mcidRsp and the two pairs use 323 to 327.
const SiBodyEnt kIrs[] = {
    R(identRsp, mcidRsp),  MP(identRsp),          PP(identRsp),
    R(identRsp, cgPtyNum), R(identRsp, accTrans), R(identRsp, genNmb),
};
// chargeInfoType goes in front of chargeInfo here, while kAcm has them the other way round.
const SiBodyEnt kCrg[] = {
    R(charge, chargeInfoType),
    R(charge, chargeInfo),
};
// This is the order of the request. The indication carries the same entries in exactly the reverse
// order, from kIndSgm, so a record added to one table needs its counterpart in the other.
const SiBodyEnt kSgm[] = {
    R(segmentation, accTrans),  R(segmentation, usr2UsrInfo), MP(segmentation),
    R(segmentation, genDigits), R(segmentation, notifInd),    R(segmentation, genNmb),
};
// The two pairs use up 453 to 456, so remotOper, the third entry, is reported as 457.
const SiBodyEnt kFac[] = {
    MP(facility),
    PP(facility),
    R(facility, remotOper),
    R(facility, serviceAct),
    R(facility, callXferNum),
    R(facility, accTrans),
    R(facility, notifInd),
};
// Used for facility type 1 in requests and indications and, through siIndBody, for indications of
// type 5 as well. A change here changes what both types carry.
const SiBodyEnt kFar[] = {
    R(facilReq, facInd),  R(facilReq, cdPtyNum), R(facilReq, cgPtyNum), R(facilReq, usr2UsrInd),
    R(facilReq, callRef), PP(facilReq),          R(facilReq, connReq),
};
// Has no pair, so each number is simply 470 plus the index, up to 475 for callRef.
const SiBodyEnt kFrj[] = {
    R(facilRejct, facInd),   R(facilRejct, causeDgn),   R(facilRejct, cdPtyNum),
    R(facilRejct, cgPtyNum), R(facilRejct, usr2UsrInd), R(facilRejct, callRef),
};
// The same members as in kFad with facInfInd put in second place, taken from the facilInf
// structure.
const SiBodyEnt kFai[] = {
    R(facilInf, facInd),   R(facilInf, facInfInd), R(facilInf, cdPtyNum),
    R(facilInf, cgPtyNum), R(facilInf, callRef),
};
const SiBodyEnt kFad[] = {
    R(facilDeact, facInd),
    R(facilDeact, cdPtyNum),
    R(facilDeact, cgPtyNum),
    R(facilDeact, callRef),
};
// callRef comes before usr2UsrInd here, while kFar has them the other way round. The order is
// otherwise the same, so taking one body for the other goes wrong only from the fourth record on.
const SiBodyEnt kFaa[] = {
    R(facilAccpt, facInd),  R(facilAccpt, cdPtyNum),   R(facilAccpt, cgPtyNum),
    R(facilAccpt, callRef), R(facilAccpt, usr2UsrInd), PP(facilAccpt),
    R(facilAccpt, connReq),
};
const SiBodyEnt kStaCot[] = {
    R(continuity, contInd),
};
// Borrows the release structure, so a caller sending this status puts its cause in
// m.release.causeDgn.
const SiBodyEnt kStaCause[] = {
    R(release, causeDgn),
};
// Names one record of initAddress; the other records of that structure are neither packed nor
// written with this body.
const SiBodyEnt kStaNatCon[] = {
    R(initAddress, natConInd),
};
// The two pairs take 661 to 664, so optBckCalInd behind them gets 665.
const SiBodyEnt kStaPre[] = {
    R(preRelease, appTransParam), MP(preRelease), PP(preRelease), R(preRelease, optBckCalInd),
    R(preRelease, opFwdCalInd),
};
// Starts with both pairs, which take 667 to 670; callXferRef follows at 671.
const SiBodyEnt kStaLop[] = {
    MP(loopPrev),
    PP(loopPrev),
    R(loopPrev, callXferRef),
    R(loopPrev, loopPrevInd),
};
const SiBodyEnt kStaApm[] = {
    R(appTrans, appTransParam),
    MP(appTrans),
    PP(appTrans),
};
// Both records have their place on the wire even when absent, then as a presence octet 0.
// siBodySta uses this one body for six status types.
const SiBodyEnt kStaGrp[] = {
    R(cirGrpBlk, cgsmti),
    R(cirGrpBlk, rangStat),
};
const SiBodyEnt kStaGrs[] = {
    R(cirGrpRes, rangStat),
};
// kStaGrs with cirAssignMap added behind the range. Nothing in the body says whether the map
// follows, so sender and reader have to choose the same table from the type.
const SiBodyEnt kStaGrsMap[] = {
    R(cirGrpRes, rangStat),
    R(cirGrpRes, cirAssignMap),
};

// The count comes from sizeof, so a new entry is picked up without a change here, but it moves the
// numbers of the entries behind it. The two zeros at the end make the pair use the running
// numbers. A count above 255 or an offset above 65535 does not compile, because braces refuse to
// narrow a constant that does not fit.
const SiBodyDef kDefAcm = {
    "Acm", kAcm, sizeof kAcm / sizeof kAcm[0], offsetof(SiAllPdus, m.addrComplete.endOp), 221,
    0,     0};
const SiBodyDef kDefCalMod = {"CalMod",
                              kCalMod,
                              sizeof kCalMod / sizeof kCalMod[0],
                              offsetof(SiAllPdus, m.calModReq.endOp),
                              255,
                              0,
                              0};
const SiBodyDef kDefCpg = {
    "Cpg", kCpg, sizeof kCpg / sizeof kCpg[0], offsetof(SiAllPdus, m.callProgress.endOp), 258,
    0,     0};
const SiBodyDef kDefFot = {
    "Fot", kFot, sizeof kFot / sizeof kFot[0], offsetof(SiAllPdus, m.fwdTransfer.endOp), 286, 0, 0};
const SiBodyDef kDefInf = {
    "Inf", kInf, sizeof kInf / sizeof kInf[0], offsetof(SiAllPdus, m.information.endOp), 287, 0, 0};
const SiBodyDef kDefInr = {
    "Inr", kInr, sizeof kInr / sizeof kInr[0], offsetof(SiAllPdus, m.informReq.endOp), 304, 0, 0};
const SiBodyDef kDefSam = {
    "Sam", kSam, sizeof kSam / sizeof kSam[0], offsetof(SiAllPdus, m.subsqntAddr.endOp), 311, 0, 0};
const SiBodyDef kDefNrm = {
    "Nrm", kNrm, sizeof kNrm / sizeof kNrm[0], offsetof(SiAllPdus, m.netResMgt.endOp), 312, 0, 0};
const SiBodyDef kDefIdr = {
    "Idr", kIdr, sizeof kIdr / sizeof kIdr[0], offsetof(SiAllPdus, m.identReq.endOp), 318, 0, 0};
const SiBodyDef kDefIrs = {
    "Irs", kIrs, sizeof kIrs / sizeof kIrs[0], offsetof(SiAllPdus, m.identRsp.endOp), 323, 0, 0};
const SiBodyDef kDefCrg = {
    "Crg", kCrg, sizeof kCrg / sizeof kCrg[0], offsetof(SiAllPdus, m.charge.endOp), 331, 0, 0};
const SiBodyDef kDefSgm = {
    "Sgm", kSgm, sizeof kSgm / sizeof kSgm[0], offsetof(SiAllPdus, m.segmentation.endOp), 333,
    0,     0};
const SiBodyDef kDefFac = {
    "Fac", kFac, sizeof kFac / sizeof kFac[0], offsetof(SiAllPdus, m.facility.endOp), 453, 0, 0};
const SiBodyDef kDefFar = {
    "Far", kFar, sizeof kFar / sizeof kFar[0], offsetof(SiAllPdus, m.facilReq.endOp), 462, 0, 0};
const SiBodyDef kDefFrj = {
    "Frj", kFrj, sizeof kFrj / sizeof kFrj[0], offsetof(SiAllPdus, m.facilRejct.endOp), 470, 0, 0};
const SiBodyDef kDefFai = {
    "Fai", kFai, sizeof kFai / sizeof kFai[0], offsetof(SiAllPdus, m.facilInf.endOp), 476, 0, 0};
const SiBodyDef kDefFad = {
    "Fad", kFad, sizeof kFad / sizeof kFad[0], offsetof(SiAllPdus, m.facilDeact.endOp), 481, 0, 0};
const SiBodyDef kDefFaa = {
    "Faa", kFaa, sizeof kFaa / sizeof kFaa[0], offsetof(SiAllPdus, m.facilAccpt.endOp), 485, 0, 0};
const SiBodyDef kDefStaCot = {"StaCot",
                              kStaCot,
                              sizeof kStaCot / sizeof kStaCot[0],
                              offsetof(SiAllPdus, m.continuity.endOp),
                              657,
                              0,
                              0};
// endOp is 0 here, so unpacking leaves the endOp of release as it was, while siBodyRelease clears
// it.
const SiBodyDef kDefStaCause = {
    "StaCause", kStaCause, sizeof kStaCause / sizeof kStaCause[0], 0, 658, 0, 0};
const SiBodyDef kDefStaNatCon = {"StaNatCon",
                                 kStaNatCon,
                                 sizeof kStaNatCon / sizeof kStaNatCon[0],
                                 offsetof(SiAllPdus, m.initAddress.endOp),
                                 659,
                                 0,
                                 0};
// Five entries use seven numbers, 660 to 666, as each of the two pairs counts twice; kDefStaLop
// starts at 667.
const SiBodyDef kDefStaPre = {"StaPre",
                              kStaPre,
                              sizeof kStaPre / sizeof kStaPre[0],
                              offsetof(SiAllPdus, m.preRelease.endOp),
                              660,
                              0,
                              0};
const SiBodyDef kDefStaLop = {"StaLop",
                              kStaLop,
                              sizeof kStaLop / sizeof kStaLop[0],
                              offsetof(SiAllPdus, m.loopPrev.endOp),
                              667,
                              0,
                              0};
// Three entries use the five numbers 673 to 677, and kDefStaGrp goes on at 678.
const SiBodyDef kDefStaApm = {"StaApm",
                              kStaApm,
                              sizeof kStaApm / sizeof kStaApm[0],
                              offsetof(SiAllPdus, m.appTrans.endOp),
                              673,
                              0,
                              0};
const SiBodyDef kDefStaGrp = {"StaGrp",
                              kStaGrp,
                              sizeof kStaGrp / sizeof kStaGrp[0],
                              offsetof(SiAllPdus, m.cirGrpBlk.endOp),
                              678,
                              0,
                              0};
const SiBodyDef kDefStaGrs = {"StaGrs",
                              kStaGrs,
                              sizeof kStaGrs / sizeof kStaGrs[0],
                              offsetof(SiAllPdus, m.cirGrpRes.endOp),
                              680,
                              0,
                              0};
// Fills the same structure as kDefStaGrs and clears the same endOp, but has its own numbers 681
// and 682, so an error number tells which of the two bodies was being read.
const SiBodyDef kDefStaGrsMap = {"StaGrsMap",
                                 kStaGrsMap,
                                 sizeof kStaGrsMap / sizeof kStaGrsMap[0],
                                 offsetof(SiAllPdus, m.cirGrpRes.endOp),
                                 681,
                                 0,
                                 0};

// Bodies that only indications carry, or carry in their own order.
const SiBodyEnt kIndExit[] = {R(exit, grpNum)};
// The pair takes two places in siPkIndBody, so the six entries make seven places and a failing
// accTrans is reported as errBase plus 6.
const SiBodyEnt kIndSgm[] = {
    R(segmentation, genNmb), R(segmentation, notifInd),    R(segmentation, genDigits),
    MP(segmentation),        R(segmentation, usr2UsrInfo), R(segmentation, accTrans),
};
const SiBodyEnt kIndStaGrq[] = {R(cirGrpQryRes, rangStat), R(cirGrpQryRes, cirSteInd)};
// err0 is 0 in this and the next two definitions: siPkIndBody takes its base number from the
// caller and siUnpkIndBody reports none. The counts 1, 6 and 2 are written out, so they have to be
// changed together with their tables.
const SiBodyDef kDefIndExit = {"Exit", kIndExit, 1, offsetof(SiAllPdus, m.exit.endOp), 0, 0, 0};
const SiBodyDef kDefIndSgm = {"Sgm", kIndSgm, 6, offsetof(SiAllPdus, m.segmentation.endOp),
                              0,     0,       0};
const SiBodyDef kDefIndStaGrq = {"StaGrq", kIndStaGrq, 2, offsetof(SiAllPdus, m.cirGrpQryRes.endOp),
                                 0,        0,          0};

} // namespace

// A count of 0 keeps the loops away from the null table and endOp 0 skips the clearing, so this
// body packs and unpacks as nothing and gives ROK. Callers can use it without a special case.
extern "C" const SiBodyDef siBodyNone = {"None", nullptr, 0, 0, 0, 0, 0};
// Running numbers would give the pair 1204 and 1205, but it has 1207 for the BICC member and 1211
// for the other. Counting resumes from errOther, so corrId, the last entry, gets 1248.
extern "C" const SiBodyDef siBodyInitAddress = {"InitAddress",
                                                kInitAddress,
                                                sizeof kInitAddress / sizeof kInitAddress[0],
                                                offsetof(SiAllPdus, m.initAddress.endOp),
                                                1176,
                                                1207,
                                                1211};
extern "C" const SiBodyDef siBodyAnswer = {"Answer",
                                           kAnswer,
                                           sizeof kAnswer / sizeof kAnswer[0],
                                           offsetof(SiAllPdus, m.answer.endOp),
                                           1313,
                                           1338,
                                           1342};
extern "C" const SiBodyDef siBodyPassAlong = {"PassAlong",
                                              kPassAlong,
                                              sizeof kPassAlong / sizeof kPassAlong[0],
                                              offsetof(SiAllPdus, m.passAlong.endOp),
                                              1413,
                                              0,
                                              0};
extern "C" const SiBodyDef siBodyUsr2Usr = {"Usr2Usr",
                                            kUsr2Usr,
                                            sizeof kUsr2Usr / sizeof kUsr2Usr[0],
                                            offsetof(SiAllPdus, m.usr2Usr.endOp),
                                            1418,
                                            0,
                                            0};
extern "C" const SiBodyDef siBodyResume = {
    "Resume", kResume, sizeof kResume / sizeof kResume[0], offsetof(SiAllPdus, m.resume.endOp), 617,
    0,        0};
extern "C" const SiBodyDef siBodySuspend = {"Suspend",
                                            kSuspend,
                                            sizeof kSuspend / sizeof kSuspend[0],
                                            offsetof(SiAllPdus, m.suspend.endOp),
                                            807,
                                            0,
                                            0};
// The zeros for errBicc and errOther leave the pair on the running numbers, unlike in
// siBodyInitAddress and siBodyAnswer.
extern "C" const SiBodyDef siBodyRelease = {"Release",
                                            kRelease,
                                            sizeof kRelease / sizeof kRelease[0],
                                            offsetof(SiAllPdus, m.release.endOp),
                                            554,
                                            0,
                                            0};
extern "C" const SiBodyDef siBodyRelRsp = {"RelRsp",
                                           kRelRsp,
                                           sizeof kRelRsp / sizeof kRelRsp[0],
                                           offsetof(SiAllPdus, m.relComplete.endOp),
                                           586,
                                           0,
                                           0};

// Types 9, 13, 15 to 17 and those above 18 get siBodyNone, so the result is never null. siIndBody
// also calls this for indications, but only after it has handled types 9 and 18 itself; a new case
// here therefore applies to both directions.
extern "C" const SiBodyDef *siBodyCnSt(U8 evntType)
{
    switch (evntType) {
    case 0:
        return &kDefAcm;
    case 1:
        return &kDefCalMod;
    case 2:
        return &kDefCalMod;
    case 3:
        return &kDefCalMod;
    case 4:
        return &kDefCpg;
    case 5:
        return &kDefFot;
    case 6:
        return &kDefInf;
    case 7:
        return &kDefInr;
    case 8:
        return &kDefSam;
    case 10:
        return &kDefNrm;
    case 11:
        return &kDefIdr;
    case 12:
        return &kDefIrs;
    case 14:
        return &kDefCrg;
    case 18:
        return &kDefSgm;
    default:
        return &siBodyNone;
    }
}

// Type 5 gets its own body here, which holds for requests only: siIndBody replaces it with kDefFar
// before it would call this function.
extern "C" const SiBodyDef *siBodyFac(U8 evntType)
{
    switch (evntType) {
    case 0:
        return &kDefFac;
    case 1:
        return &kDefFar;
    case 2:
        return &kDefFrj;
    case 3:
        return &kDefFai;
    case 4:
        return &kDefFad;
    case 5:
        return &kDefFaa;
    default:
        return &siBodyNone;
    }
}

// The numbers are not grouped by body: of the types 28 to 35, type 30 carries only the range, 33
// the range with the map, and the other six share kDefStaGrp.
extern "C" const SiBodyDef *siBodySta(U8 evntType)
{
    switch (evntType) {
    case 4:
        return &kDefStaCot;
    case 7:
        return &kDefStaCause;
    case 9:
        return &kDefStaNatCon;
    case 25:
        return &kDefStaPre;
    case 26:
        return &kDefStaLop;
    case 27:
        return &kDefStaApm;
    case 28:
        return &kDefStaGrp;
    case 29:
        return &kDefStaGrp;
    case 31:
        return &kDefStaGrp;
    case 32:
        return &kDefStaGrp;
    case 34:
        return &kDefStaGrp;
    case 35:
        return &kDefStaGrp;
    case 30:
        return &kDefStaGrs;
    case 33:
        return &kDefStaGrsMap;
    default:
        return &siBodyNone;
    }
}

// The two kinds of empty answer differ: &siBodyNone means that the event has a body place with no
// records for this type, null that the event has no body. A caller has to test for null before it
// passes the result on, since the packers read through it at once.
extern "C" const SiBodyDef *siIndBody(U8 event, U8 evntType)
{
    switch (event) {
    case SI_IND_CONCFM:
        return &siBodyAnswer;
    case SI_IND_CONIND:
        return &siBodyInitAddress;
    case SI_IND_DATIND:
        // Only type 0 selects the pass-along body; each other value, known or not, is taken as
        // user-to-user data.
        return evntType == 0 ? &siBodyPassAlong : &siBodyUsr2Usr;
    case SI_IND_RESMIND:
        return &siBodyResume;
    case SI_IND_SUSPIND:
        return &siBodySuspend;
    case SI_IND_RELCFM:
        return &siBodyRelRsp;
    case SI_IND_RELIND:
        return &siBodyRelease;
    case SI_IND_CNSTIND:
        // Type 9 has no records as a request but carries grpNum as an indication, and type 18
        // carries its records in the reverse order. The remaining types share the request bodies.
        return evntType == 9 ? &kDefIndExit : evntType == 18 ? &kDefIndSgm : siBodyCnSt(evntType);
    case SI_IND_FACIND:
        // Records and endOp then belong to m.facilReq, so a sender of a type 5 indication has to
        // fill that structure and a reader finds the result there, not in m.facilAccpt.
        return evntType == 5 ? &kDefFar : siBodyFac(evntType); // FAA as FAR
    case SI_IND_STAIND:
        // The types are listed one by one instead of being passed on by default, because the two
        // directions differ. Types 1 and 2 carry a cause only as indications, and type 30, which
        // has a range as a request, ends at siBodyNone here.
        switch (evntType) {
        case 1:
        case 2:
        case 7:
            return &kDefStaCause;
        case 4:
        case 9:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
            return siBodySta(evntType);
        case 6:
            return &kDefIndStaGrq;
        // Gives the same body as type 33, which reaches it through siBodySta; a request of type 37
        // has no records.
        case 37:
            return &kDefStaGrsMap;
        // Types 39 to 44 carry the range alone, in the cirGrpRes structure, and have records only
        // as indications.
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
            return &kDefStaGrs;
        default:
            return &siBodyNone;
        }
    default:
        return nullptr;
    }
}
