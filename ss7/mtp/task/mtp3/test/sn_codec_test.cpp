// The codec: golden labels of every form, golden bodies with their edge cases, every heading
// code encoded and decoded back in every variant, and short or refused input.

#include "mtp3/sn_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

// The four values are link type, point code length, whether priority is carried, and option flags.
// Only kAnsi24 and kJapan turn priority on, and kJapan1 differs from kJapan by leaving it off and
// selecting the uncounted transfer form.
const SnCodecLnk kItu14{SN_LT_ITU, SN_DPC14, 0, 0};
const SnCodecLnk kItu24{SN_LT_ITU, SN_DPC24, 0, 0};
const SnCodecLnk kAnsi24{SN_LT_ANSI, SN_DPC24, 1, 0};
const SnCodecLnk kAnsi14{SN_LT_ANSI96, SN_DPC14, 0, 0};
const SnCodecLnk kJapan{SN_LT_JAPAN, SN_DPC16, 1, 0};
const SnCodecLnk kJapan1{SN_LT_JAPAN, SN_DPC16, 0, SN_OPT_JT_XFER1};
const SnCodecLnk kJttc{SN_LT_JTTC, SN_DPC16, 0, 0};

// Returns the label octets alone. EXPECT is used because the ASSERT macros need a void function,
// so a refused encode is recorded as a failure and the caller carries on with whatever length n
// holds.
Bytes label(const SnCodecLnk &l, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls)
{
    U8 o[SN_HDR_MAX];
    U8 n = 0;
    EXPECT_EQ(snCodeLabel(&l, opc, dpc, si, ssf, pri, sls, o, &n), ROK);
    return Bytes(o, o + n);
}

// SSF 2 and priority 0 are fixed, and the SLS defaults to 3, so two messages built from equal
// bodies compare equal octet for octet. GoldenBodies depends on that when it encodes a second
// time.
Bytes pdu(const SnCodecLnk &l, U8 si, U8 code, const AllPdus &u, Dpc opc = 0x1234,
          Dpc dpc = 0x0BEE, U8 sls = 3)
{
    U8 o[SN_PDU_MAX];
    U16 n = 0;
    EXPECT_EQ(snCodePdu(&l, opc, dpc, si, 2, 0, sls, code, &u, o, &n), ROK);
    return Bytes(o, o + n);
}

// The body after the heading octet.
Bytes body(const SnCodecLnk &l, const Bytes &m)
{
    // The message must be longer than the label, otherwise the start iterator passes the end.
    // GoldenBodies asserts the size before it calls this.
    U8 head = 0;
    EXPECT_EQ(snLabelLen(&l, &head), ROK);
    return Bytes(m.begin() + head + 1, m.end());
}

S16 decode(const SnCodecLnk &l, const Bytes &m, PduHdr &h, AllPdus &u)
{
    // The 0xEE fill makes a field the parser forgets to set show up as a wrong value instead of a
    // plausible zero.
    memset(&u, 0xEE, sizeof u);
    // A refusal by the header parser and one by the body parser both come back as RFAILED, so
    // callers that expect RFAILED do not learn which stage refused.
    if (snParseHdr(m.data(), static_cast<U16>(m.size()), l.lnkType, l.dpcLen, &h) != ROK)
        return RFAILED;
    return snParsePdu(m.data(), static_cast<U16>(m.size()), &l, &h, &u);
}

struct LabelCase {
    const char *name;
    SnCodecLnk l;
    Dpc opc, dpc;
    U8 si, ssf, pri, sls;
    Bytes want;
    // Differs from sls where the form has fewer bits for it: 0xA7 returns as 0x07 on 24-bit ITU
    // ISUP, and 0x1C as 0x0C on Japan.
    U8 slsBack; // the SLS the decoder reads back
};

