// qzmtp's configuration file: lines into sections and fields, the checks of MTP2's lines, and
// the records they become with Q.703's values for what they leave out.

#include "mtp2cfg.h"
#include "mtpfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "topology.h"

namespace {

using qzmtp::Line;

TEST(QzmtpFile, LinesBecomeElementsWithFields)
{
    std::vector<Line> lines;
    std::string err;
    ASSERT_TRUE(qzmtp::ParseFile("# two links\n"
                                 "mtp2 general nmbLnks 8\n"
                                 "\n"
                                 "mtp2 link 0 portNum 1 swtch 2  # the first\n"
                                 "mtp2 link 1 portNum 0x2 t1 -0\n",
                                 &lines, &err))
        << err;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].number, 2);
    EXPECT_EQ(lines[0].element, "general");
    // -1 marks an element without a number, which keeps it apart from link 0 on the next line.
    EXPECT_EQ(lines[0].index, -1);
    EXPECT_EQ(lines[1].index, 0);
    ASSERT_EQ(lines[2].fields.size(), 2u);
    // Values may be hexadecimal: 0x2 is read as 2.
    EXPECT_EQ(lines[2].fields[0], (std::pair<std::string, long>("portNum", 2)));
}

TEST(QzmtpFile, BadLinesAreNamedAndNothingIsReturned)
{
    // The messages are compared whole, so the wording and the line number are both fixed here. A
    // link number that is missing and one past the end (1024) share a message, and a repeated
    // field is found even with another field between.
    struct Case {
        const char *text;
        const char *why;
    } cases[] = {
        {"mtp9 general\n", "line 1: unknown section 'mtp9'"},
        {"mtp2\n", "line 1: no element"},
        {"mtp2 link 0 portNum\n", "line 1: 'portNum' has no value"},
        {"mtp2 link 0 portNum one\n", "line 1: value of portNum is not a number: 'one'"},
        {"mtp2 link 0 nosuch 1\n", "line 1: mtp2 link has no field 'nosuch'"},
        {"mtp2 link 0 portNum 256\n", "line 1: value of portNum out of range: 256"},
        {"mtp2 link 1024\n", "line 1: mtp2 link needs a number from 0 to 1023"},
        {"mtp2 link portNum 1\n", "line 1: mtp2 link needs a number from 0 to 1023"},
        {"mtp2 general 3\n", "line 1: mtp2 general takes no number"},
        {"\nmtp2 route 1\n", "line 2: unknown mtp2 element 'route'"},
        {"mtp2 general portNum 1\n", "line 1: mtp2 general has no field 'portNum'"},
        {"mtp2 link 0 portNum 1 t5 1 portNum 2\n", "line 1: portNum is given twice"},
        {"mtp3 link 0 lnkTstSLC 0 lnkTstSLC 1\n", "line 1: lnkTstSLC is given twice"},
    };
    for (const Case &k : cases) {
        // The list starts with one element, so a failed parse that cleared it or added to it would
        // show in the size.
        std::vector<Line> lines{Line{}};
        std::string err;
        EXPECT_FALSE(qzmtp::ParseFile(k.text, &lines, &err)) << k.text;
        EXPECT_EQ(err, k.why);
        EXPECT_EQ(lines.size(), 1u); // untouched
    }
}

TEST(QzmtpFile, LeftOutFieldsTakeTheVariantsValues)
{
    std::vector<Line> lines;
    std::string err;
    // Link 3 leaves out every field, link 4 gives only swtch and t2, and general gives nothing, so
    // nearly all the values checked below are filled in by BuildMtp2.
    ASSERT_TRUE(qzmtp::ParseFile("mtp2 link 3\nmtp2 link 4 swtch 1 t2 99\nmtp2 general\n", &lines,
                                 &err));
    SdMngmt itu, ansi, gen;
    qzmtp::BuildMtp2(lines[0], 1, &itu);
    qzmtp::BuildMtp2(lines[1], 1, &ansi);
    qzmtp::BuildMtp2(lines[2], 1, &gen);
    EXPECT_EQ(itu.hdr.msgType, SD_TCFG);
    EXPECT_EQ(itu.hdr.ent, 22);
    EXPECT_EQ(itu.hdr.inst, 1);
    EXPECT_EQ(itu.hdr.elmnt, SD_STDLSAP);
    EXPECT_EQ(itu.hdr.elmntInst1, 3);
    const SdSAPCfg &i = itu.t.cfg.s.sap;
    // With swtch left out the record gets variant 2, and the timers and proving periods below are
    // that variant's.
    EXPECT_EQ(i.swtch, 2);
    EXPECT_EQ(i.t1.val, 450);
    EXPECT_EQ(i.t1.enb, 1);
    EXPECT_EQ(i.t3.val, 12);
    EXPECT_EQ(i.provNormal, 82);
    EXPECT_EQ(i.provEmrgcy, 5);
    EXPECT_EQ(i.portNum, 4);
    EXPECT_EQ(i.portType, 4);
    // spIdSE follows the link's number, 3.
    EXPECT_EQ(i.spIdSE, 3);
    const SdSAPCfg &a = ansi.t.cfg.s.sap;
    EXPECT_EQ(a.swtch, 1);
    // The values left out depend on the swtch given: t1 is 130 for variant 1 against 450 for
    // variant 2, and provNormal is 23 against 82.
    EXPECT_EQ(a.t1.val, 130);
    // A given value replaces only its own field; t1 beside it keeps the variant's value.
    EXPECT_EQ(a.t2.val, 99); // given
    EXPECT_EQ(a.provNormal, 23);
    EXPECT_EQ(gen.hdr.elmnt, SD_STGEN);
    EXPECT_EQ(gen.t.cfg.s.gen.sm.dstEnt, 46);
    EXPECT_EQ(gen.t.cfg.s.gen.sm.selector, 0);
}

TEST(QzmtpFile, FieldLinesNameEveryFieldInImageOrder)
{
    SdMngmt m;
    // The image is cleared first because fields not set below are printed too: psOutsFrm is
    // expected as 0.
    memset(&m, 0, sizeof m);
    m.hdr.msgType = SD_TSSTA;
    m.hdr.elmnt = SD_STDLSAP;
    m.t.ssta.s.sap.hlSt = 1;
    m.t.ssta.s.sap.llSt = 7;
    // A negative count must come out as -1 and not as a large unsigned number.
    m.t.ssta.s.sap.cntMaDrop = -1;
    std::string out = qzmtp::FieldLines(m, SD_M_SAPSTA);
    // One string across four lines checks the order as well as the values. llSt is set before
    // cntMaDrop above but must be printed after it.
    EXPECT_NE(out.find("hlSt 1\npsOutsFrm 0\ncntMaDrop -1\nllSt 7\n"), std::string::npos) << out;
}

TEST(QzmtpFile, ShippedTopologyAndFileRead)
{
    // The paths come in as macros. A file that cannot be opened leaves the text empty, and the
    // check for two elements then fails.
    std::ifstream in(QZMTP_SHIPPED_FILE);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Line> lines;
    std::string err;
    ASSERT_TRUE(qzmtp::ParseFile(text.str(), &lines, &err)) << err;
    EXPECT_EQ(lines.size(), 2u);
    qzlaunch::Topology t;
    ASSERT_TRUE(qzlaunch::LoadTopology(QZMTP_SHIPPED_TOPOLOGY, &t, &err)) << err;
    // This must stop the test when it fails, because the next line reads the first run.
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0].args[0], "qzmtp");
}

} // namespace
