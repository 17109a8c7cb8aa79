// The call messages in golden octets against Q.723's layouts, each read back into the fields it
// came from; the SDU's call elements at their record offsets; refusals and short messages.
#include "tup_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

// Returns the encoded message, or an empty vector when the encoder refuses, so a golden comparison
// simply fails then. Tests that want the refusal code itself call tupIamEncode directly.
Bytes iam(const TupConFields &c)
{
    U8 b[128];
    int n = tupIamEncode(&c, b, sizeof b);
    return n < 0 ? Bytes{} : Bytes(b, b + n);
}

// Packs two digits to an octet, the earlier one in the low nibble; len counts digits, not octets.
// {1, 2, 3} gives 0x21, 0x03 with len 3, the last high nibble left 0.
TupDigits digits(std::initializer_list<U8> d)
{
    TupDigits t{};
    t.pres = 1;
    for (U8 v : d) {
        t.val[t.len / 2] = static_cast<U8>(t.val[t.len / 2] | (t.len % 2 ? v << 4 : v));
        t.len++;
    }
    return t;
}
TupLine lineOf(U8 addrInd, std::initializer_list<U8> d)
{
    TupDigits t = digits(d);
    TupLine l{};
    l.pres = 1;
    l.addrInd = addrInd;
    l.len = t.len;
    // Copies the whole array, not just the used octets, so TupDigits::val must be at least as
    // large as TupLine::val.
    memcpy(l.val, t.val, sizeof l.val);
    return l;
}

// Covers the message without optional elements, heading 0x11. The digit count shares an octet with
// the top four indicator bits: 0xABC splits into 0xBC and 0xA, and with three digits above it the
// second octet is 0x3A.
TEST(TupMsg, IamWithCategoryIndicatorsAndAnOddNumberOfDigits)
{
    TupConFields c{};
    c.cgPtyCat = {1, 0x0A};
    c.msgInd = {1, 0xABC};
    c.addrSigs = digits({1, 2, 3});
    c.addrSigs.val[1] |= 0xF0; // a filler the user left: sent as 0
    // H0/H1 0x11; category; indicator bits 0-7; bits 8-11 with N = 3 above them; 21 03
    EXPECT_EQ(iam(c), (Bytes{0x11, 0x0A, 0xBC, 0x3A, 0x21, 0x03}));
    // Left uninitialised on purpose of the check below: the calling number reads as absent only if
    // the decoder clears its presence flag itself. The return value 6 is the number of octets
    // consumed.
    TupConFields back;
    Bytes b = iam(c);
    ASSERT_EQ(tupIamDecode(b.data(), b.size(), &back), 6);
    EXPECT_EQ(back.cgPtyCat.val, 0x0A);
    EXPECT_EQ(back.msgInd.val, 0xABC);
    EXPECT_EQ(back.addrSigs.len, 3);
    EXPECT_EQ(Bytes(back.addrSigs.val, back.addrSigs.val + 2), (Bytes{0x21, 0x03}));
    EXPECT_FALSE(back.cgPtyNum.pres);
    // the indicators stay within 12 bits
    c.msgInd.val = 0xF123;
    // Octet 3 keeps only the 1 from 0xF1 and puts the count 3 above it. An unmasked F would run
    // into the count nibble and spoil the number of digits.
    EXPECT_EQ(iam(c)[3], 0x31);
}

// A connect request with a calling number and N = 5: IAI, octet by octet.
TEST(TupMsg, IaiWithACallingNumber)
{
    TupConFields c{};
    c.cgPtyCat = {1, 0x01};
    c.msgInd = {1, 0x010};
    c.addrSigs = digits({4, 5, 6, 7, 8});
    c.cgPtyNum = lineOf(0x3, {9, 8, 7, 6});
    // The calling number turns the heading into 0x21 and adds an indicator octet, 0x10, after the
    // address digits. The number itself opens with 0x43, four digits above address indicator 3,
    // followed by its digits in pairs.
    Bytes want = {0x21, 0x01, 0x10, 0x50, 0x54, 0x76, 0x08, 0x10, 0x43, 0x89, 0x67};
    EXPECT_EQ(iam(c), want);
    TupConFields back;
    ASSERT_EQ(tupIamDecode(want.data(), want.size(), &back), int(want.size()));
    EXPECT_EQ(back.addrSigs.len, 5);
    ASSERT_TRUE(back.cgPtyNum.pres);
    EXPECT_EQ(back.cgPtyNum.addrInd, 3);
    EXPECT_EQ(back.cgPtyNum.len, 4);
    EXPECT_EQ(Bytes(back.cgPtyNum.val, back.cgPtyNum.val + 2), (Bytes{0x89, 0x67}));
}