TEST(SnCodec, LabelsOfEveryForm)
{
    // For itu14 the first octet is SSF 2 << 6 | SI 5 = 0x85. The rest is one little-endian word,
    // DPC | OPC << 14 | SLS << 28: 0x3FA5 | 0x48C000 | 0xA0000000 = 0xA048FFA5, sent as A5 FF 48
    // A0. With priority 1, ANSI adds 1 << 4 to the first octet, giving 0x95, whereas Japan puts
    // priority 2 in an octet of its own as 2 << 6 = 0x80.
    const LabelCase cases[] = {
        {"itu14", kItu14, 0x0123, 0x3FA5, 5, 2, 1, 0xA, {0x85, 0xA5, 0xFF, 0x48, 0xA0}, 0xA},
        {"itu24 tup keeps 8 bits", kItu24, 0xABCDEF, 0x123456, 4, 0, 0, 0xA7,
         {0x04, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0xA7}, 0xA7},
        {"itu24 isup keeps 4", kItu24, 0xABCDEF, 0x123456, 5, 0, 0, 0xA7,
         {0x05, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x07}, 0x07},
        {"ansi24 with priority", kAnsi24, 0x040506, 0x010203, 5, 2, 1, 0x1F,
         {0x95, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x1F}, 0x1F},
        {"ansi14", kAnsi14, 0x0123, 0x3FA5, 5, 2, 3, 0x1B, {0x85, 0xA5, 0xFF, 0x48, 0x00, 0x1B},
         0x1B},
        {"japan priority octet", kJapan, 0x1234, 0xBEEF, 5, 2, 2, 0x1C,
         {0x80, 0x85, 0xEF, 0xBE, 0x34, 0x12, 0x0C}, 0x0C},
        {"jttc without priority", kJttc, 0x1234, 0xBEEF, 5, 2, 2, 0x01,
         {0x00, 0x85, 0xEF, 0xBE, 0x34, 0x12, 0x01}, 0x01},
        {"ansi test goes as si 2", kAnsi24, 1, 2, 1, 0, 0, 0,
         {0x02, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 0},
    };
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes got = label(c.l, c.opc, c.dpc, c.si, c.ssf, c.pri, c.sls);
        EXPECT_EQ(got, c.want);
        Bytes m = got;
        // A Japanese PDU has a zero octet just ahead of its heading, so the bare label is given
        // one before it is parsed.
        if (SN_ISJAPAN(c.l.lnkType))
            m.push_back(0);
        PduHdr h{};
        ASSERT_EQ(snParseHdr(m.data(), static_cast<U16>(m.size()), c.l.lnkType, c.l.dpcLen, &h),
                  ROK);
        EXPECT_EQ(h.opc, c.opc);
        EXPECT_EQ(h.dpc, c.dpc);
        EXPECT_EQ(h.sls, c.slsBack);
        EXPECT_EQ(h.ssf, c.ssf);
        // Without usePrior the priority is dropped on encoding, so itu14 sends 1 and ansi14 sends
        // 3 but both must read back 0.
        EXPECT_EQ(h.pri, c.l.usePrior ? c.pri : 0);
        EXPECT_EQ(h.msgType, 0);
    }
}

TEST(SnCodec, ServiceIndicatorsOnlyTheAnsiFamilyHas)
{
    U8 o[SN_HDR_MAX];
    U8 n;
    for (U8 si : {2, 7}) {
        EXPECT_EQ(snCodeLabel(&kItu14, 1, 2, si, 0, 0, 0, o, &n), RFAILED);
        EXPECT_EQ(snCodeLabel(&kJapan, 1, 2, si, 0, 0, 0, o, &n), RFAILED);
        EXPECT_EQ(snCodeLabel(&kAnsi24, 1, 2, si, 0, 0, 0, o, &n), ROK);
    }
    // SI 5 encodes on the valid links, so these refusals must come from the link type or, in the
    // last entry, from the point code length.
    const SnCodecLnk bad[] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {9, 0, 0, 0}, {SN_LT_ITU, 2, 0, 0}};
    for (const SnCodecLnk &l : bad)
        EXPECT_EQ(snCodeLabel(&l, 1, 2, 5, 0, 0, 0, o, &n), RFAILED);
}

