// The codec's edge cases, on the TEST database placed in board memory as the loader places it.
#include <gtest/gtest.h>

#include <cstring>

#include "mf_fixture.h"

using namespace mftest;

namespace {

using Bytes = std::vector<U8>;

// The value is copied unchecked: v must fit the val array, and a length above 255 would not
// survive the cast to U8. Tests that need an impossible length write the token themselves.
void str(SiTknStr &t, const Bytes &v)
{
    t.pres = 1;
    t.len = (U8)v.size();
    memcpy(t.val, v.data(), v.size());
}
void u8(TknU8 &t, U8 v)
{
    t.pres = 1;
    t.val = v;
}

// The octets count up from first and wrap after 0xFF, so seq(3, 0xA0) is A0 A1 A2. Distinct
// neighbours make a shifted or truncated copy show up in a comparison.
Bytes seq(U32 n, U8 first)
{
    Bytes b;
    for (U32 i = 0; i < n; i++)
        b.push_back((U8)(first + i));
    return b;
}

// recommend and dgnVal stay absent here. Cause 16 therefore encodes as 0x81 0x90: location 1 with
// bit 8 set because no recommendation octet follows, then 0x80 | 16.
SiCauseDgn cause(U8 val)
{
    SiCauseDgn c{};
    c.eh.pres = 1;
    u8(c.location, 1);
    u8(c.spare, 0);
    u8(c.cdeStand, 0);
    u8(c.causeVal, val);
    return c;
}

// A user-to-user information message with both variable parameters (user-to-user information,
// access transport) present.
SiAllPdus usr2Usr(const Bytes &info, const Bytes &access)
{
    // callRef stays absent, so a test that wants an optional part sets it on the result.
    SiAllPdus p = cleared();
    SiUsr2Usr &u = p.m.usr2Usr;
    u.usr2UsrInfo.eh.pres = 1;
    str(u.usr2UsrInfo.info, info);
    u.accTrans.eh.pres = 1;
    str(u.accTrans.infoElmts, access);
    return p;
}

}  // namespace

// Each pointer counts from its own octet. After the two prefix octets and the type, the pointers
// stand at indexes 3, 4 and 5: 3 + 3 = 6 is the first length octet, 4 + 6 = 10 the second, and 5 +
// 11 = 16 the name of the optional parameter.
TEST(MfCodec, TwoVariableParametersAndAnOptionalPartGetPointers3And6And11)
{
    SiAllPdus p = usr2Usr(seq(3, 0xA0), seq(5, 0xB0));
    SiUsr2Usr &u = p.m.usr2Usr;
    u.callRef.eh.pres = 1;
    // Both numbers go out low octet first: 0x030201 becomes 01 02 03 and 0x0504 becomes 04 05,
    // which gives the optional parameter its length of 5.
    u.callRef.callId = {1, 0, 0, 0x030201};
    u.callRef.pntCde = {1, 0, 0, 0x0504};
    Coded c = encode("TEST", 0x71, p, true, {0x34, 0x12});
    ASSERT_EQ(c.hdr, MFROK);
    ASSERT_EQ(c.body, MFROK);
    Bytes want = {0x34, 0x12, 0x71, 3, 6, 11, 3, 0xA0, 0xA1, 0xA2, 5, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
                  0x01, 5, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00};
    EXPECT_EQ(c.octets, want);
    // The decoder starts at the message type, so the two prefix octets are dropped first.
    Decoded d = decode("TEST", Bytes(want.begin() + 2, want.end()));
    ASSERT_EQ(d.hdr, MFROK);
    ASSERT_EQ(d.body, MFROK);
    EXPECT_EQ(d.ctl.msgIdx, 22);
    EXPECT_EQ(d.pdu.m.usr2Usr.accTrans.infoElmts.len, 5);
    EXPECT_EQ(d.pdu.m.usr2Usr.callRef.callId.val, 0x030201u);
    EXPECT_EQ(d.pdu.m.usr2Usr.callRef.pntCde.val, 0x0504u);
}