// Fixes the order of the optional elements: user group, calling number, original called number.
// The indicator octet 0x32 is the calling number's 0x10 together with the bits of the other two.
// The interlock code goes least significant octet first, 44 33 22 11. The message indicators are
// not set here and go out as zeros.
TEST(TupMsg, IaiWithEveryElementInItsOrder)
{
    TupConFields c{};
    c.cgPtyCat = {1, 0x0A};
    c.addrSigs = digits({1, 2});
    c.clUsrGrp = {1, 0x07, 0x11223344};
    c.cgPtyNum = lineOf(0x1, {5});
    c.origCdNum = lineOf(0x2, {6, 7});
    Bytes want = {0x21, 0x0A, 0x00, 0x20, 0x21, 0x32, 0x07, 0x44, 0x33, 0x22, 0x11, 0x11, 0x05, 0x22, 0x76};
    EXPECT_EQ(iam(c), want);
    TupConFields back;
    ASSERT_EQ(tupIamDecode(want.data(), want.size(), &back), int(want.size()));
    EXPECT_EQ(back.clUsrGrp.grpInd, 0x07);
    EXPECT_EQ(back.clUsrGrp.interlockCode, 0x11223344u);
    EXPECT_EQ(back.cgPtyNum.len, 1);
    EXPECT_EQ(back.cgPtyNum.val[0], 0x05);
    EXPECT_EQ(back.origCdNum.addrInd, 2);
    EXPECT_EQ(back.origCdNum.val[0], 0x76);
}

// The digit count travels in four bits, so 15 is the limit for the address, a line number and a
// trunk identity alike. Fifteen digits take eight octets after the four fixed ones.
TEST(TupMsg, MoreDigitsThanAMessageCarriesAreRefused)
{
    TupConFields c{};
    c.addrSigs = digits({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5});
    EXPECT_EQ(iam(c).size(), 4u + 8u); // 15: the most
    // Only the count is raised, which is enough: the encoder has to refuse on len before it packs
    // anything.
    c.addrSigs.len = 16;
    U8 b[128];
    EXPECT_EQ(tupIamEncode(&c, b, sizeof b), TUP_MSG_TOO_MANY_DIGITS);
    c.addrSigs.len = 2;
    c.origCdNum = lineOf(0, {});
    c.origCdNum.len = 16;
    EXPECT_EQ(tupIamEncode(&c, b, sizeof b), TUP_MSG_TOO_MANY_DIGITS);
    TupDigits d = digits({});
    d.len = 16;
    EXPECT_EQ(tupSamEncode(&d, b, sizeof b), TUP_MSG_TOO_MANY_DIGITS);
    TupCnStFields g{};
    g.trunkID.pres = 1;
    g.trunkID.trunkLen = 16;
    EXPECT_EQ(tupGsmEncode(&g, b, sizeof b), TUP_MSG_TOO_MANY_DIGITS);
    // The buffer of three octets is too small as well, but the digit refusal comes first; once the
    // length is legal, the same buffer gives the refusal for room.
    EXPECT_EQ(tupIamEncode(&c, b, 3), TUP_MSG_TOO_MANY_DIGITS);
    c.origCdNum.len = 1;
    EXPECT_EQ(tupIamEncode(&c, b, 3), TUP_MSG_NO_ROOM);
}

// Every message cut one octet short of a field: refused, whatever it was cut at.
TEST(TupMsg, ShortMessagesAreRefused)
{
    TupConFields c{};
    c.addrSigs = digits({1, 2, 3});
    c.cgPtyNum = lineOf(1, {4, 5});
    Bytes b = iam(c);
    TupConFields back;
    // Covers the empty message too. At n = 6 the address digits are complete, yet the heading 0x21
    // still calls for an indicator octet, so the cut is noticed.
    for (size_t n = 0; n < b.size(); n++)
        EXPECT_EQ(tupIamDecode(b.data(), n, &back), TUP_MSG_SHORT) << n;
    TupDigits d;
    // The count octet 0x30 announces three digits, which need two octets, and only one follows.
    // The next two checks cut a one-digit message before its digit, and a GSM after an indicator
    // octet that announces an element.
    EXPECT_EQ(tupSamDecode(Bytes{0x31, 0x30, 0x21}.data(), 3, &d), TUP_MSG_SHORT);
    EXPECT_EQ(tupSamDecode(Bytes{0x41}.data(), 1, &d), TUP_MSG_SHORT);
    TupCnStFields g;
    EXPECT_EQ(tupGsmDecode(Bytes{0x12, 0x01}.data(), 2, &g), TUP_MSG_SHORT);
}

