// Parameter tables: name code, length limits and the fields bit by bit, low bits first within an
// octet. O closes an octet as it is, E closes it as the last of its group (bit 8 set), K does so
// and keeps bit 8 for the extension octets (X) that may follow.
#include "si_dbparm.h"

namespace sidb {
namespace {

// Builds one constant description per parameter: a name code and length limits together with an
// ordered list of tokens, where a token ties some bits of the coded octets to a field of a C
// record. All the tables take the same path: the token list of a PARM line goes to mk, which fills
// the object, and the generated p function keeps that object and hands out a reference to it. The
// tables share no changing state and none refers to another. Where ITU-T and ANSI lay out a
// parameter differently, each has its own table over the same record type.
constexpr U32 O = MF_TF_OCT, E = MF_TF_EXT, K = MF_TF_EXTKEEP, X = MF_TF_EXTOCT, S = MF_TF_SKIPEXT;

// R is only named in the return type and in sizeof, so it cannot be deduced and the caller must
// give it. PARM passes the same R here that it puts into the function's return type. The token
// vector is taken by value because PARM hands over a braced list, which becomes a temporary that
// this function may then empty.
template <class R>
P<R> mk(U8 id, const char *name, U32 lo, U32 hi, std::vector<Tkn> t)
{
    // The object starts from its default construction and is filled member by member. A member
    // added to P later therefore needs either an assignment here or an initialiser of its own, or
    // the tables will carry whatever default construction leaves in it.
    P<R> p;
    // The code is one octet and is not unique over all the tables. 0x25 belongs both to cirAssMap
    // with 5 octets and to cirAssignMap with 4, 0xC0 to genNmb and genAddr, and 0xF1 to
    // carrierInfoTrans and tBits. A code therefore identifies a parameter only within one variant,
    // and a lookup over all the tables by code alone would be ambiguous. Pick the table by its
    // function instead.
    p.id = id;
    // The names are string literals, which live as long as the program, so keeping just the
    // pointer would be enough. They repeat as well: four tables are called rangStat and both
    // called party number tables are cdPtyNum, so a name in a trace does not tell which layout was
    // used.
    p.name = name;
    // Limits count the octets of the contents, without name code or length octet. The minimum is
    // what must be there when extension octets are absent and strings are at their shortest.
    // connReq starts with 24 + 16 bits, which makes its minimum 5, and the ANSI form with a 24-bit
    // point code starts at 6. A minimum below the sum of the plain fields means that trailing
    // octets may be missing: redirInfo describes two octets but accepts one, and connReq may end
    // before protClass and credit.
    p.minLen = lo;
    // The maximum has to move with the string limits in the token list, since the two are written
    // separately and nothing here compares them. rangStat with status is 1 range octet plus up to
    // 32 status octets, giving 33, while the ANSI form allows 3 status octets and so ends at 4.
    // Three parmCom entries of 2 octets make 6, and three biccParmCom entries with their extension
    // octet make 9. tLong goes the other way on purpose: it describes one octet and allows three.
    p.maxLen = hi;
    // Moving matters because a token can itself own further token lists through its branches, and
    // a copy would duplicate the whole tree. The parameter t is not used after this. An empty list
    // is valid: endOp gives no tokens and both its limits are 0.
    p.tkns = std::move(t);
    // This is the size of the record in memory, padding included, and has nothing to do with the
    // coded length. The token offsets are counted from the start of the same record, so the R
    // given to PARM must be the R named in its tokens. A Tkn does not carry the record type, so a
    // token copied from another table with the wrong record still compiles and would point at an
    // unrelated place.
    p.recSize = sizeof(R);
    return p;
}

// Wraps a single token inside a PARM list to give it a default value, leaving the neighbouring
// tokens as they are. The token comes in by value, so the change is made to a private copy that is
// then returned. Three tables use it: satInd gets 0, the calling party category gets 10 and the
// hop counter gets 31, the largest number that its 5 bits can hold.
Tkn withDef(Tkn t, U32 def)
{
    // The default is a plain number and is not checked against the width of the field. For
    // hopCount, 31 is binary 11111 and just fits, while 32 would need a sixth bit and run into the
    // spare bits that begin at bit 5.
    t.def = def;
    return t;
}

}  // namespace

// Makes a function p##fn around a static local object. The table is built at the first call,
// exactly once even if several threads arrive together, and later calls return the same object, so
// callers may keep the reference or compare addresses. Building on demand also means that a static
// object in another source file can use a table during its own construction without depending on
// initialisation order. The variable arguments are needed because the token list contains commas.
// List order is coding order: tokens are laid down one after another, so moving one changes the
// format and not just the layout of the source.
#define PARM(fn, R, id, nm, lo, hi, ...)                                  \
    const P<R> &p##fn()                                                   \
    {                                                                     \
        static const P<R> p = mk<R>(id, nm, lo, hi, {__VA_ARGS__});       \
        return p;                                                         \
    }

// ---- numbers: nature of address and odd/even, then the number's own octet, then the digits ----
#define NUM_OCT1(R, nai) F8(R, nai, 7, 0, 0), F8(R, oddEven, 1, 7, O)

// Worked example for the two leading octets: nature of address 3 fills the low 7 bits and an odd
// digit count sets bit 8, giving 0x83. Numbering plan 1 starts at bit position 4 and the inn
// indicator 0 sits at position 7, giving 0x10. Those octets are the minimum of 2, and 12 octets of
// address signals raise it to 14. With two digits in an octet, the odd/even flag is what tells
// whether the last half octet is a digit or filler. The ANSI table below differs in allowing 8
// signal octets, so it ends at 10.
PARM(CdPtyNum, SiCdPtyNum, 0x04, "cdPtyNum", 2, 14, NUM_OCT1(SiCdPtyNum, natAddrInd),
     F8(SiCdPtyNum, spare, 4, 0, 0), F8(SiCdPtyNum, numPlan, 3, 4, 0), F8(SiCdPtyNum, innInd, 1, 7, O),
     FSTR(SiCdPtyNum, addrSig, 0, 12))
PARM(ACdPtyNum, SiCdPtyNum, 0x04, "cdPtyNum", 2, 10, NUM_OCT1(SiCdPtyNum, natAddrInd),
     F8(SiCdPtyNum, spare, 4, 0, 0), F8(SiCdPtyNum, numPlan, 3, 4, 0), F8(SiCdPtyNum, reserved, 1, 7, O),
     FSTR(SiCdPtyNum, addrSig, 0, 8))
PARM(CgPtyNum, SiCgPtyNum, 0x0A, "cgPtyNum", 2, 12, NUM_OCT1(SiCgPtyNum, natAddrInd),
     F8(SiCgPtyNum, scrnInd, 2, 0, 0), F8(SiCgPtyNum, presRest, 2, 2, 0), F8(SiCgPtyNum, numPlan, 3, 4, 0),
     F8(SiCgPtyNum, niInd, 1, 7, O), FSTR(SiCgPtyNum, addrSig, 0, 10))
PARM(ACgPtyNum, SiCgPtyNum, 0x0A, "cgPtyNum", 2, 12, NUM_OCT1(SiCgPtyNum, natAddrInd),
     F8(SiCgPtyNum, scrnInd, 2, 0, 0), F8(SiCgPtyNum, presRest, 2, 2, 0), F8(SiCgPtyNum, numPlan, 3, 4, 0),
     F8(SiCgPtyNum, spare, 1, 7, O), FSTR(SiCgPtyNum, addrSig, 0, 10))
PARM(RedirgNum, SiRedirgNum, 0x0B, "redirgNum", 2, 12, NUM_OCT1(SiRedirgNum, natAddr),
     F8(SiRedirgNum, spare1, 2, 0, 0), F8(SiRedirgNum, presRest, 2, 2, 0), F8(SiRedirgNum, numPlan, 3, 4, 0),
     F8(SiRedirgNum, spare2, 1, 7, O), FSTR(SiRedirgNum, addrSig, 0, 10))
PARM(OrigCdNum, SiOrigCdNum, 0x28, "origCdNum", 2, 12, NUM_OCT1(SiOrigCdNum, natAddr),
     F8(SiOrigCdNum, spare1, 2, 0, 0), F8(SiOrigCdNum, presRest, 2, 2, 0), F8(SiOrigCdNum, numPlan, 3, 4, 0),
     F8(SiOrigCdNum, spare2, 1, 7, O), FSTR(SiOrigCdNum, addrSig, 0, 10))
PARM(CdINNum, SiCdINNum, 0x6F, "cdINNum", 2, 12, NUM_OCT1(SiCdINNum, natAddr),
     F8(SiCdINNum, spare1, 2, 0, 0), F8(SiCdINNum, presRest, 2, 2, 0), F8(SiCdINNum, numPlan, 3, 4, 0),
     F8(SiCdINNum, spare2, 1, 7, O), FSTR(SiCdINNum, addrSig, 0, 10))
PARM(RedirNum, SiRedirNum, 0x0C, "redirNum", 2, 12, NUM_OCT1(SiRedirNum, natAddr),
     F8(SiRedirNum, spare, 4, 0, 0), F8(SiRedirNum, numPlan, 3, 4, 0), F8(SiRedirNum, innInd, 1, 7, O),
     FSTR(SiRedirNum, addrSig, 0, 10))
PARM(ConnectedNum, SiConnectedNum, 0x21, "connNum", 2, 12, NUM_OCT1(SiConnectedNum, natAddr),
     F8(SiConnectedNum, scrnInd, 2, 0, 0), F8(SiConnectedNum, presRest, 2, 2, 0),
     F8(SiConnectedNum, numPlan, 3, 4, 0), F8(SiConnectedNum, spare, 1, 7, O),
     FSTR(SiConnectedNum, addrSig, 0, 10))
PARM(CallXferNum, SiCallXferNum, 0x45, "callXferNum", 2, 12, NUM_OCT1(SiCallXferNum, natAddrInd),
     F8(SiCallXferNum, scrnInd, 2, 0, 0), F8(SiCallXferNum, presRest, 2, 2, 0),
     F8(SiCallXferNum, numPlan, 3, 4, 0), F8(SiCallXferNum, spare, 1, 7, O),
     FSTR(SiCallXferNum, addrSig, 0, 10))
PARM(LocNum, SiLocNum, 0x3F, "locNum", 2, 12, NUM_OCT1(SiLocNum, natAddrInd),
     F8(SiLocNum, scrnInd, 2, 0, 0), F8(SiLocNum, presRest, 2, 2, 0), F8(SiLocNum, numPlan, 3, 4, 0),
     F8(SiLocNum, niInd, 1, 7, O), FSTR(SiLocNum, addrSig, 0, 10))
PARM(GenNum, SiGenNum, 0xC0, "genNmb", 3, 13, FO(SiGenNum, nmbQual), NUM_OCT1(SiGenNum, natAddrInd),
     F8(SiGenNum, scrnInd, 2, 0, 0), F8(SiGenNum, presRest, 2, 2, 0), F8(SiGenNum, numPlan, 3, 4, 0),
     F8(SiGenNum, niInd, 1, 7, O), FSTR(SiGenNum, addrSig, 0, 10))
PARM(SubNum, SiSubNum, 0x05, "subNum", 1, 17, F8(SiSubNum, spare, 7, 0, 0), F8(SiSubNum, oddEven, 1, 7, O),
     FSTR(SiSubNum, addrSig, 0, 16))
PARM(ChargeNum, SiChargeNum, 0xEB, "chargeNum", 2, 12, NUM_OCT1(SiChargeNum, natAddrInd),
     F8(SiChargeNum, reserved, 4, 0, 0), F8(SiChargeNum, numPlan, 3, 4, 0), F8(SiChargeNum, spare, 1, 7, O),
     FSTR(SiChargeNum, addrSig, 0, 10))
PARM(GenAddr, SiGenAddr, 0xC0, "genAddr", 3, 13, FO(SiGenAddr, typeOfAddr), NUM_OCT1(SiGenAddr, natAddr),
     F8(SiGenAddr, reserved, 2, 0, 0), F8(SiGenAddr, presRest, 2, 2, 0), F8(SiGenAddr, numPlan, 3, 4, 0),
     F8(SiGenAddr, spare, 1, 7, O), FSTR(SiGenAddr, addrSig, 0, 10))
PARM(ContractorNum, SiContractorNum, 0xF9, "contractorNum", 2, 12, NUM_OCT1(SiContractorNum, natAddr),
     F8(SiContractorNum, spare1, 4, 0, 0), F8(SiContractorNum, numPlan, 3, 4, 0),
     F8(SiContractorNum, spare2, 1, 7, O), FSTR(SiContractorNum, addrSig, 0, 10))

// ---- indicators ----
PARM(NatConInd, SiNatConInd, 0x06, "natConInd", 1, 1, withDef(F8(SiNatConInd, satInd, 2, 0, 0), 0),
     F8(SiNatConInd, contChkInd, 2, 2, 0), F8(SiNatConInd, echoCntrlDevInd, 1, 4, 0),
     F8(SiNatConInd, spare, 3, 5, O))
PARM(FwdCallInd, SiFwdCallInd, 0x07, "fwdCallInd", 2, 2, F8(SiFwdCallInd, natIntCallInd, 1, 0, 0),
     F8(SiFwdCallInd, end2EndMethInd, 2, 1, 0), F8(SiFwdCallInd, intInd, 1, 3, 0),
     F8(SiFwdCallInd, end2EndInfoInd, 1, 4, 0), F8(SiFwdCallInd, isdnUsrPrtInd, 1, 5, 0),
     F8(SiFwdCallInd, isdnUsrPrtPrfInd, 2, 6, O), F8(SiFwdCallInd, isdnAccInd, 1, 0, 0),
     F8(SiFwdCallInd, sccpMethInd, 2, 1, 0), F8(SiFwdCallInd, spare, 1, 3, 0),
     F8(SiFwdCallInd, natReserved, 4, 4, O))
PARM(AFwdCallInd, SiFwdCallInd, 0x07, "fwdCallInd", 2, 2, F8(SiFwdCallInd, natIntCallInd, 1, 0, 0),
     F8(SiFwdCallInd, end2EndMethInd, 2, 1, 0), F8(SiFwdCallInd, intInd, 1, 3, 0),
     F8(SiFwdCallInd, segInd, 1, 4, 0), F8(SiFwdCallInd, isdnUsrPrtInd, 1, 5, 0),
     F8(SiFwdCallInd, isdnUsrPrtPrfInd, 2, 6, O), F8(SiFwdCallInd, isdnAccInd, 1, 0, 0),
     F8(SiFwdCallInd, sccpMethInd, 2, 1, 0), F8(SiFwdCallInd, spare, 1, 3, 0),
     F8(SiFwdCallInd, natReserved, 4, 4, O))
PARM(CgPtyCat, SiCgPtyCat, 0x09, "cgPtyCat", 1, 1, withDef(FO(SiCgPtyCat, cgPtyCat), 10))
PARM(TxMedReq, SiTxMedReq, 0x02, "txMedReq", 1, 1, FO(SiTxMedReq, trMedReq))
PARM(TxMedUsed, SiTxMedReq, 0x35, "txMedUsed", 1, 1, FO(SiTxMedReq, trMedReq))
PARM(TxMedReqPr, SiTxMedReq, 0x3E, "txMedReqPr", 1, 1, FO(SiTxMedReq, trMedReq))
PARM(BckCalInd, SiBckCalInd, 0x11, "bckCalInd", 2, 2, F8(SiBckCalInd, chrgInd, 2, 0, 0),
     F8(SiBckCalInd, cadPtyStatInd, 2, 2, 0), F8(SiBckCalInd, cadPtyCatInd, 2, 4, 0),
     F8(SiBckCalInd, end2EndMethInd, 2, 6, O), F8(SiBckCalInd, intInd, 1, 0, 0),
     F8(SiBckCalInd, end2EndInfoInd, 1, 1, 0), F8(SiBckCalInd, isdnUsrPrtInd, 1, 2, 0),
     F8(SiBckCalInd, holdInd, 1, 3, 0), F8(SiBckCalInd, isdnAccInd, 1, 4, 0),
     F8(SiBckCalInd, echoCtrlDevInd, 1, 5, 0), F8(SiBckCalInd, sccpMethInd, 2, 6, O))
PARM(OptBckCalInd, SiOptBckCalInd, 0x29, "optBckCalInd", 1, 1, F8(SiOptBckCalInd, inbndInfoInd, 1, 0, 0),
     F8(SiOptBckCalInd, caFwdMayOcc, 1, 1, 0), F8(SiOptBckCalInd, segInd, 1, 2, 0),
     F8(SiOptBckCalInd, mlppUsrInd, 1, 3, 0), F8(SiOptBckCalInd, spare, 4, 4, O))
PARM(OpFwdCalInd, SiOpFwdCalInd, 0x08, "opFwdCalInd", 1, 1, F8(SiOpFwdCalInd, clsdUGrpCaInd, 2, 0, 0),
     F8(SiOpFwdCalInd, segInd, 1, 2, 0), F8(SiOpFwdCalInd, spare, 4, 3, 0),
     F8(SiOpFwdCalInd, clidReqInd, 1, 7, O))
// cause: coding standard keeps bit 8 for the recommendation octet 1a
PARM(CauseDgn, SiCauseDgn, 0x12, "causeDgn", 2, 32, F8(SiCauseDgn, location, 4, 0, 0),
     F8(SiCauseDgn, spare, 1, 4, 0), F8(SiCauseDgn, cdeStand, 2, 5, K),
     F8(SiCauseDgn, recommend, 7, 0, X | K), F8(SiCauseDgn, causeVal, 7, 0, E),
     FSTR(SiCauseDgn, dgnVal, 0, 30))
PARM(ACauseDgn, SiCauseDgn, 0x12, "causeDgn", 2, 32, F8(SiCauseDgn, location, 4, 0, 0),
     F8(SiCauseDgn, spare, 1, 4, 0), F8(SiCauseDgn, cdeStand, 2, 5, K), F8(SiCauseDgn, causeVal, 7, 0, E),
     FSTR(SiCauseDgn, dgnVal, 0, 30))
PARM(RedirInfo, SiRedirInfo, 0x13, "redirInfo", 1, 2, F8(SiRedirInfo, redirInd, 3, 0, 0),
     F8(SiRedirInfo, spare1, 1, 3, 0), F8(SiRedirInfo, origRedirReas, 4, 4, O),
     F8(SiRedirInfo, redirCnt, 3, 0, 0), F8(SiRedirInfo, spare2, 1, 3, 0), F8(SiRedirInfo, redirReas, 4, 4, O))
PARM(CirGrpSupMTypInd, SiCirGrpSupMTypInd, 0x15, "cgsmti", 1, 1,
     FENUM(SiCirGrpSupMTypInd, typeInd, 2, 0, 0, 0, 1),
     F8(SiCirGrpSupMTypInd, spare, 6, 2, O))
// range and status: with the status field (CGB, CGU and their acknowledgements, GRA, CQR) or
// the range alone (GRS, CQM)
PARM(RangStatF, SiRangStat, 0x16, "rangStat", 2, 33, FO(SiRangStat, range), FSTR(SiRangStat, status, 1, 32))
PARM(RangStatR, SiRangStat, 0x16, "rangStat", 1, 1, FO(SiRangStat, range))
PARM(ARangStatF, SiRangStat, 0x16, "rangStat", 2, 4, FO(SiRangStat, range), FSTR(SiRangStat, status, 1, 3))
PARM(ARangStatR, SiRangStat, 0x16, "rangStat", 1, 1, FO(SiRangStat, range))
PARM(FacInd, SiFacInd, 0x18, "facInd", 1, 1, FO(SiFacInd, facInd))
PARM(CugIntCode, SiCugIntCode, 0x1A, "cugIntCode", 4, 4, F8(SiCugIntCode, dig2, 4, 0, 0),
     F8(SiCugIntCode, dig1, 4, 4, O), F8(SiCugIntCode, dig4, 4, 0, 0), F8(SiCugIntCode, dig3, 4, 4, O),
     F16(SiCugIntCode, binCde))
#define USI_TKNS                                                                                  \
    F8(SiUsrServInfo, infoTranCap, 5, 0, 0), F8(SiUsrServInfo, cdeStand, 2, 5, K),              \
        F8(SiUsrServInfo, infoTranRate0, 5, 0, 0), F8(SiUsrServInfo, tranMode, 2, 5, K),        \
        F8(SiUsrServInfo, establish, 2, 0, X), F8(SiUsrServInfo, config, 2, 2, X),              \
        F8(SiUsrServInfo, chanStruct, 3, 4, X | K), F8(SiUsrServInfo, infoTranRate1, 5, 0, X),  \
        F8(SiUsrServInfo, symmetry, 2, 5, X | K | S), F8(SiUsrServInfo, usrInfLyr1Prot, 5, 0, 0), \
        F8(SiUsrServInfo, lyr1Ident, 2, 5, K), F8(SiUsrServInfo, usrRate, 5, 0, X),             \
        F8(SiUsrServInfo, negot, 1, 5, X), F8(SiUsrServInfo, syncAsync, 1, 6, X | K | S),       \
        F8(SiUsrServInfo, usrInfLyr2Prot, 5, 0, 0), F8(SiUsrServInfo, lyr2Ident, 2, 5, K | S),  \
        F8(SiUsrServInfo, usrInfLyr3Prot, 5, 0, 0), F8(SiUsrServInfo, lyr3Ident, 2, 5, K | S)
PARM(UsrServInfo, SiUsrServInfo, 0x1D, "usrServInfo", 2, 11, USI_TKNS)
PARM(AUsrServInfo, SiUsrServInfo, 0x1D, "usrServInfo", 2, 11, USI_TKNS)
PARM(UsrServInfoPr, SiUsrServInfo, 0x30, "usrServInfo1", 2, 11, USI_TKNS)
PARM(SigPointCode, SiSigPointCode, 0x1E, "sigPointCode", 2, 2, FBITS(SiSigPointCode, sigPointCode, 16, 0))
PARM(OrgPteCde, SiSigPointCode, 0x2B, "orgPteCde", 2, 2, FBITS(SiSigPointCode, sigPointCode, 16, 0))
PARM(ASigPointCode, SiSigPointCode, 0x1E, "sigPointCode", 3, 3, FBITS(SiSigPointCode, sigPointCode, 24, 0))
PARM(Usr2UsrInfo, SiUsr2UsrInfo, 0x20, "usr2UsrInfo", 1, 129, FSTR(SiUsr2UsrInfo, info, 1, 129))
PARM(SusResInd, SiSusResInd, 0x22, "suspResInd", 1, 1, FENUM(SiSusResInd, susResInd, 1, 0, 0, 0, 1),
     F8(SiSusResInd, spare, 7, 1, O))
PARM(TranNetSel, SiTranNetSel, 0x23, "tranNetSel", 1, 6, F8(SiTranNetSel, netIdPln, 4, 0, 0),
     F8(SiTranNetSel, typNetId, 3, 4, 0), F8(SiTranNetSel, oddEven, 1, 7, O), FSTR(SiTranNetSel, netId, 0, 5))
PARM(EvntInfo, SiEvntInfo, 0x24, "evntInfo", 1, 1, FENUM(SiEvntInfo, evntInd, 7, 0, 0, 1, 2, 3, 4, 5, 6),
     F8(SiEvntInfo, evntPresResInd, 1, 7, O))
PARM(CirStateInd, SiCirStateInd, 0x26, "cirSteInd", 1, 32, FSTR(SiCirStateInd, cirSteInd, 1, 32))
PARM(AutoCongLvl, SiAutoCongLvl, 0x27, "auCongLvl", 1, 1, FO(SiAutoCongLvl, auCongLvl))
PARM(CallRef, SiCallRef, 0x01, "callRef", 5, 5, FBITS(SiCallRef, callId, 24, 0), FBITS(SiCallRef, pntCde, 16, 0))
PARM(ACallRef, SiCallRef, 0x01, "callRef", 6, 6, FBITS(SiCallRef, callId, 24, 0), FBITS(SiCallRef, pntCde, 24, 0))
PARM(ConnReq, SiConnReq, 0x0D, "connReq", 5, 7, FBITS(SiConnReq, locRef, 24, 0), FBITS(SiConnReq, pntCde, 16, 0),
     FO(SiConnReq, protClass), FO(SiConnReq, credit))
PARM(AConnReq, SiConnReq, 0x0D, "connReq", 6, 8, FBITS(SiConnReq, locRef, 24, 0), FBITS(SiConnReq, pntCde, 24, 0),
     FO(SiConnReq, protClass), FO(SiConnReq, credit))
PARM(AccTrnspt, SiAccTrnspt, 0x03, "accTrans", 1, 129, FSTR(SiAccTrnspt, infoElmts, 1, 129))
PARM(NotifInd, SiNotifInd, 0x2C, "notifInd", 1, 1, F8(SiNotifInd, notifInd, 7, 0, E))
PARM(ANotifInd, SiNotifInd, 0xE1, "notifInd", 1, 1, F8(SiNotifInd, notifInd, 7, 0, E))
PARM(AccDelInfo, SiAccDelInfo, 0x2E, "accDelInfo", 1, 1, F8(SiAccDelInfo, delInd, 1, 0, 0),
     F8(SiAccDelInfo, reserved, 7, 1, O))
PARM(NetSpecFacil, SiNetSpecFacil, 0x2F, "netFac", 1, 32, FSTR(SiNetSpecFacil, netFac, 1, 32))
PARM(PropDly, SiPropDly, 0x31, "propDly", 2, 2, F16(SiPropDly, delayVal))
PARM(CallHstry, SiPropDly, 0x2D, "cllHstry", 2, 2, F16(SiPropDly, delayVal))
PARM(RemotOper, SiRemotOper, 0x32, "remotOper", 1, 129, F8(SiRemotOper, protProf, 5, 0, 0),
     F8(SiRemotOper, spare, 2, 5, E), FSTR(SiRemotOper, compon, 0, 128))
PARM(ServiceAct, SiServiceAct, 0x33, "serviceAct", 1, 32, FSTR(SiServiceAct, serviceAct, 1, 32))
PARM(AServiceAct, SiServiceAct, 0xE2, "serviceAct", 1, 32, FSTR(SiServiceAct, serviceAct, 1, 32))
PARM(CllDiverInfo, SiCllDiverInfo, 0x36, "cllDivr", 1, 1, F8(SiCllDiverInfo, notSuscr, 3, 0, 0),
     F8(SiCllDiverInfo, redirRsn, 4, 3, 0), F8(SiCllDiverInfo, spare, 1, 7, O))
PARM(EchoCtl, SiEchoCtl, 0x37, "echoControl", 1, 1, F8(SiEchoCtl, outEchoRsp, 2, 0, 0),
     F8(SiEchoCtl, incEchoRsp, 2, 2, 0), F8(SiEchoCtl, outEchoReq, 2, 4, 0), F8(SiEchoCtl, incEchoReq, 2, 6, O))
PARM(MsgCompInfo, SiMsgCompInfo, 0x38, "msgCom", 1, 2, F8(SiMsgCompInfo, tranXInd, 1, 0, 0),
     F8(SiMsgCompInfo, relCllInd, 1, 1, 0), F8(SiMsgCompInfo, sndNotInd, 1, 2, 0),
     F8(SiMsgCompInfo, dcrdMsgInd, 1, 3, 0), F8(SiMsgCompInfo, passNotPoss, 1, 4, 0),
     F8(SiMsgCompInfo, spare, 2, 5, K), F8(SiMsgCompInfo, tranXInd1, 1, 0, X),
     F8(SiMsgCompInfo, relCllInd1, 1, 1, X), F8(SiMsgCompInfo, sndNotInd1, 1, 2, X),
     F8(SiMsgCompInfo, dcrdMsgInd1, 1, 3, X), F8(SiMsgCompInfo, passNotPoss1, 1, 4, X),
     F8(SiMsgCompInfo, spare1, 2, 5, X | K | S))
PARM(BiccMsgCompInfo, SiBiccMsgCompInfo, 0x38, "biccMsgCom", 1, 2, F8(SiBiccMsgCompInfo, tranXInd, 1, 0, 0),
     F8(SiBiccMsgCompInfo, relCllInd, 1, 1, 0), F8(SiBiccMsgCompInfo, sndNotInd, 1, 2, 0),
     F8(SiBiccMsgCompInfo, dcrdMsgInd, 1, 3, 0), F8(SiBiccMsgCompInfo, passNotPoss, 1, 4, 0),
     F8(SiBiccMsgCompInfo, bnIntwInd, 2, 5, K), F8(SiBiccMsgCompInfo, tranXInd1, 1, 0, X),
     F8(SiBiccMsgCompInfo, relCllInd1, 1, 1, X), F8(SiBiccMsgCompInfo, sndNotInd1, 1, 2, X),
     F8(SiBiccMsgCompInfo, dcrdMsgInd1, 1, 3, X), F8(SiBiccMsgCompInfo, passNotPoss1, 1, 4, X),
     F8(SiBiccMsgCompInfo, bnIntwInd1, 2, 5, X | K | S))
#define PCI_ENTRY(n)                                                                              \
    FO(SiParmCompInfo, upgrPar##n), F8(SiParmCompInfo, tranXInd##n, 1, 0, 0),                  \
        F8(SiParmCompInfo, relCllInd##n, 1, 1, 0), F8(SiParmCompInfo, sndNotInd##n, 1, 2, 0), \
        F8(SiParmCompInfo, dcrdMsgInd##n, 1, 3, 0), F8(SiParmCompInfo, dcrdParInd##n, 1, 4, 0), \
        F8(SiParmCompInfo, spare##n, 2, 5, K | S)
PARM(ParmCompInfo, SiParmCompInfo, 0x39, "parmCom", 2, 6, PCI_ENTRY(1), PCI_ENTRY(2), PCI_ENTRY(3))
#define BPCI_ENTRY(n)                                                                               \
    FO(SiBiccParmCompInfo, upgrPar##n), F8(SiBiccParmCompInfo, tranXInd##n, 1, 0, 0),             \
        F8(SiBiccParmCompInfo, relCllInd##n, 1, 1, 0), F8(SiBiccParmCompInfo, sndNotInd##n, 1, 2, 0), \
        F8(SiBiccParmCompInfo, dcrdMsgInd##n, 1, 3, 0), F8(SiBiccParmCompInfo, dcrdParInd##n, 1, 4, 0), \
        F8(SiBiccParmCompInfo, passNotPoss##n, 2, 5, K), F8(SiBiccParmCompInfo, bnIntwInd##n, 2, 0, X), \
        F8(SiBiccParmCompInfo, spare##n, 5, 2, X | K | S)
PARM(BiccParmCompInfo, SiBiccParmCompInfo, 0x39, "biccParmCom", 2, 9, BPCI_ENTRY(1), BPCI_ENTRY(2),
     BPCI_ENTRY(3))
PARM(MlppPrec, SiMlppPrec, 0x3A, "mlppPrec", 6, 6, F8(SiMlppPrec, precdLvl, 4, 0, 0),
     F8(SiMlppPrec, spare1, 1, 4, 0), F8(SiMlppPrec, lfb, 2, 5, 0), F8(SiMlppPrec, spare2, 1, 7, O),
     F8(SiMlppPrec, scndDig, 4, 0, 0), F8(SiMlppPrec, frstDig, 4, 4, O), F8(SiMlppPrec, frthDig, 4, 0, 0),
     F8(SiMlppPrec, thrdDig, 4, 4, O), FBITS(SiMlppPrec, servDomain, 24, 0))
PARM(McidReqInd, SiMcidReqInd, 0x3B, "mcidReq", 1, 1, F8(SiMcidReqInd, reqInd, 1, 0, 0),
     F8(SiMcidReqInd, hldInd, 1, 1, 0), F8(SiMcidReqInd, spare, 6, 2, O))
PARM(McidRspInd, SiMcidRspInd, 0x3C, "mcidRsp", 1, 1, F8(SiMcidRspInd, rspInd, 1, 0, 0),
     F8(SiMcidRspInd, hldInd, 1, 1, 0), F8(SiMcidRspInd, spare, 6, 2, O))
PARM(HopCount, SiHopCount, 0x3D, "hopCount", 1, 1, withDef(F8(SiHopCount, hopCount, 5, 0, 0), 31),
     F8(SiHopCount, spare, 3, 5, O))
PARM(RedirRestr, SiRedirRestr, 0x40, "redirRstr", 1, 1, F8(SiRedirRestr, presRest, 2, 0, 0),
     F8(SiRedirRestr, spare, 6, 2, O))
PARM(CallXferRef, SiCallXferRef, 0x43, "callXferRef", 1, 1, FO(SiCallXferRef, cllXferRef))
PARM(LoopPrevInd, SiLoopPrevInd, 0x44, "loopPrevInd", 1, 1, F8(SiLoopPrevInd, loopTypeInd, 1, 0, 0),
     F8(SiLoopPrevInd, responseInd, 2, 1, O))
PARM(CCSS, SiCCSS, 0x4B, "cCSS", 1, 1, F8(SiCCSS, ccssCallInd, 1, 0, 0), F8(SiCCSS, spare1, 7, 1, O))
PARM(BckGVNS, SiBckGVNS, 0x4D, "bckGVNS", 1, 1, F8(SiBckGVNS, termAccInd, 2, 0, 0), F8(SiBckGVNS, spare1, 5, 2, E))
PARM(NetMngmtCtrls, SiNetMngmtCtrls, 0x5B, "netMngmtCtrls", 1, 1, F8(SiNetMngmtCtrls, tarInd, 1, 0, 0),
     F8(SiNetMngmtCtrls, spare1, 6, 1, E))
PARM(CorrId, SiCorrelationID, 0x65, "corrId", 1, 16, FSTR(SiCorrelationID, digits, 1, 16))
PARM(ScfId, SiScfID, 0x66, "scfId", 1, 16, FSTR(SiScfID, data, 1, 16))
PARM(CallDivTrtmnt, SiCallDivTrtmnt, 0x6E, "callDivTrtmnt", 1, 1, F8(SiCallDivTrtmnt, callToBeDiv, 2, 0, 0),
     F8(SiCallDivTrtmnt, spare1, 5, 2, E))
PARM(CallOffTrtmnt, SiCallOffTrtmnt, 0x70, "callOffTrtmnt", 1, 1, F8(SiCallOffTrtmnt, callToBeOff, 2, 0, 0),
     F8(SiCallOffTrtmnt, spare1, 5, 2, E))
PARM(ConfTrtmnt, SiConfTrtmnt, 0x72, "confTrtmnt", 1, 1, F8(SiConfTrtmnt, confAccInd, 2, 0, 0),
     F8(SiConfTrtmnt, spare1, 5, 2, E))
PARM(UIDActionInd, SiUIDActionInd, 0x74, "uIDActionInd", 1, 1, F8(SiUIDActionInd, thruConnInd, 1, 0, 0),
     F8(SiUIDActionInd, t9Ind, 1, 1, 0), F8(SiUIDActionInd, spare1, 5, 2, E))
PARM(UIDCapInd, SiUIDCapInd, 0x75, "uIDCapInd", 1, 1, F8(SiUIDCapInd, thruConnInd, 1, 0, 0),
     F8(SiUIDCapInd, t9Ind, 1, 1, 0), F8(SiUIDCapInd, spare1, 5, 2, E))
PARM(CollCallReq, SiCollCallReq, 0x79, "collCallReq", 1, 1, F8(SiCollCallReq, collCallReqInd, 1, 0, 0),
     F8(SiCollCallReq, spare1, 7, 1, O))
// application transport: the context identifier in one or two octets
PARM(AppTransParam, SiAppTransParam, 0x78, "appTransParam", 3, 255,
     sidb::tk<SiAppTransParam>(MF_TET_U16_SPL, "appContextInd", offsetof(SiAppTransParam, appContextInd), 15, 0, K, 7),
     F8(SiAppTransParam, sendNotifInd, 1, 0, 0), F8(SiAppTransParam, relCallInd, 1, 1, 0),
     F8(SiAppTransParam, spare, 5, 2, E), F8(SiAppTransParam, apmSegInd, 6, 0, 0),
     F8(SiAppTransParam, seqInd, 1, 6, K), F8(SiAppTransParam, segLocRef, 7, 0, X | E),
     FSTRE(SiAppTransParam, apmUserInfo, 0, 252))
PARM(InfoReqInd, SiInfoReqInd, 0x0E, "infoReqInd", 2, 2, F8(SiInfoReqInd, cgPtyAdReqInd, 1, 0, 0),
     F8(SiInfoReqInd, holdingInd, 1, 1, 0), F8(SiInfoReqInd, spare1, 1, 2, 0),
     F8(SiInfoReqInd, cgPtyCatReqInd, 1, 3, 0), F8(SiInfoReqInd, chrgInfoReqInd, 1, 4, 0),
     F8(SiInfoReqInd, spare2, 2, 5, 0), F8(SiInfoReqInd, malCaIdReqInd, 1, 7, O),
     F8(SiInfoReqInd, spare3, 4, 0, 0), F8(SiInfoReqInd, reserved, 4, 4, O))
PARM(AInfoReqInd, SiInfoReqInd, 0x0E, "infoReqInd", 2, 2, F8(SiInfoReqInd, cgPtyAdReqInd, 1, 0, 0),
     F8(SiInfoReqInd, holdingInd, 1, 1, 0), F8(SiInfoReqInd, spare1, 1, 2, 0),
     F8(SiInfoReqInd, cgPtyCatReqInd, 1, 3, 0), F8(SiInfoReqInd, chrgInfoReqInd, 1, 4, 0),
     F8(SiInfoReqInd, mlbgInfoInd, 1, 5, 0), F8(SiInfoReqInd, spare2, 1, 6, 0),
     F8(SiInfoReqInd, malCaIdReqInd, 1, 7, O), F8(SiInfoReqInd, connAddrReqInd, 1, 0, 0),
     F8(SiInfoReqInd, redirAddrReqInd, 1, 1, 0), F8(SiInfoReqInd, indexReqInd, 1, 2, 0),
     F8(SiInfoReqInd, spare3, 1, 3, 0), F8(SiInfoReqInd, reserved, 4, 4, O))
PARM(InfoInd, SiInfoInd, 0x0F, "infoInd", 2, 2, F8(SiInfoInd, cgPtyAddrRespInd, 2, 0, 0),
     F8(SiInfoInd, holdProvInd, 1, 2, 0), F8(SiInfoInd, spare1, 2, 3, 0), F8(SiInfoInd, cgPtyCatRespInd, 1, 5, 0),
     F8(SiInfoInd, chrgInfoRespInd, 1, 6, 0), F8(SiInfoInd, solInfoInd, 1, 7, O), F8(SiInfoInd, spare2, 4, 0, 0),
     F8(SiInfoInd, reserved, 4, 4, O))
PARM(AInfoInd, SiInfoInd, 0x0F, "infoInd", 2, 2, F8(SiInfoInd, cgPtyAddrRespInd, 2, 0, 0),
     F8(SiInfoInd, holdProvInd, 1, 2, 0), F8(SiInfoInd, spare1, 2, 3, 0), F8(SiInfoInd, cgPtyCatRespInd, 1, 5, 0),
     F8(SiInfoInd, chrgInfoRespInd, 1, 6, 0), F8(SiInfoInd, solInfoInd, 1, 7, O),
     F8(SiInfoInd, connAddrRspInd, 1, 0, 0), F8(SiInfoInd, redirAddrRspInd, 1, 1, 0),
     F8(SiInfoInd, indexRspInd, 1, 2, 0), F8(SiInfoInd, mlbgInfoInd, 1, 3, 0), F8(SiInfoInd, reserved, 4, 4, O))
PARM(ContInd, SiContInd, 0x10, "contInd", 1, 1, F8(SiContInd, contInd, 1, 0, 0), F8(SiContInd, spare, 7, 1, O))
PARM(CalModInd, SiCalModInd, 0x17, "caModInd", 1, 1, F8(SiCalModInd, modInd, 2, 0, 0), F8(SiCalModInd, spare, 6, 2, O))
PARM(CirAssMap, SiCirAssMap, 0x25, "cirAssMap", 5, 5, F8(SiCirAssMap, mapType, 6, 0, 0),
     F8(SiCirAssMap, spare1, 2, 6, O), FO(SiCirAssMap, map1), FO(SiCirAssMap, map2), FO(SiCirAssMap, map3),
     F8(SiCirAssMap, map4, 7, 0, 0), F8(SiCirAssMap, spare2, 1, 7, O))
PARM(GenDigits, SiGenDigits, 0xC1, "genDigits", 1, 32, F8(SiGenDigits, typeOfDigits, 5, 0, 0),
     F8(SiGenDigits, encodeScheme, 3, 5, O), FSTR(SiGenDigits, digits, 0, 31))
PARM(AGenDigits, SiGenDigits, 0xC1, "genDigits", 1, 32, F8(SiGenDigits, typeOfDigits, 5, 0, 0),
     F8(SiGenDigits, encodeScheme, 3, 5, O), FSTR(SiGenDigits, digits, 0, 31))
PARM(Usr2UsrInd, SiUsr2UsrInd, 0x2A, "usr2UsrInd", 1, 1, F8(SiUsr2UsrInd, type, 1, 0, 0),
     F8(SiUsr2UsrInd, serv1, 2, 1, 0), F8(SiUsr2UsrInd, serv2, 2, 3, 0), F8(SiUsr2UsrInd, serv3, 2, 5, 0),
     F8(SiUsr2UsrInd, netDscrdInd, 1, 7, O))
PARM(CCNR, SiCCNR, 0x7A, "cCNR", 1, 1, F8(SiCCNR, ccnrPossInd, 1, 0, 0), F8(SiCCNR, spare1, 7, 1, O))
PARM(FreePhnInd, SiFreePhnInd, 0x41, "freePhone", 1, 1, F8(SiFreePhnInd, freeInd, 1, 0, 0),
     F8(SiFreePhnInd, spare1, 7, 1, O))
PARM(ChargeInfo, SiChargeInfo, 0x19, "chargeInfo", 1, 64, FSTR(SiChargeInfo, chargeInfo, 1, 64))
PARM(PassAlng, SiPassAlng, 0x00, "passAlng", 1, 128, FSTR(SiPassAlng, passAlng, 1, 128))
PARM(FacInfInd, SiFacInfInd, 0xF0, "facInfInd", 1, 1, F8(SiFacInfInd, calldPtyFreeInd, 1, 0, 0),
     F8(SiFacInfInd, callgPtyAnsInd, 1, 1, 0), F8(SiFacInfInd, facReqEnqInd, 1, 2, 0),
     F8(SiFacInfInd, facReqActInd, 1, 3, 0), F8(SiFacInfInd, spare, 4, 4, O))

// The optional part of a message that defines no optional parameter of its own: the descriptor
// makes the codec write the optional-part pointer (0, or 1 before extension elements). Its element
// stays absent (initialisation marks optional elements absent); name 0 never matches on decode.
PARM(EndOp, SiEndOp, 0x00, "endOp", 0, 0)

// ---- ANSI ----
PARM(BusinessGrp, SiBusinessGrp, 0xC6, "businessGrp", 7, 7, F8(SiBusinessGrp, partySel, 4, 0, 0),
     F8(SiBusinessGrp, linePrivInfInd, 1, 4, 0), F8(SiBusinessGrp, BGIDident, 1, 5, 0),
     F8(SiBusinessGrp, attendStat, 1, 6, 0), F8(SiBusinessGrp, spare, 1, 7, O),
     FBITS(SiBusinessGrp, busiGrpIdent, 24, 0), F16(SiBusinessGrp, subGrpIdent), FO(SiBusinessGrp, linePriv))
PARM(CarrierId, SiCarrierId, 0xC5, "carrierId", 3, 3, F8(SiCarrierId, netIdPln, 4, 0, 0),
     F8(SiCarrierId, typNetId, 3, 4, 0), F8(SiCarrierId, spare, 1, 7, O), F8(SiCarrierId, CIDigit1, 4, 0, 0),
     F8(SiCarrierId, CIDigit2, 4, 4, O), F8(SiCarrierId, CIDigit3, 4, 0, 0), F8(SiCarrierId, CIDigit4, 4, 4, O))
PARM(CarrierSelInf, SiCarrierSelInf, 0xEE, "carSelInf", 1, 1, FO(SiCarrierSelInf, carrierSelInf))
PARM(Egress, SiEgress, 0xC3, "egress", 1, 32, FSTR(SiEgress, egress, 1, 32))
PARM(GenName, SiGenName, 0xC7, "genName", 1, 16, F8(SiGenName, presRest, 2, 0, 0), F8(SiGenName, spare, 2, 2, 0),
     F8(SiGenName, availability, 1, 4, 0), F8(SiGenName, type, 3, 5, O), FSTR(SiGenName, name, 0, 15))
PARM(JurisInf, SiJurisInf, 0xC4, "jurisInf", 3, 3, F8(SiJurisInf, addrSig1, 4, 0, 0),
     F8(SiJurisInf, addrSig2, 4, 4, O), F8(SiJurisInf, addrSig3, 4, 0, 0), F8(SiJurisInf, addrSig4, 4, 4, O),
     F8(SiJurisInf, addrSig5, 4, 0, 0), F8(SiJurisInf, addrSig6, 4, 4, O))
PARM(NetTransport, SiNetTransport, 0xEF, "netTransport", 1, 64, FSTR(SiNetTransport, netTransport, 1, 64))
PARM(SpecProcReq, SiSpecProcReq, 0xED, "specProcReq", 1, 1, FO(SiSpecProcReq, specProcReq))
PARM(TransReq, SiTransReq, 0xE3, "transReq", 5, 40, F32(SiTransReq, transId), FSTR(SiTransReq, SCCPAddr, 1, 35))
PARM(CirAssignMap, SiCirAssignMap, 0x25, "cirAssignMap", 4, 4, F8(SiCirAssignMap, mapFormat, 6, 0, 0),
     F8(SiCirAssignMap, spare, 2, 6, O), FSTR(SiCirAssignMap, map, 3, 3))
PARM(OpServInfo, SiOpServInfo, 0xC2, "opServInfo", 1, 1, F8(SiOpServInfo, infoVal, 4, 0, 0),
     F8(SiOpServInfo, infoType, 3, 4, E))
PARM(ServiceCode, SiServiceCode, 0xEC, "serviceCode", 1, 1, FO(SiServiceCode, serviceCode))
PARM(OrigLineInf, SiOrigLineInf, 0xEA, "origLineInf", 1, 1, FO(SiOrigLineInf, lineInfo))
PARM(OutgTrkGrpNum, SiOutgTrkGrpNum, 0xE7, "grpNum", 1, 16, FSTR(SiOutgTrkGrpNum, digits, 1, 16))
PARM(CirValRspInd, SiCirValRspInd, 0xE6, "cirValRspInd", 1, 1, FO(SiCirValRspInd, cirValRspInd))
PARM(CirGrpCharInd, SiCirGrpCharInd, 0xE5, "cirGrpCharInd", 1, 1, F8(SiCirGrpCharInd, cirGrpCarInd, 2, 0, 0),
     F8(SiCirGrpCharInd, dblSzngInd, 2, 2, 0), F8(SiCirGrpCharInd, alarmCarInd, 2, 4, 0),
     F8(SiCirGrpCharInd, contChkReqInd, 2, 6, O))
PARM(CirIdName, SiCirIdName, 0xE8, "cirIdName", 1, 32, FSTR(SiCirIdName, trunkNumClli, 1, 32))
PARM(CLLI, SiCLLI, 0xE9, "clli", 1, 11, FSTR(SiCLLI, clliCode, 1, 11))

// ---- Japanese ----
PARM(ChargeInfoType, SiChargeInfoType, 0xFA, "chargeInfoType", 1, 1, FO(SiChargeInfoType, chargeInfoType))
PARM(ChargeInfoDly, SiChargeInfoDly, 0xF5, "chargeInfoDly", 1, 32, FSTR(SiChargeInfoDly, chargeInfo, 1, 32))
PARM(MsgAreaInfo, SiMsgAreaInfo, 0xFD, "msgAreaInfo", 1, 6, F8(SiMsgAreaInfo, infoInd, 7, 0, 0),
     F8(SiMsgAreaInfo, oddEven, 1, 7, O), FSTR(SiMsgAreaInfo, info, 0, 5))
PARM(CarrierInfoTrans, SiCarrierInfoTrans, 0xF1, "carrierInfoTrans", 1, 32, FO(SiCarrierInfoTrans, infoType),
     FSTR(SiCarrierInfoTrans, carrierInfo, 0, 31))
PARM(AddUsrId, SiAddUsrId, 0xF8, "addUsrId", 1, 16, FSTR(SiAddUsrId, usrId, 1, 16))
PARM(CgNumNonNotRsn, SiCgNumNonNotRsn, 0xF4, "cgNumNonNotRsn", 1, 1, FO(SiCgNumNonNotRsn, nonNotRsn))
PARM(JChargeInfo, SiChargeInfo, 0xFB, "chargeInfo", 1, 64, FSTR(SiChargeInfo, chargeInfo, 1, 64))

// ---- TEST: every token kind the real variants do not use ----
// a two-octet bit field at bit 4 behind a nibble, then a 24-bit one
PARM(TBits, SiConnReq, 0xF1, "tBits", 5, 5, F8(SiConnReq, protClass, 4, 0, 0),
     FBITS(SiConnReq, locRef, 12, 4), FBITS(SiConnReq, pntCde, 24, 0))
// a U16-special value in one octet (bit 8 set) or two
PARM(TSpl, SiAppTransParam, 0xF2, "tSpl", 1, 2,
     sidb::tk<SiAppTransParam>(MF_TET_U16_SPL, "appContextInd", offsetof(SiAppTransParam, appContextInd), 15, 0, K, 7))
PARM(TSkip, SiMsgCompInfo, 0xF3, "tSkip", 1, 4, F8(SiMsgCompInfo, tranXInd, 7, 0, K | S))

// one octet of fields in a parameter that may be longer
PARM(TLong, SiCirGrpSupMTypInd, 0xF5, "tLong", 1, 3, F8(SiCirGrpSupMTypInd, typeInd, 2, 0, 0),
     F8(SiCirGrpSupMTypInd, spare, 6, 2, O))

// a branch on the type of digits: 1 takes an encoding scheme and digits, 2 a string alone
namespace {
// Returns the tokens that follow the type octet for one selector value. It is a separate function
// because the lists are needed twice in different shapes and are themselves ordinary token
// vectors, so a branch can hold anything that a parameter can. Only 1 and 2 are passed in. Any
// value other than 1 falls through to the string layout, so a third selector needs its own case
// here as well as its own entry in braTkn, or it silently gets the layout of 2.
std::vector<Tkn> braTkns(int which)
{
    // The scheme takes a whole octet here, whereas genDigits packs it into 3 bits at position 5
    // beside the type. The string may be empty, so this branch needs one octet at the least and
    // takes up to 11. Scheme 2 with the string octets 21 43 is coded as 02 21 43 after the type
    // octet 01.
    if (which == 1)
        return {F8(SiGenDigits, encodeScheme, 8, 0, O), FSTR(SiGenDigits, digits, 0, 10)};
    // With no scheme octet in front, the string begins directly after the type octet and must have
    // at least one octet. The octets 21 43 after type 2 are thus both digits, while after type 1
    // the first of them would be read as the scheme. Both branches write to the same digits field
    // of the record.
    return {FSTR(SiGenDigits, digits, 1, 10)};
}
// Builds the selector token together with the layouts it chooses between. It is a function and not
// an entry in the PARM list because the branches are assigned after the token exists, which takes
// statements. It runs once, when the tBra table is first asked for, and the result is then part of
// that table.
Tkn braTkn()
{
    // The type is given all 8 bits from position 0 and O closes the octet, so the chosen branch
    // starts on an octet boundary. The real genDigits tables give the same field 5 bits, which is
    // fine because the width belongs to the token and not to the record. The offset and the
    // template argument must name the same record as the PARM line that uses this token.
    Tkn t = sidb::tk<SiGenDigits>(MF_TET_U8_BRA, "typeOfDigits", offsetof(SiGenDigits, typeOfDigits), 8, 0, O, 8);
    // The first member of an entry is the value of typeOfDigits that selects it and the second is
    // the list to use. The value given to braTkns must match the one beside it, since nothing ties
    // them together: swapping them would code type 1 as a bare string. No entry exists for other
    // values, such as 0 or 3.
    t.bra = {Bra{1, braTkns(1)}, Bra{2, braTkns(2)}};
    return t;
}
}  // namespace
// The plain token after the branch token checks that coding carries on with the outer list once a
// branch is done. With type 2 the longest form is 1 type octet, 10 string octets and 1 closing
// octet, which is the maximum of 12. The closing token names encodeScheme, the same record field
// that branch 1 uses, so with type 1 the two share one value and a test cannot set them apart.
PARM(TBra, SiGenDigits, 0xF4, "tBra", 1, 12, braTkn(), FO(SiGenDigits, encodeScheme))

}  // namespace sidb