struct BodyCase {
    const char *name;
    SnCodecLnk l;
    U8 si, code;
    AllPdus u;
    Bytes want;
};

// fsn is 32 bits wide because the extended changeover carries 24 bits of it; the plain one keeps
// 7, so 0x85 goes out as 0x05.
AllPdus coo(U8 slc, U32 fsn)
{
    AllPdus u{};
    u.chngOvr.slc = slc;
    u.chngOvr.fsn = fsn;
    return u;
}
AllPdus cb(U8 slc, U8 cbc)
{
    AllPdus u{};
    u.chngBck.slc = slc;
    u.chngBck.cbc = cbc;
    return u;
}
// The status travels in pri and matters for TFC, where the 14-bit ITU form packs it above the
// point code: 0x0155 with status 2 gives 0x55, 0x01 | 2 << 6 = 0x81.
AllPdus xfer(Dpc d, U8 status = 0)
{
    AllPdus u{};
    u.xfer.count = 1;
    u.xfer.dest[0] = d;
    u.xfer.pri = status;
    return u;
}
AllPdus rst(Dpc d)
{
    AllPdus u{};
    u.rteSetTst.count = 1;
    u.rteSetTst.dest[0] = d;
    return u;
}
AllPdus dlc(U8 slc, U16 sldi)
{
    AllPdus u{};
    u.dtaLnkCon.slc = slc;
    u.dtaLnkCon.sldi = sldi;
    return u;
}
// oct is the whole octet after the point code, not just the user part: 0x25 is cause 2 in the high
// nibble and user 5 in the low one.
AllPdus upu(Dpc d, U8 oct)
{
    AllPdus u{};
    u.usrPartUnavl.dest = d;
    u.usrPartUnavl.si = oct;
    return u;
}
// The pattern is copied whole, so it must fit tst; the longest one used here is the 16 octets in
// RefusalsOfTheEncoder.
AllPdus slt(U8 slc, Bytes pat)
{
    AllPdus u{};
    u.sigLnkTst.slc = slc;
    u.sigLnkTst.len = static_cast<U8>(pat.size());
    memcpy(u.sigLnkTst.tst, pat.data(), pat.size());
    return u;
}
// GoldenBodies also uses this for SN_ECO, so the encoder has to find the same SLC there as through
// inhibit.
AllPdus slcOnly(U8 slc)
{
    AllPdus u{};
    u.inhibit.slc = slc;
    return u;
}