// The encoder picks the heading by the number of digits. A single digit goes as 0x41 with the
// digit alone and no count octet, so the decoder has to supply len 1 itself; more digits go as
// 0x31 with the count in the high nibble of the next octet.
TEST(TupMsg, SaoForOneDigitSamForMore)
{
    U8 b[32];
    TupDigits one = digits({7});
    ASSERT_EQ(tupSamEncode(&one, b, sizeof b), 2);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x41, 0x07}));
    TupDigits three = digits({1, 2, 3});
    ASSERT_EQ(tupSamEncode(&three, b, sizeof b), 4);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x31, 0x30, 0x21, 0x03}));
    TupDigits back;
    ASSERT_EQ(tupSamDecode(b, 4, &back), 4);
    EXPECT_EQ(back.len, 3);
    EXPECT_EQ(back.val[1], 0x03);
    ASSERT_EQ(tupSamDecode(Bytes{0x41, 0x07}.data(), 2, &back), 2);
    EXPECT_EQ(back.len, 1);
    EXPECT_EQ(back.val[0], 0x07);
}

// The encoder sets the low nibble of the indicator octet from the elements present and keeps the
// user's high nibble: 0xA0 with all four elements becomes 0xAF, and that is also what the decoder
// returns. The trunk identity packs exchange length 3 over type 2 as 0x32, and its trunk length 1
// as 0x10 ahead of the trunk digits.
TEST(TupMsg, GsmIndicatorBitsAndTheirElements)
{
    TupCnStFields c{};
    c.respInd = {1, 0xA0}; // the upper nibble is the user's
    c.cgPtyCat = {1, 0x0A};
    c.cgPtyNum = lineOf(3, {1, 2});
    c.trunkID = {1, 0x2, 3, 1, {0x21, 0x03}, {0x09}};
    c.origCdNum = lineOf(4, {5});
    U8 b[64];
    int n = tupGsmEncode(&c, b, sizeof b);
    Bytes want = {0x12, 0xAF, 0x0A, 0x23, 0x21, 0x32, 0x21, 0x03, 0x10, 0x09, 0x14, 0x05};
    ASSERT_EQ(n, int(want.size()));
    EXPECT_EQ(Bytes(b, b + n), want);
    TupCnStFields back;
    ASSERT_EQ(tupGsmDecode(want.data(), want.size(), &back), n);
    EXPECT_EQ(back.respInd.val, 0xAF);
    EXPECT_EQ(back.cgPtyCat.val, 0x0A);
    EXPECT_EQ(back.trunkID.exchLen, 3);
    EXPECT_EQ(back.trunkID.idType, 2);
    EXPECT_EQ(back.trunkID.trunkLen, 1);
    EXPECT_EQ(back.trunkID.trunk[0], 0x09);
    EXPECT_EQ(back.origCdNum.addrInd, 4);
    // nothing present: the indicator octet alone
    TupCnStFields none{};
    ASSERT_EQ(tupGsmEncode(&none, b, sizeof b), 2);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x12, 0x00}));
}

// Walks the subtypes both ways through the heading table. Up to 139 the high nibble is the subtype
// less 128, so 133 gives 0x55, but 143 gives 0xC5 and breaks the run; a formula would not do for
// the whole range.
TEST(TupMsg, UnsuccessfulBackwardMessagesBySubtype)
{
    struct Case {
        U8 subType, heading;
    } cases[] = {{129, 0x15}, {130, 0x25}, {131, 0x35}, {132, 0x45}, {133, 0x55}, {134, 0x65},
                 {135, 0x75}, {136, 0x85}, {137, 0x95}, {138, 0xA5}, {139, 0xB5}, {143, 0xC5},
                 {145, 0x1E}, {146, 0x2E}};
    U8 b[8];
    for (const Case &c : cases) {
        ASSERT_EQ(tupUbmEncode(c.subType, 0, 0, b, sizeof b), 1) << int(c.subType);
        EXPECT_EQ(b[0], c.heading);
        // The reverse lookup depends on the switch type: the headings of 145 and 146 are known
        // under type 2 only, so the case picks the type that knows it.
        S16 sw = c.subType >= 145 ? 2 : 1;
        EXPECT_EQ(tupUbmSubType(c.heading, sw), c.subType);
    }
    // EUM: the indicator, the point code's low 16 bits least significant first
    ASSERT_EQ(tupUbmEncode(140, 0x5A, 0x12345678, b, sizeof b), 4);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xF5, 0x5A, 0x78, 0x56}));
    EXPECT_EQ(tupUbmSubType(0xF5, 1), 140);
    // A subtype without a heading encodes to length 0, and an unknown heading likewise decodes to
    // subtype 0, so callers must treat 0 as no message.
    EXPECT_EQ(tupUbmEncode(141, 0, 0, b, sizeof b), 0);
    // switch type 2 knows 0x1E and 0x2E, and not MPR; the others the reverse
    EXPECT_EQ(tupUbmSubType(0xC5, 2), 0);
    EXPECT_EQ(tupUbmSubType(0x1E, 1), 0);
    EXPECT_EQ(tupUbmSubType(0x36, 1), 0); // CBK is not one
}

