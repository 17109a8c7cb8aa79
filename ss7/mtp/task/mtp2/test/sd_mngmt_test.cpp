// The SdMngmt codec against golden images: every member in its place, both framings, and the
// record read back equal to what was packed.

#include "mtp2/sd_mngmt.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

// Packs hand-filled SdMngmt records and compares the octets with images written out as hex text.
// The record builder zeroes and heads a record, a test fills in the body, and the golden check
// packs it, compares it, unpacks it and packs it again. Statistics, status indications and traces
// also have framings of their own, which are checked against separate images and then against the
// plain 140-octet one. The last two tests turn to the field tables: lookup by name, width and
// sign, and octets that no two fields share.
Bytes hex(const std::string &s)
{
    Bytes b;
    std::string digits;
    for (char c : s)
        if (isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Two digits make one octet, whatever the spacing: "008C 01" gives 00 8C 01. A digit left over
    // at the end is dropped, so a mistyped image shows up as a length mismatch.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        b.push_back(static_cast<U8>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return b;
}

// Starts each record of these tests. The fixed values are recognisable in the images: sequence 7
// as 0007, entity 22 as 16, instance 1 as 01.
SdMngmt hdr(U8 type, S16 elmnt, S16 inst1)
{
    SdMngmt m;
    // Members a test leaves alone must pack as zero, because the golden images end in runs of
    // zeros.
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = type;
    m.hdr.seqNmb = 7;
    m.hdr.ent = 22;
    m.hdr.inst = 1;
    m.hdr.elmnt = elmnt;
    m.hdr.elmntInst1 = inst1;
    return m;
}

Bytes pack(const SdMngmt &m)
{
    Bytes b(SD_MNGMT_LEN);
    sdMngmtPack(&m, b.data());
    return b;
}

// packs, compares with the golden image, and reads back the same image
void golden(const SdMngmt &m, const std::string &want)
{
    Bytes img = pack(m);
    EXPECT_EQ(img, hex(want));
    SdMngmt back;
    // The record is not cleared first, so a member the unpack leaves unset can show up as a
    // difference when it is packed again. Comparing images rather than structures keeps compiler
    // padding out of the result.
    sdMngmtUnpack(img.data(), &back);
    EXPECT_EQ(pack(back), img);
}

// The 20 header octets for link SAP 3 in a configuration: length 140 (008C), type 1, element 5,
// instance 3. The zero groups are header octets that the builder leaves at zero.
const char *kHdrLink = "008C 01 00 0007 0000 16 01 0000 0005 0003 0000 0000";

TEST(SdMngmtCodec, LinkConfigurationEveryFieldInPlace)
{
    SdMngmt m = hdr(SD_TCFG, SD_STDLSAP, 3);
    SdSAPCfg &c = m.t.cfg.s.sap;
    c.mem = {1, 2, 0};
    c.memMac = {3, 4, 0};
    c.swtch = 2;
    c.priorDl = 5, c.routeDl = 6, c.selectorDl = 7;
    c.entMac = 8, c.instMac = 9, c.priorMac = 10, c.routeMac = 11, c.selectorMac = 12;
    c.maxOutsFrms = 127, c.errType = 1;
    // Each timer takes four octets, the enable flag first and the value in the last two: {1, 0,
    // 450} becomes 01 00 01C2.
    c.t1 = {1, 0, 450}, c.t2 = {1, 0, 50}, c.t3 = {1, 0, 12}, c.t5 = {1, 0, 1};
    c.t6 = {1, 0, 50}, c.t7 = {1, 0, 10}, c.t10 = {1, 0, 300}, c.t11 = {1, 0, 20};
    c.t12 = {1, 0, 20}, c.t13 = {1, 0, 20}, c.congTmr = {0, 0, 0};
    c.provEmrgcy = 5, c.provNormal = 82, c.lssuLen = 1, c.hsBits = 0, c.maxFrmLen = 272;
    c.cfmType = 0, c.congDisc = 0, c.sdD = 256, c.sdT = 64, c.sdTie = 1, c.sdTin = 4;
    // In the image a zero octet follows sdCp (05 00), which puts spIdSE on an even offset. No
    // member set here supplies it.
    c.sdN1 = 127, c.sdN2 = 4000, c.sdCp = 5, c.spIdSE = 3, c.dstProcId = 0, c.isoThresh = 64;
    c.txqThresh1 = 200, c.txqThresh1Abate = 150, c.txqThresh2 = 300, c.txqThresh2Abate = 250;
    c.sapThresh = 100, c.sapThreshAbate = 50, c.baud = 22, c.portNum = 2, c.portType = 4;
    c.physIntType = 1, c.dataEncoding = 0, c.flgShare = 1, c.flgIdle = 0, c.numFlg = 2;
    c.idleFreq = 0x01020304, c.rtFreq = 0x12345678;
    // The body fills the image exactly: 20 header octets and 120 of configuration make 140, so no
    // zero tail is added as in the other tests.
    golden(m, std::string(kHdrLink) +
                  "01020000 03040000 0002 050607 08090A0B0C 7F01"
                  "010001C2 01000032 0100000C 01000001 01000032 0100000A 0100012C"
                  "01000014 01000014 01000014 00000000"
                  "0005 0052 01 00 0110 00 00 0100 40 01 04 7F 0FA0 05 00 0003 0000 0040"
                  "00C8 0096 012C 00FA 0064 0032 0016 02 04 0001 00 01 00 02"
                  "01020304 12345678");
}

TEST(SdMngmtCodec, GeneralConfiguration)
{
    SdMngmt m = hdr(SD_TCFG, SD_STGEN, 0);
    SdGenCfg &g = m.t.cfg.s.gen;
    g.nmbLnks = 16, g.poolTrLower = 2, g.poolTrUpper = 3;
    g.sm = {0x0102, 0x0304, 14, 0, 22, 1, 0, 0, 0, 0, 1, 0, 0x0506};
    // 20 header octets, 6 for the three counts and 16 for sm make 42; the other 98 octets must be
    // zero, two digits each.
    golden(m, "008C 01 00 0007 0000 16 01 0000 0001 0000 0000 0000"
              "0010 0002 0003 0102 0304 0E 00 16 01 00 00 00 00 01 00 0506" +
                  std::string(2 * (SD_MNGMT_LEN - 42), '0'));
}

TEST(SdMngmtCodec, ControlStatusIndicationTraceAndSystemId)
{
    // The month comes before the day, and the year octet counts from 1900: 7E is 126.
    const std::string dt = "0C 11 7E 06 2A 07 00 00"; // 17 Dec 2026 06:42:07
    const std::string pad = std::string(2 * 100, '0');
    struct Case {
        SdMngmt m;
        std::string want;
    };
    std::vector<Case> cases;
    SdMngmt c = hdr(SD_TCNTRL, SD_STDLSAP, 3);
    c.t.cntrl.dt = {12, 17, 126, 6, 42, 7, 0, 0};
    c.t.cntrl.action = 2, c.t.cntrl.subAction = 1;
    cases.push_back({c, "008C 02 00 0007 0000 16 01 0000 0005 0003 0000 0000" + dt + "0201" +
                            std::string(2 * (SD_MNGMT_LEN - 30), '0')});
    SdMngmt u = hdr(SD_TUSTA, SD_STDLSAP, 3);
    u.t.usta.dt = c.t.cntrl.dt;
    u.t.usta.evnt = 29;
    for (U8 i = 0; i < 8; i++)
        u.t.usta.evntParm[i] = static_cast<U8>(0xA0 + i);
    // The event 29 (001D) is followed by two zero octets before the parameters, so the used part
    // is 20 + 8 + 4 + 8 = 40 octets.
    cases.push_back({u, "008C 05 00 0007 0000 16 01 0000 0005 0003 0000 0000" + dt +
                            "001D 0000 A0A1A2A3A4A5A6A7" + std::string(2 * (SD_MNGMT_LEN - 40), '0')});
    SdMngmt t = hdr(SD_TTRC, SD_STDLSAP, 3);
    t.t.trc.dt = c.t.cntrl.dt;
    t.t.trc.evnt = 2, t.t.trc.len = 5;
    memcpy(t.t.trc.evntParm, "\x81\x82\x02\x01\x00", 5);
    cases.push_back({t, "008C 06 00 0007 0000 16 01 0000 0005 0003 0000 0000" + dt +
                            "0002 05 00 8182020100" + std::string(2 * (SD_MNGMT_LEN - 37), '0')});
    SdMngmt s = hdr(SD_TSSTA, SD_STSID, 0);
    s.t.ssta.s.sysId = {2, 6, 0, 0, 0x0000ABCD};
    cases.push_back({s, "008C 04 00 0007 0000 16 01 0000 0008 0000 0000 0000"
                        "0000000000000000 0002 0006 0000 0000 0000ABCD" +
                            std::string(2 * (SD_MNGMT_LEN - 40), '0')});
    SdMngmt l = hdr(SD_TSSTA, SD_STDLSAP, 3);
    // The -2 must appear as the two octets FFFE. The last initialiser is 0 and cannot be told from
    // the zero fill, so this case does not prove its place.
    l.t.ssta.s.sap = {1, 2, -2, 7, 1, 0, 0x7F, 0x3F, 2, 0};
    cases.push_back({l, "008C 04 00 0007 0000 16 01 0000 0005 0003 0000 0000"
                        "0000000000000000 01 02 FFFE 07 01 00 7F 3F 02" +
                            std::string(2 * (SD_MNGMT_LEN - 38), '0')});
    (void)pad;
    for (const Case &k : cases) {
        // Both status cases carry the same message type, so this trace alone does not tell them
        // apart.
        SCOPED_TRACE(k.m.hdr.msgType);
        golden(k.m, k.want);
    }
}

TEST(SdMngmtCodec, StatisticsInBothFramings)
{
    SdMngmt m = hdr(SD_TSTS, SD_STDLSAP, 3);
    m.t.sts.dura = {1, 2, 3, 4, 5, {0, 0, 0}};
    SdSAPSts &s = m.t.sts.sap;
    // Fills the counters through one pointer, which relies on 19 U32 members lying in a row from
    // inService on. Each gets its own number in the low octet, so two swapped counters would show.
    U32 *counters = &s.inService;
    for (int i = 0; i < 19; i++)
        counters[i] = 0x01000000u + static_cast<U32>(i);
    s.txCnt = 1, s.hiTxCnt = 2, s.rtbCnt = 3, s.hiRtbCnt = 4, s.ltxCnt = 5, s.hiLtxCnt = 6;
    s.sapCnt = 7, s.hiSapCnt = -1;
    std::string body;
    for (int i = 0; i < 19; i++) {
        char w[9];
        snprintf(w, sizeof w, "010000%02X", i);
        body += w;
    }
    // The 19 counters take 76 octets and these eight queue counts 16, 92 in all; hiSapCnt at -1
    // reads FFFF.
    body += "0001 0002 0003 0004 0005 0006 0007 FFFF";
    const std::string head = "008C 03 00 0007 0000 16 01 0000 0005 0003 0000 0000"
                             "0000000000000000 0102030405000000";
    // the 140-octet image: statistics at 36
    golden(m, head + body + std::string(2 * (SD_MNGMT_LEN - 128), '0'));
    // the statistics framing: 36, the action slot, 92
    Bytes f(SD_STS_FRAME_LEN);
    // The action goes in as 0001 with two zero octets behind it, so the statistics start at 40
    // here instead of 36.
    sdStsPack(&m, 1, f.data());
    EXPECT_EQ(f, hex(head + "0001 0000" + body));
    SdMngmt back;
    // Starts at a value other than the one packed, so the check below proves that the unpack wrote
    // it.
    S16 action = -1;
    sdStsUnpack(f.data(), &back, &action);
    EXPECT_EQ(action, 1);
    EXPECT_EQ(pack(back), pack(m));
}

TEST(SdMngmtCodec, PackedStatusIndicationAndTrace)
{
    SdMngmt u = hdr(SD_TUSTA, SD_STDLSAP, 3);
    u.t.usta.dt = {12, 17, 126, 6, 42, 7, 0, 0};
    u.t.usta.evnt = 29;
    for (U8 i = 0; i < 8; i++)
        u.t.usta.evntParm[i] = static_cast<U8>(0xA0 + i);
    Bytes out(SD_USTA_PK_LEN);
    // This framing leaves out the two zero pairs of the full header, after the sequence number and
    // after the instance, and the eighth date octet. Reading back must supply them as zero for the
    // full images to match.
    sdUstaPkPack(&u, out.data());
    // header (16), date (7), the parameters last first, the event
    EXPECT_EQ(out, hex("008C 05 00 0007 16 01 0005 0003 0000 0000 0C117E062A0700"
                       "A7A6A5A4A3A2A1A0 001D"));
    SdMngmt back;
    sdUstaPkUnpack(out.data(), &back);
    EXPECT_EQ(pack(back), pack(u));

    SdMngmt t = hdr(SD_TTRC, SD_STDLSAP, 3);
    t.t.trc.dt = u.t.usta.dt;
    t.t.trc.evnt = 1;
    t.t.trc.len = 4;
    memcpy(t.t.trc.evntParm, "\x81\x82\x01\x03", 4);
    Bytes tr(SD_TRC_PK_LEN);
    // Unlike the status indication, the trace keeps its parameters in order and sends all 16
    // octets, the unused 12 as zeros; the event and length come before them.
    sdTrcPkPack(&t, tr.data());
    EXPECT_EQ(tr, hex("008C 06 00 0007 16 01 0005 0003 0000 0000 0C117E062A0700 0001 04"
                      "81820103000000000000000000000000"));
    // The record still holds the indication read above; anything of it left in the trace's octets
    // would break the comparison.
    sdTrcPkUnpack(tr.data(), &back);
    EXPECT_EQ(pack(back), pack(t));
}

TEST(SdMngmtCodec, FieldsByNameAndWidth)
{
    SdMngmt m = hdr(SD_TCFG, SD_STDLSAP, 0);
    const SdField *f = sdMngmtFind(SD_M_SAPCFG, "t1");
    ASSERT_NE(f, nullptr);
    // Setting a timer by its name sets its value, not its enable flag.
    sdFieldSet(&m, f, 130);
    EXPECT_EQ(m.t.cfg.s.sap.t1.val, 130);
    f = sdMngmtFind(SD_M_SAPCFG, "baud");
    ASSERT_NE(f, nullptr);
    sdFieldSet(&m, f, -1);
    EXPECT_EQ(sdFieldGet(&m, f), -1); // signed
    f = sdMngmtFind(SD_M_SAPCFG, "sdN2");
    // 0x1FFFF keeps its low 16 bits and reads back as 65535, not -1, so this field is unsigned,
    // unlike baud.
    sdFieldSet(&m, f, 0x1FFFF);
    EXPECT_EQ(sdFieldGet(&m, f), 0xFFFF); // cut to its width
    EXPECT_NE(sdMngmtFind(SD_M_SAPCFG, "elmntInst3"), nullptr); // header fields too
    EXPECT_EQ(sdMngmtFind(SD_M_SAPCFG, "nmbLnks"), nullptr);    // another member's
    EXPECT_EQ(sdMngmtFind(SD_M_SAPCFG, "nosuch"), nullptr);
}

TEST(SdMngmtCodec, TablesCoverDisjointOctetsInsideTheImage)
{
    for (int mem = SD_M_NONE; mem <= SD_M_TRC; mem++) {
        // Ownership starts afresh for each member, since the members occupy the same body octets
        // and only have to keep clear of the header and of themselves.
        std::vector<int> owner(SD_MNGMT_LEN, -1);
        const SdField *tables[] = {sdMngmtHdrFields(), sdMngmtFields(static_cast<SdMember>(mem))};
        for (const SdField *t : tables)
            for (const SdField *f = t; f->width != 0; f++) {
                // A field with a byte count occupies that many octets; otherwise its width is its
                // size.
                int n = f->bytes != 0 ? f->bytes : f->width;
                // This has to stop the test, because the loop below would index past the owner
                // list.
                ASSERT_LE(f->imgOff + n, SD_MNGMT_LEN) << f->name;
                for (int i = 0; i < n; i++) {
                    // Only overlaps fail here; octets that no field claims are allowed.
                    EXPECT_EQ(owner[f->imgOff + i], -1) << f->name << " member " << mem;
                    owner[f->imgOff + i] = f->imgOff;
                }
            }
    }
}

} // namespace