TEST(SnCodec, GoldenBodies)
{
    // ANSI bodies put the SLC in the low nibble and shift the value above it: SLC 5 with FSN 0x7B
    // is 0x7B5, sent as B5 07, and SLC 2 with SLDI 0xABC is 0xABC2, sent as C2 AB 00. A test
    // message shares its first octet between length and SLC, so two octets on SLC 4 give 0x24 on
    // ANSI but 0x20 on ITU, which leaves the SLC out. Counted lists take four octets per entry
    // after the count.
    const BodyCase cases[] = {
        {"japan coo fsn 0x85 carries 0x05", kJapan, 0, SN_COO, coo(0, 0x85), {0x05}},
        {"itu coo", kItu14, 0, SN_COO, coo(0, 0x85), {0x05}},
        {"ansi coo", kAnsi24, 0, SN_COO, coo(5, 0x7B), {0xB5, 0x07}},
        {"itu xco", kItu24, 0, SN_XCO, coo(0, 0x123456), {0x56, 0x34, 0x12}},
        {"ansi xco heading alone", kAnsi24, 0, SN_XCO, coo(0, 0x123456), {}},
        {"ansi cbd", kAnsi14, 0, SN_CBD, cb(3, 0xA5), {0x53, 0x0A}},
        {"itu cba", kItu14, 0, SN_CBA, cb(0, 0xA5), {0xA5}},
        {"japan cbd from the sls", kJapan, 0, SN_CBD, cb(0, 0xA5), {0x01}},
        {"ansi eco", kAnsi24, 0, SN_ECO, slcOnly(9), {0x09}},
        {"itu eco", kItu14, 0, SN_ECO, slcOnly(9), {}},
        {"rct", kItu14, 0, SN_RCT, {}, {}},
        {"itu14 tfp", kItu14, 0, SN_TFP, xfer(0x3FA5), {0xA5, 0x3F}},
        {"itu14 tfc status 2", kItu14, 0, SN_TFC, xfer(0x0155, 2), {0x55, 0x81}},
        {"ansi24 tfa", kAnsi24, 0, SN_TFA, xfer(0x010203), {0x03, 0x02, 0x01}},
        {"ansi24 tfc", kAnsi24, 0, SN_TFC, xfer(0x010203, 7), {0x03, 0x02, 0x01, 0x03}},
        {"variant 7 counted tfp", kJapan, 0, SN_TFP, xfer(0xBEEF), {0x01, 0xEF, 0xBE, 0, 0}},
        {"variant 7 counted tfc", kJapan, 0, SN_TFC, xfer(0xBEEF, 1), {0xEF, 0xBE, 0x01}},
        {"variant 7 single tfr", kJapan1, 0, SN_TFR, xfer(0xBEEF), {0xEF, 0xBE}},
        {"jttc rst counted", kJttc, 0, SN_RST, rst(0xBEEF), {0x01, 0xEF, 0xBE, 0, 0}},
        {"itu24 rsr", kItu24, 0, SN_RSR, rst(0x123456), {0x56, 0x34, 0x12}},
        {"ansi lin", kAnsi24, 0, SN_LIN, slcOnly(4), {0x04}},
        {"itu lrt", kItu14, 0, SN_LRT, slcOnly(4), {}},
        {"tra", kAnsi14, 0, SN_TRA, {}, {}},
        {"itu dlc", kItu14, 0, SN_DLC, dlc(0, 0xABC), {0xBC, 0x0A}},
        {"ansi dlc", kAnsi24, 0, SN_DLC, dlc(2, 0xABC), {0xC2, 0xAB, 0x00}},
        {"ansi css", kAnsi24, 0, SN_CSS, dlc(6, 0), {0x06}},
        {"itu14 upu", kItu14, 0, SN_UPU, upu(0x3FA5, 0x05), {0xA5, 0x3F, 0x05}},
        {"ansi24 upu cause 2", kAnsi24, 0, SN_UPU, upu(0x010203, 0x25), {0x03, 0x02, 0x01, 0x25}},
        {"variant 7 upu", kJapan, 0, SN_UPU, upu(0xBEEF, 0x05), {0xEF, 0xBE, 0x05}},
        {"jttc upu heading alone", kJttc, 0, SN_UPU, upu(0xBEEF, 0x05), {}},
        {"ansi sltm", kAnsi24, 1, SN_SLTM, slt(4, {0x11, 0x22}), {0x24, 0x11, 0x22}},
        {"itu slta", kItu14, 1, SN_SLTA, slt(4, {0x11, 0x22}), {0x20, 0x11, 0x22}},
        {"japan srt", kJapan, 1, SN_SRT, slt(0, {0x11, 0x77}), {0x00, 0x11, 0x77}},
        {"japan sra", kJttc, 1, SN_SRA, slt(0, {0x11, 0x77}), {0x00, 0x11, 0x77}},
        {"japan usn", kJapan, 1, SN_USN2, xfer(0xBEEF), {0x00, 0xEF, 0xBE}},
    };
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes m = pdu(c.l, c.si, c.code, c.u);
        U8 head = 0;
        ASSERT_EQ(snLabelLen(&c.l, &head), ROK);
        ASSERT_GT(m.size(), head);
        EXPECT_EQ(m[head], c.code);
        if (SN_ISJAPAN(c.l.lnkType)) {
            EXPECT_EQ(m[head - 1], 0);
        }
        EXPECT_EQ(body(c.l, m), c.want);
        // and it decodes to the same fields
        PduHdr h{};
        AllPdus d{};
        // ANSI encodes XCO as a bare heading but refuses it on reception, so this case has no
        // round trip.
        if (c.code == SN_XCO && SN_ISANSI(c.l.lnkType)) {
            EXPECT_EQ(decode(c.l, m, h, d), RFAILED);
            continue;
        }
        ASSERT_EQ(decode(c.l, m, h, d), ROK) << "decode";
        EXPECT_EQ(h.msgType, c.code);
        // Octets are compared rather than fields because encoding may drop bits: a TFC status of 7
        // is sent as 3 and decodes as 3, yet both encode to the same message.
        EXPECT_EQ(pdu(c.l, c.si, c.code, d), m) << "re-encoded";
    }
}