// The SDU's call elements at their record offsets, and back.
TEST(TupMsg, SduCallElementsAtTheirOffsets)
{
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupConFields c{};
    c.cgPtyCat = {1, 0x0A};
    c.msgInd = {1, 0x0123};
    c.addrSigs = digits({1, 2, 3});
    c.cgPtyNum = lineOf(3, {4});
    c.origCdNum = lineOf(5, {6});
    c.clUsrGrp = {1, 2, 0xA1B2C3D4};
    tupConEncode(&c, w);
    // The offsets below are those of the record; the macro turns each into its place in the wire
    // unit.
    auto at = [&](U32 off) { return w[TUP_MDU_WIRE(off)]; };
    EXPECT_EQ(at(60), 1);
    EXPECT_EQ(at(64), 0x0A);
    // Inside the SDU values go most significant octet first, 0x0123 as 01 23, and the interlock
    // code starts with 0xA1 at 224. The messages to the network send the interlock code the other
    // way round.
    EXPECT_EQ(at(72), 0x01);
    EXPECT_EQ(at(73), 0x23);
    EXPECT_EQ(at(81), 3);
    EXPECT_EQ(at(84), 0x21);
    EXPECT_EQ(at(124), 3);
    EXPECT_EQ(at(129), 1);
    EXPECT_EQ(at(132), 0x04);
    EXPECT_EQ(at(172), 5);
    EXPECT_EQ(at(216), 1);
    EXPECT_EQ(at(224), 0xA1);
    TupConFields back;
    tupConDecode(w, &back);
    // Both buffers start as zeros because the whole unit is compared, including octets the encoder
    // leaves alone.
    U8 again[TUP_MDU_WIRE_LEN] = {};
    tupConEncode(&back, again);
    EXPECT_EQ(memcmp(again, w, sizeof w), 0);
    EXPECT_EQ(back.clUsrGrp.interlockCode, 0xA1B2C3D4u);
    TupCnStFields s{};
    s.respInd = {1, 0x11};
    s.congLvl = {1, 2};
    s.trunkID = {1, 3, 2, 1, {0x21}, {0x05}};
    s.chargeInfo = {1, 0x1234};
    // The buffer is reused for another kind of record, so the connect elements must be cleared
    // first. Offsets are shared between the kinds: 64 held the category there and holds the
    // response indicator here.
    memset(w, 0, sizeof w);
    tupCnStEncode(&s, w);
    EXPECT_EQ(at(64), 0x11);
    EXPECT_EQ(at(80), 2);
    EXPECT_EQ(at(236), 3);
    EXPECT_EQ(at(241), 2);
    EXPECT_EQ(at(244), 0x21);
    EXPECT_EQ(at(281), 1);
    EXPECT_EQ(at(284), 0x05);
    EXPECT_EQ(at(324), 0x12);
    TupCnStFields sback;
    tupCnStDecode(w, &sback);
    memset(again, 0, sizeof again);
    tupCnStEncode(&sback, again);
    EXPECT_EQ(memcmp(again, w, sizeof w), 0);
    EXPECT_EQ(sback.chargeInfo.val, 0x1234);
    TupStaCallFields sc{{1, 0x44}, {1, 7}};
    memset(w, 0, sizeof w);
    tupStaCallEncode(&sc, w);
    EXPECT_EQ(at(64), 0x44);
    EXPECT_EQ(at(76), 1);
    EXPECT_EQ(at(80), 7);
}

} // namespace