TEST(MfCodec, OptionalPointerIs1Or0AndAbsentWithoutOptionalDescriptors)
{
    SiAllPdus p = cleared();
    // no optional parameter present: pointer 0, no end octet
    EXPECT_EQ(encode("TEST", 0x10, p).octets, (Bytes{0x10, 0x00}));
    // the first optional parameter without a variable part: pointer 1
    p.m.relComplete.causeDgn = cause(16);
    // Pointer 1 means the optional part starts at the very next octet: name 0x12, length 2, the
    // two cause octets, then the end octet 0.
    EXPECT_EQ(encode("TEST", 0x10, p).octets, (Bytes{0x10, 0x01, 0x12, 0x02, 0x81, 0x90, 0x00}));
    // no optional descriptor: no pointer at all
    EXPECT_EQ(encode("TEST", 0x72, cleared()).octets, (Bytes{0x72}));
    // Two variable parameters and no optional pointer. The pointers at indexes 1 and 2 hold 2 and
    // 4, so the length octets are at 3 and 6.
    SiAllPdus q = cleared();
    q.m.cirGrpQryRes.rangStat.eh.pres = 1;
    u8(q.m.cirGrpQryRes.rangStat.range, 7);
    str(q.m.cirGrpQryRes.rangStat.status, {0x0F});
    q.m.cirGrpQryRes.cirSteInd.eh.pres = 1;
    str(q.m.cirGrpQryRes.cirSteInd.cirSteInd, seq(8, 1));
    Coded c = encode("TEST", 0x70, q);
    EXPECT_EQ(c.octets, (Bytes{0x70, 2, 4, 2, 7, 0x0F, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MfCodec, EndingBeforeTheOptionalPointerOrWithPointer0Decodes)
{
    // a listed type whose row has an empty descriptor list: a message without parameters
    Decoded e = decode("TEST", {0x72});
    EXPECT_EQ(e.hdr, MFROK);
    EXPECT_EQ(e.body, MFROK);
    EXPECT_EQ(e.ctl.msgIdx, 33);
    // A message that stops after its type and one that carries pointer 0 must give the same
    // result: success, with the optional cause absent.
    for (const Bytes &b : {Bytes{0x10}, Bytes{0x10, 0x00}}) {
        Decoded d = decode("TEST", b);
        EXPECT_EQ(d.hdr, MFROK);
        EXPECT_EQ(d.body, MFROK);
        EXPECT_EQ(d.pdu.m.relComplete.causeDgn.eh.pres, 0);
    }
}

TEST(MfCodec, UnreadOctetsFailAVariableParameterAndAreSkippedInAnOptionalOne)
{
    // TUNRV: the variable parameter's one field leaves two octets
    Decoded v = decode("TEST", {0x74, 0x01, 0x03, 0x01, 0x02, 0x03});
    EXPECT_EQ(v.body, MFINVPARM);
    EXPECT_EQ(v.ctl.ee[0].mfCauseDgn.causeVal.val, MFINVPARM);
    // Here too the length is 3 and the field takes one octet. The decoder passes over both 0xEE
    // octets by the length and then finds the end octet, so the body succeeds.
    Decoded o = decode("TEST", {0x75, 0x01, 0xF5, 0x03, 0x02, 0xEE, 0xEE, 0x00});
    EXPECT_EQ(o.body, MFROK);
    EXPECT_EQ(o.pdu.m.cirGrpBlk.cgsmti.typeInd.val, 2);
}

TEST(MfCodec, UnknownOptionalParametersAreKeptUpToEightAndEncodedAgainBeforeTheEnd)
{
    // The second argument turns on the keeping of unknown parameters in extElmt. The setting is
    // not part of a decode call and stays in force until it is set again.
    mfSetGenCfg(0, 1, 0);
    Bytes msg = {0x10, 0x01, 0x12, 0x02, 0x81, 0x90};
    // Nine unknown parameters of three octets each, D0 01 00 to D8 01 08. That is one more than
    // extElmt keeps, so the last one tests the overflow.
    for (U8 i = 0; i < 9; i++) {
        msg.push_back((U8)(0xD0 + i));
        msg.push_back(1);
        msg.push_back(i);
    }
    msg.push_back(0);
    Decoded d = decode("TEST", msg);
    ASSERT_EQ(d.body, MFROK);
    EXPECT_EQ(d.ctl.extElmtIdx, 8);
    EXPECT_EQ(d.pdu.extElmt[7].tknExt.type, 0xD7);
    // the ninth, not kept, is recorded: cause 99 with its name
    ASSERT_EQ(d.ctl.errCnt, 1);
    EXPECT_EQ(d.ctl.ee[0].mfCauseDgn.causeVal.val, MFUNKPARM);
    EXPECT_EQ(d.ctl.ee[0].mfCauseDgn.dgnVal.len, 1);
    EXPECT_EQ(d.ctl.ee[0].mfCauseDgn.dgnVal.val[0], 0xD8);
    Coded c = encode("TEST", 0x10, d.pdu);
    // The last four octets are the ninth parameter (D8 01 08) and the end octet. The end octet is
    // put back, so the expected message is the received one without the parameter that was not
    // kept.
    Bytes want(msg.begin(), msg.end() - 4);
    want.push_back(0);
    EXPECT_EQ(c.octets, want);
    // without extElmts they are skipped
    mfSetGenCfg(0, 0, 0);
    Decoded s = decode("TEST", msg);
    EXPECT_EQ(s.body, MFROK);
    EXPECT_EQ(s.ctl.extElmtIdx, 0);
    EXPECT_EQ(s.pdu.extElmt[0].eh.pres, 0);
    // With nothing kept, the nine unknown parameters give nine error entries in the order
    // received, D0 first and D8 last.
    ASSERT_EQ(s.ctl.errCnt, 9); // each recorded
    EXPECT_EQ(s.ctl.ee[0].mfCauseDgn.dgnVal.val[0], 0xD0);
    EXPECT_EQ(s.ctl.ee[8].mfCauseDgn.dgnVal.val[0], 0xD8);
}

TEST(MfCodec, AnUnknownMessageTypeRecords97WithTheTypeAsDiagnostic)
{
    // The two directions report differently. The decoder returns MFINVMSG from the header and puts
    // MFUNKMSG in the error entry, while the encoder returns MFUNKMSG itself.
    Decoded d = decode("TEST", {0x99, 0x00});
    EXPECT_EQ(d.hdr, MFINVMSG);
    EXPECT_EQ(d.ctl.msgType, 0x99);
    const MfCauseDgn &e = d.ctl.ee[0].mfCauseDgn;
    EXPECT_EQ(e.causeVal.val, MFUNKMSG);
    ASSERT_EQ(e.dgnVal.len, 1);
    EXPECT_EQ(e.dgnVal.val[0], 0x99);
    EXPECT_EQ(encode("TEST", 0x99, cleared()).hdr, MFUNKMSG);
}

namespace {
// An IAM of the TEST database with its mandatory part.
SiAllPdus iam()
{
    // The optional parameters stay absent, so each test adds the one it needs and compares just
    // the octets of the optional part. The test of missing mandatory elements starts from this
    // message and breaks one element at a time.
    SiAllPdus p = cleared();
    SiInitAddress &a = p.m.initAddress;
    a.natConInd.eh.pres = 1;
    u8(a.natConInd.satInd, 1);
    u8(a.natConInd.contChkInd, 0);
    u8(a.natConInd.echoCntrlDevInd, 1);
    u8(a.natConInd.spare, 0);
    a.fwdCallInd.eh.pres = 1;
    for (TknU8 *t : {&a.fwdCallInd.natIntCallInd, &a.fwdCallInd.end2EndMethInd, &a.fwdCallInd.intInd,
                     &a.fwdCallInd.end2EndInfoInd, &a.fwdCallInd.isdnUsrPrtInd,
                     &a.fwdCallInd.isdnUsrPrtPrfInd, &a.fwdCallInd.isdnAccInd, &a.fwdCallInd.sccpMethInd,
                     &a.fwdCallInd.spare, &a.fwdCallInd.natReserved})
        u8(*t, 0);
    a.cgPtyCat.eh.pres = 1;
    u8(a.cgPtyCat.cgPtyCat, 10);
    a.txMedReq.eh.pres = 1;
    u8(a.txMedReq.trMedReq, 0);
    a.cdPtyNum.eh.pres = 1;
    u8(a.cdPtyNum.natAddrInd, 3);
    u8(a.cdPtyNum.oddEven, 0);
    u8(a.cdPtyNum.spare, 0);
    u8(a.cdPtyNum.numPlan, 1);
    u8(a.cdPtyNum.innInd, 0);
    str(a.cdPtyNum.addrSig, {0x21, 0x43});
    return p;
}
// The count is 1 + 5 + 2 + 5 = 13; the called number is a length octet, two indicator octets and
// two octets of digits. It depends on the digits set in iam(), so a change there moves the
// optional part. Check that the encoding succeeded first: with fewer than 13 octets the iterators
// would be out of range.
Bytes optionalPart(const Coded &c)
{
    // IAM: type, 5 fixed octets, variable pointer, optional pointer, the called number (5 octets)
    return Bytes(c.octets.begin() + 13, c.octets.end());
}
}  // namespace

TEST(MfCodec, U16SpecialTakesOneOctetWithBit8OrTwoOctets)
{
    // 0x05 goes out as the single octet 0x85, which is 0x80 | 0x05. 0x105 goes out as 01 05, high
    // octet first, and its clear bit 8 tells the decoder that a second octet follows.
    struct Case {
        U16 val;
        Bytes wire;
    } cases[] = {{0x05, {0xF2, 0x01, 0x85, 0x00}}, {0x105, {0xF2, 0x02, 0x01, 0x05, 0x00}}};
    for (const Case &k : cases) {
        SiAllPdus p = iam();
        p.m.initAddress.appTransParam.eh.pres = 1;
        p.m.initAddress.appTransParam.appContextInd = {1, 0, k.val};
        Coded c = encode("TEST", 0x01, p);
        ASSERT_EQ(c.body, MFROK);
        EXPECT_EQ(optionalPart(c), k.wire);
        Decoded d = decode("TEST", c.octets);
        ASSERT_EQ(d.body, MFROK);
        EXPECT_EQ(d.pdu.m.initAddress.appTransParam.appContextInd.val, k.val);
    }
}

// protClass takes the low four bits and locRef the next twelve. 0xABC puts its low digit C above
// the 9, giving 0xC9, and the rest, 0xAB, in the next octet. pntCde follows low octet first as 56
// 34 12, so the length is 2 + 3 = 5.
TEST(MfCodec, TwoOctetBitFieldsAtBit4RoundTrip)
{
    SiAllPdus p = iam();
    SiConnReq &b = p.m.initAddress.connReq;
    b.eh.pres = 1;
    u8(b.protClass, 0x9);
    b.locRef = {1, 0, 0, 0xABC};
    b.pntCde = {1, 0, 0, 0x123456};
    Coded c = encode("TEST", 0x01, p);
    ASSERT_EQ(c.body, MFROK);
    EXPECT_EQ(optionalPart(c), (Bytes{0xF1, 0x05, 0xC9, 0xAB, 0x56, 0x34, 0x12, 0x00}));
    Decoded d = decode("TEST", c.octets);
    ASSERT_EQ(d.body, MFROK);
    EXPECT_EQ(d.pdu.m.initAddress.connReq.protClass.val, 0x9);
    EXPECT_EQ(d.pdu.m.initAddress.connReq.locRef.val, 0xABCu);
    EXPECT_EQ(d.pdu.m.initAddress.connReq.pntCde.val, 0x123456u);
}

// Scheme and digits are both set in every case, so what reaches the wire depends on the type
// alone. A field that the chosen path does not cover is left out without an error and is absent
// after decoding.
TEST(MfCodec, ABranchContinuesTheParameterAndNoBranchTheNextRows)
{
    struct Case {
        U8 type;
        Bytes wire;
        bool scheme, digits;
    } cases[] = {
        {1, {0xF4, 0x04, 0x01, 0x02, 0x21, 0x43, 0x00}, true, true},  // scheme and digits
        {2, {0xF4, 0x03, 0x02, 0x21, 0x43, 0x00}, false, true},       // digits alone
        {3, {0xF4, 0x02, 0x03, 0x02, 0x00}, true, false},             // no branch: the next row
    };
    for (const Case &k : cases) {
        SiAllPdus p = iam();
        SiGenDigits &g = p.m.initAddress.genDigits;
        g.eh.pres = 1;
        u8(g.typeOfDigits, k.type);
        u8(g.encodeScheme, 2);
        str(g.digits, {0x21, 0x43});
        Coded c = encode("TEST", 0x01, p);
        ASSERT_EQ(c.body, MFROK) << (int)k.type;
        EXPECT_EQ(optionalPart(c), k.wire) << (int)k.type;
        Decoded d = decode("TEST", c.octets);
        ASSERT_EQ(d.body, MFROK);
        const SiGenDigits &r = d.pdu.m.initAddress.genDigits;
        EXPECT_EQ(r.typeOfDigits.val, k.type);
        EXPECT_EQ(r.encodeScheme.pres != 0, k.scheme);
        EXPECT_EQ(r.digits.pres != 0, k.digits);
    }
}

TEST(MfCodec, ExtensionOctetsSetClearAndSkipBit8)
{
    // the cause's recommendation octet: present, its octet 1 has bit 8 clear
    SiAllPdus p = cleared();
    // The recommendation changes the octet before it. Location 1 is now 0x01, with bit 8 clear to
    // say that the group goes on, and recommendation 0 becomes 0x80, which ends the group. Without
    // it the location would be 0x81.
    p.m.relComplete.causeDgn = cause(16);
    u8(p.m.relComplete.causeDgn.recommend, 0);
    Coded c = encode("TEST", 0x10, p);
    EXPECT_EQ(c.octets, (Bytes{0x10, 0x01, 0x12, 0x03, 0x01, 0x80, 0x90, 0x00}));
    Decoded d = decode("TEST", c.octets);
    ASSERT_EQ(d.body, MFROK);
    EXPECT_EQ(d.pdu.m.relComplete.causeDgn.recommend.pres, 1);
    EXPECT_EQ(d.pdu.m.relComplete.causeDgn.causeVal.val, 16);
    // a skipped extension group: every octet to the one with bit 8 set is consumed
    Decoded s = decode("TEST", {0x73, 0x01, 0xF3, 0x03, 0x05, 0x06, 0x87, 0x00});
    ASSERT_EQ(s.body, MFROK);
    EXPECT_EQ(s.pdu.m.netResMgt.msgCom.tranXInd.val, 5);
}

TEST(MfCodec, StringsNeverGoBeyondTheirValueField)
{
    SiAllPdus p = cleared();
    p.m.relComplete.causeDgn = cause(16);
    // The length is written directly because str() would copy 140 octets past the end of val.
    // Validation is off in this call, so the refusal comes from the size of the field and not from
    // the database limits.
    p.m.relComplete.causeDgn.dgnVal = {1, 140, 0, {}};  // longer than the 136-octet field
    EXPECT_EQ(encode("TEST", 0x10, p, false).body, MFINVPARM);
    // a received diagnostic of 200 octets is refused, validating or not
    Bytes b = {0x10, 0x01, 0x12, 202, 0x81, 0x90};
    b.resize(b.size() + 200, 0x55);
    b.push_back(0);
    for (bool validate : {true, false}) {
        Decoded d = decode("TEST", b, validate);
        EXPECT_EQ(d.body, MFROK);  // an optional parameter's fault is recorded
        EXPECT_EQ(d.ctl.ee[0].mfCauseDgn.causeVal.val, MFINVPARM);
        // The refused string must be left absent, so that a reader never sees a length larger than
        // the field.
        EXPECT_EQ(d.pdu.m.relComplete.causeDgn.dgnVal.pres, 0);
    }
}

TEST(MfCodec, APointerThatDoesNotFitItsOctetFailsTheEncoding)
{
    // The second pointer would still fit: 2 for the pointers after it, plus 1 + 129 octets, is
    // 132. The optional part would start 261 octets from its own pointer, above the limit of 255.
    // The encoding fails even though this message has no optional parameter.
    Coded c = encode("TEST", 0x71, usr2Usr(seq(129, 0), seq(129, 0)));
    EXPECT_EQ(c.body, MFINVMSG);
}

TEST(MfCodec, MandatoryElementsMustBePresent)
{
    // A cleared message fails at its first mandatory element. The next case has just the called
    // number absent, which shows that the variable part is checked as well as the fixed part.
    EXPECT_EQ(encode("TEST", 0x01, cleared()).body, MFMISSMAND);
    SiAllPdus p = iam();
    p.m.initAddress.cdPtyNum.eh.pres = 0;
    EXPECT_EQ(encode("TEST", 0x01, p).body, MFMISSMAND);
    p = iam();
    // A presence value outside the known ones counts as a bad parameter, not as a missing one.
    p.m.initAddress.natConInd.satInd.pres = 3;  // invalid presence
    EXPECT_EQ(encode("TEST", 0x01, p).body, MFINVPARM);
    // a decoded message without its mandatory part
    Decoded d = decode("TEST", {0x01, 0x00});
    EXPECT_EQ(d.body, MFINVMSG);
}

TEST(MfCodec, InitPduClearsDefaultsAndCopiesByElementId)
{
    // The control block keeps a pointer to this profile, so the profile must outlive the calls
    // that use m.
    MfCfgProf prof = mftest::prof("TEST");
    MfMsgCtl m;
    mfInitMsgCtl(&m);
    m.cfgp = &prof;
    SiAllPdus src = iam(), dst;
    // The fill makes each presence octet nonzero beforehand. An element that mfInitPdu failed to
    // write would therefore look present, and the NOTPRSNT checks below would catch it.
    memset(&dst, 0xEE, sizeof dst);
    m.dstPdu = &dst;
    // The message is chosen by its type code, 0x01 for the IAM and 0x0C for the REL, not by the
    // msgIdx that a decode reports.
    m.dmsgIdx = 0x01;
    m.mode = MF_DEFAULT;
    ASSERT_EQ(mfInitPdu(&m), MFROK);
    EXPECT_EQ(dst.m.initAddress.natConInd.eh.pres, PRSNT_DEF);
    EXPECT_EQ(dst.m.initAddress.cgPtyCat.cgPtyCat.val, 10);  // its default
    EXPECT_EQ(dst.m.initAddress.cgPtyNum.eh.pres, NOTPRSNT);
    EXPECT_EQ(dst.extElmt[3].eh.pres, NOTPRSNT);
    // copy an IAM's called number into a REL's (same element id)
    m.mode = MF_COPY;
    m.srcPdu = &src;
    m.smsgIdx = 0x01;
    m.dmsgIdx = 0x0C;
    SiAllPdus rel = cleared();
    m.dstPdu = &rel;
    ASSERT_EQ(mfInitPdu(&m), MFROK);
    EXPECT_EQ(rel.m.release.causeDgn.eh.pres, NOTPRSNT);  // no such source element
    // src is now the destination. Its called number was set by iam(), so finding it absent
    // afterwards shows that the clearing took place.
    m.mode = MF_CLEAR;
    m.srcPdu = nullptr;
    m.dmsgIdx = 0x01;
    m.dstPdu = &src;
    ASSERT_EQ(mfInitPdu(&m), MFROK);
    EXPECT_EQ(src.m.initAddress.cdPtyNum.eh.pres, NOTPRSNT);
    m.mode = 7;
    EXPECT_EQ(mfInitPdu(&m), MFDBFAULT);
}

// mfInitElmt works on a single element: dstPdu points to the element itself, not to a message, and
// srcElmtDef describes it even when nothing is copied.
TEST(MfCodec, InitElmtRefusesASourceOutsideCopyMode)
{
    MfMsgCtl m;
    mfInitMsgCtl(&m);
    MfCauseDgn e;
    memset(&e, 0x33, sizeof e);
    m.dstPdu = &e;
    m.srcElmtDef = mfMeCauseDgn;
    m.mode = MF_CLEAR;
    EXPECT_EQ(mfInitElmt(&m), MFROK);
    EXPECT_EQ(e.eh.pres, 0);
    EXPECT_EQ(e.causeVal.pres, 0);
    // The mode and the source must agree. A source in clear mode and copy mode without a source
    // are both refused with MFDBFAULT.
    m.srcPdu = &e;
    EXPECT_EQ(mfInitElmt(&m), MFDBFAULT);
    m.srcPdu = nullptr;
    m.mode = MF_COPY;
    EXPECT_EQ(mfInitElmt(&m), MFDBFAULT);
}

namespace {
// The print hook is a plain function with no context argument, so the captured lines have to go in
// a global. Each line is copied into a string and does not depend on the caller's buffer. Clear
// the list before each step whose output is counted.
std::vector<std::string> g_prints;
void capture(const Txt *t) { g_prints.push_back(t); }
}  // namespace

TEST(MfCodec, TracesFollowTheirTraceBitsAndRawMsgsSilencesTheUnknownType)
{
    SsRtOps ops{};
    ops.print = capture;
    SSetRtOps(&ops);
    g_prints.clear();
    mfSetGenCfg(0, 0, 0);
    // The same failing encode runs twice. With no trace bits it must print nothing, and with
    // MF_TRC_ERR exactly one line that names the message and its first missing element.
    encode("TEST", 0x01, cleared());
    EXPECT_TRUE(g_prints.empty());
    mfSetGenCfg(MF_TRC_ERR, 0, 0);
    encode("TEST", 0x01, cleared());
    ASSERT_EQ(g_prints.size(), 1u);
    EXPECT_EQ(g_prints[0], "Encode error 96 [14], Msg IAM, IE natConInd\n");
    g_prints.clear();
    decode("TEST", {0x99});
    ASSERT_EQ(g_prints.size(), 1u);
    // The value is printed in decimal: 153 is 0x99.
    EXPECT_EQ(g_prints[0], "Decode error: 97, Msg HEADER, IE msgHdr, Tkn msgType, Val 153");
    g_prints.clear();
    mfSetGenCfg(MF_TRC_ERR, 0, 1);  // raw messages go to the user: no trace
    decode("TEST", {0x99});
    EXPECT_TRUE(g_prints.empty());
    // a value outside its enumeration is encoded, with a warning
    mfSetGenCfg(MF_TRC_WARN, 0, 0);
    g_prints.clear();
    SiAllPdus g = cleared();
    g.m.cirGrpBlk.cgsmti.eh.pres = 1;
    // typeInd 3 is not among the values ITU97 lists for this field. The encoder warns but still
    // writes 0x03, so a caller cannot rely on a failure here.
    u8(g.m.cirGrpBlk.cgsmti.typeInd, 3);
    u8(g.m.cirGrpBlk.cgsmti.spare, 0);
    g.m.cirGrpBlk.rangStat.eh.pres = 1;
    u8(g.m.cirGrpBlk.rangStat.range, 7);
    str(g.m.cirGrpBlk.rangStat.status, {0x0F});
    Coded c = encode("ITU97", 0x18, g);
    EXPECT_EQ(c.body, MFROK);
    EXPECT_EQ(c.octets, (Bytes{0x18, 0x03, 0x01, 0x02, 0x07, 0x0F}));
    ASSERT_EQ(g_prints.size(), 1u);
    EXPECT_EQ(g_prints[0], "Encode ENUM no match: 0, Msg CGB, IE cgsmti, Tkn typeInd, Val 3\n");
    // The element and token traces are checked just for being there; their wording is not fixed by
    // this test.
    mfSetGenCfg(MF_TRC_ELMT | MF_TRC_TKN, 0, 0);
    decode("TEST", {0x10, 0x00});
    EXPECT_FALSE(g_prints.empty());
    // Removes the trace bits and the hook again, so that later tests neither print nor call into
    // ops, which is local to this test.
    mfSetGenCfg(0, 0, 0);
    SSetRtOps(nullptr);
}

TEST(MfCodec, WithoutValidationAbsentMandatoryTokensAndLengthsPass)
{
    // a string outside its [min, max] passes unvalidated but never beyond its field
    SiAllPdus p = cleared();
    p.m.relComplete.causeDgn = cause(16);
    str(p.m.relComplete.causeDgn.dgnVal, seq(31, 1));  // the database allows 30
    EXPECT_EQ(encode("TEST", 0x10, p, true).body, MFINVPARM);
    // With validation off the string's own limit no longer applies, but the 31 octets and the two
    // cause octets together are still too long for the element. With 29 the content is 31 octets
    // and passes.
    EXPECT_EQ(encode("TEST", 0x10, p, false).body, MFINVPARM);  // the element's length still holds
    str(p.m.relComplete.causeDgn.dgnVal, seq(29, 1));
    Coded c = encode("TEST", 0x10, p, false);
    ASSERT_EQ(c.body, MFROK);
    Decoded d = decode("TEST", Bytes(c.octets.begin(), c.octets.end()), false);
    EXPECT_EQ(d.body, MFROK);
    EXPECT_EQ(d.pdu.m.relComplete.causeDgn.dgnVal.len, 29);
}

TEST(MfCodec, PointersAndLengthsArePatchedAtTheirPositionsBeyondOctet256)
{
    SiAllPdus p = usr2Usr(seq(3, 0xA0), seq(5, 0xB0));
    // 300 octets push every position in the message past 255. A position kept in one octet would
    // wrap, 300 becoming 44, and the patch would land in the prefix. The pointers are relative, so
    // they stay 3 and 6; the third is 0 because there is no optional parameter.
    Bytes prefix(300, 0xEE);
    Coded c = encode("TEST", 0x71, p, true, prefix);
    ASSERT_EQ(c.body, MFROK);
    EXPECT_EQ(Bytes(c.octets.begin(), c.octets.begin() + 300), prefix);  // the prefix untouched
    Bytes want = {0x71, 3, 6, 0, 3, 0xA0, 0xA1, 0xA2, 5, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
    EXPECT_EQ(Bytes(c.octets.begin() + 300, c.octets.end()), want);
}