TEST(SnCodec, EdgeCases)
{
    PduHdr h{};
    AllPdus u{};
    // ANSI 14-bit: a TFP with bit 6 of its second destination octet is refused, a TFC gives 1
    Bytes tfp = pdu(kAnsi14, 0, SN_TFP, xfer(0x0055));
    tfp.back() |= 0x40;
    EXPECT_EQ(decode(kAnsi14, tfp, h, u), RFAILED);
    Bytes tfc = tfp;
    // The 14-bit ANSI label is six octets, so index 6 is the heading. Only the code changes; the
    // 0x40 that made the TFP fail is now read as status 0x40 >> 6 = 1.
    tfc[6] = SN_TFC;
    ASSERT_EQ(decode(kAnsi14, tfc, h, u), ROK);
    EXPECT_EQ(u.xfer.pri, 1);
    EXPECT_EQ(u.xfer.dest[0], 0x0055u);
    // ITU transfer messages accept those bits; the 14-bit route-set test refuses them
    Bytes itu = pdu(kItu14, 0, SN_TFP, xfer(0x0055));
    itu.back() |= 0xC0;
    ASSERT_EQ(decode(kItu14, itu, h, u), ROK);
    EXPECT_EQ(u.xfer.dest[0], 0x0055u);
    Bytes rs = pdu(kItu14, 0, SN_RST, rst(0x0055));
    rs.back() |= 0x40;
    EXPECT_EQ(decode(kItu14, rs, h, u), RFAILED);
    // XCO on ANSI is refused on reception
    Bytes x = pdu(kItu24, 0, SN_XCO, coo(0, 1));
    EXPECT_EQ(decode(kAnsi24, x, h, u), RFAILED);
    // JTTC accepts a UPU empty
    Bytes up = pdu(kJttc, 0, SN_UPU, upu(1, 5));
    EXPECT_EQ(decode(kJttc, up, h, u), ROK);
    // an ANSI SLTM takes the SLC from the low bits
    Bytes s = pdu(kAnsi14, 1, SN_SLTM, slt(7, {1, 2, 3}));
    ASSERT_EQ(decode(kAnsi14, s, h, u), ROK);
    EXPECT_EQ(h.si, SN_SI_TSTA);
    EXPECT_EQ(u.sigLnkTst.slc, 7);
    EXPECT_EQ(u.sigLnkTst.len, 3);
}

TEST(SnCodec, CountedListKeepsSixteenAndNeedsEveryEntry)
{
    Bytes m = pdu(kJapan, 0, SN_TFP, xfer(0xBEEF));
    U8 head = 0;
    ASSERT_EQ(snLabelLen(&kJapan, &head), ROK);
    // Cuts back to label and heading so that a hand-made list can follow. Entry i is the point
    // code 0x1000 + i, which makes the sixteenth 0x100F.
    m.resize(head + 1);
    m.push_back(20); // twenty entries announced, twenty carried
    for (int i = 0; i < 20; i++) {
        m.push_back(static_cast<U8>(i));
        m.push_back(0x10);
        m.push_back(0);
        m.push_back(0);
    }
    PduHdr h{};
    AllPdus u{};
    ASSERT_EQ(decode(kJapan, m, h, u), ROK);
    EXPECT_EQ(u.xfer.count, 16);
    EXPECT_EQ(u.xfer.dest[15], 0x100Fu);
    // sixteen kept entries must all be there: fifteen and a half are not enough
    m.resize(static_cast<size_t>(head) + 2 + 4 * 15 + 2);
    EXPECT_EQ(decode(kJapan, m, h, u), RFAILED);
    // a count of two with one entry carried
    Bytes two = pdu(kJapan, 0, SN_TFP, xfer(0xBEEF));
    two[head + 1] = 2;
    EXPECT_EQ(decode(kJapan, two, h, u), RFAILED);
    // A zero count is valid and gives an empty list, even though four octets of an entry still
    // follow it.
    two[head + 1] = 0;
    ASSERT_EQ(decode(kJapan, two, h, u), ROK);
    EXPECT_EQ(u.xfer.count, 0);
}

TEST(SnCodec, RefusalsOfTheEncoder)
{
    U8 o[SN_PDU_MAX];
    U16 n;
    AllPdus u{};
    EXPECT_EQ(snCodePdu(&kItu14, 1, 2, 0, 0, 0, 0, 0x99, &u, o, &n), RFAILED);
    // The heading must also suit the variant: SRT is refused on ITU and USN1 on ANSI.
    EXPECT_EQ(snCodePdu(&kItu14, 1, 2, 1, 0, 0, 0, SN_SRT, &u, o, &n), RFAILED);
    EXPECT_EQ(snCodePdu(&kAnsi24, 1, 2, 1, 0, 0, 0, SN_USN1, &u, o, &n), RFAILED);
    u = slt(0, Bytes(16, 1)); // the length nibble holds 15
    EXPECT_EQ(snCodePdu(&kItu14, 1, 2, 1, 0, 0, 0, SN_SLTM, &u, o, &n), RFAILED);
    const SnCodecLnk nine{9, 0, 0, 0};
    EXPECT_EQ(snCodePdu(&nine, 1, 2, 0, 0, 0, 0, SN_COO, &u, o, &n), RFAILED);
    // label only when there is no heading
    ASSERT_EQ(snCodePdu(&kItu14, 1, 2, 5, 0, 0, 0, 0, &u, o, &n), ROK);
    EXPECT_EQ(n, 5);
}

TEST(SnCodec, EveryShortMessageIsRefused)
{
    const SnCodecLnk all[] = {kItu14, kItu24, kAnsi24, kAnsi14, kJapan, kJapan1, kJttc};
    const U8 codes[] = {SN_COO, SN_COA, SN_XCO, SN_XCA, SN_CBD, SN_CBA, SN_ECO, SN_ECA,
                        SN_RCT, SN_TFC, SN_TFP, SN_TCP, SN_TFR, SN_TCR, SN_TFA, SN_TCA,
                        SN_RST, SN_RSR, SN_RCP, SN_RCR, SN_LIN, SN_LUN, SN_LIA, SN_LUA,
                        SN_LID, SN_LFU, SN_LLT, SN_LRT, SN_TRA, SN_TRW, SN_DLC, SN_CSS,
                        SN_CNS, SN_CNP, SN_UPU};
    // One set of fields serves every code, since this test looks at lengths and not at values.
    AllPdus u = xfer(0x0102, 1);
    for (const SnCodecLnk &l : all)
        for (U8 c : codes) {
            SCOPED_TRACE(testing::Message() << "variant " << int(l.lnkType) << "/" << int(l.dpcLen)
                                            << " code 0x" << std::hex << int(c));
            U8 o[SN_PDU_MAX];
            U16 n = 0;
            ASSERT_EQ(snCodePdu(&l, 0x11, 0x22, 0, 0, 0, 1, c, &u, o, &n), ROK);
            PduHdr h{};
            AllPdus d{};
            ASSERT_EQ(snParseHdr(o, n, l.lnkType, l.dpcLen, &h), ROK);
            bool ansiXco = (c == SN_XCO || c == SN_XCA) && SN_ISANSI(l.lnkType);
            EXPECT_EQ(snParsePdu(o, n, &l, &h, &d), ansiXco ? RFAILED : ROK);
            U8 head = 0;
            ASSERT_EQ(snLabelLen(&l, &head), ROK);
            // h comes from the full message, so the body parser gets a good header with a short
            // length and has to catch the shortage itself. Codes that are a heading alone give
            // this loop nothing to do.
            for (U16 k = static_cast<U16>(head + 1); k < n; k++)
                EXPECT_EQ(snParsePdu(o, k, &l, &h, &d), RFAILED) << "length " << k;
            // Seven is the length of the Japanese label as snCodeLabel writes it. This loop runs
            // last because it parses into the same h that the loop above relies on.
            for (U16 k = 0; k < (SN_ISJAPAN(l.lnkType) ? 7 : head); k++)
                EXPECT_EQ(snParseHdr(o, k, l.lnkType, l.dpcLen, &h), RFAILED);
        }
}

TEST(SnCodec, BufferFaceMatchesTheCore)
{
    SnLnkCb lnk{};
    lnk.lnkType = SN_LT_ITU;
    lnk.dpcLen = SN_DPC14;
    AllPdus u = xfer(0x3FA5);
    // The returned buffer belongs to the caller, hence the SPutMsg once it has been decoded.
    Buffer *m = snEncPdu(0x0123, 0x0456, 0, 2, 0, 5, SN_TFP, &lnk, &u);
    ASSERT_NE(m, nullptr);
    PduHdr h{};
    AllPdus d{};
    ASSERT_EQ(snDecPduHdr(m, SN_LT_ITU, SN_DPC14, &h), ROK);
    EXPECT_EQ(h.msgType, SN_TFP);
    EXPECT_EQ(h.opc, 0x0123u);
    EXPECT_EQ(h.sls, 5);
    ASSERT_EQ(snDecPdu(m, &lnk, &h, &d), ROK);
    EXPECT_EQ(d.xfer.dest[0], 0x3FA5u);
    SPutMsg(m);

    // a user message gets its label in front
    ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
    const U8 data[] = {0xDE, 0xAD};
    ASSERT_EQ(SAddPstMsgMult(data, 2, m), ROK);
    // Puts the label ahead of the two data octets already in the buffer. The five octets expected
    // match the itu14 label in LabelsOfEveryForm.
    ASSERT_EQ(snEncPduHdr(0x0123, 0x3FA5, 5, 2, 0, 0xA, &lnk, m), ROK);
    U8 got[16];
    MsgLen n = 0;
    ASSERT_EQ(SCpyMsgFix(m, 0, sizeof got, got, &n), ROK);
    EXPECT_EQ(Bytes(got, got + n), (Bytes{0x85, 0xA5, 0xFF, 0x48, 0xA0, 0xDE, 0xAD}));
    // With an unknown link type both calls fail and the buffer stays with the caller, which still
    // releases it.
    lnk.lnkType = 9;
    EXPECT_EQ(snEncPduHdr(1, 2, 5, 0, 0, 0, &lnk, m), RFAILED);
    EXPECT_EQ(snDecPduHdr(m, 9, 0, &h), RFAILED);
    SPutMsg(m);
}

} // namespace
