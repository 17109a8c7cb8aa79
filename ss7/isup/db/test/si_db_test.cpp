// The databases as the loader carries them: the committed images are what the builder makes of the
// tables now, the loader places and names them, and together they cover the layer's numbering.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "isup/si_db.h"
#include "mf_fixture.h"
#include "plat/ram.h"
#include "si_dbload.h"
#include "si_dbspec.h"

namespace {

TEST(SiDb, CommittedImagesAreWhatTheBuilderMakesOfTheTables)
{
    ASSERT_EQ(siDbNmbImages, sidb::variants().size());
    for (U32 i = 0; i < siDbNmbImages; i++) {
        const sidb::Variant &v = sidb::variants()[i];
        sidb::Image img = sidb::build(v);
        std::vector<U32> w = sidb::words(img);
        const SiDbImage &c = siDbImages[i];
        EXPECT_EQ(std::string(c.name), v.name);
        ASSERT_EQ(c.nwords, w.size()) << v.name << ": run tools/isupdb --cpp ss7/isup/dbload/si_dbimg.cpp";
        EXPECT_EQ(memcmp(c.words, w.data(), 4 * w.size()), 0) << v.name;
        ASSERT_EQ(c.nrelocs, img.relocs.size()) << v.name;
        EXPECT_EQ(memcmp(c.relocs, img.relocs.data(), 4 * img.relocs.size()), 0) << v.name;
        EXPECT_EQ(v.swtch, i);
        EXPECT_STREQ(siDbName("", (Swtch)i), v.name.c_str());
    }
}

struct FakeBoard {
    std::map<std::string, void *> objs;
    std::vector<std::pair<std::string, U32>> reports;
    int released = 0;
};
FakeBoard *board;

const SiDbLoadOps kOps = {
    [](U32 size) -> void * {
        mftest::db("TEST");  // board memory mapped
        static U32 next = plat_ram_top() - 0x400000;  // clear of the fixture's and the builder's
        void *p = plat_ram_ptr(next);
        next += (size + 0xFFF) & ~0xFFFu;
        return p;
    },
    [](void *obj, const char *name) -> U32 {
        if (board->objs.count(name))
            return 5;
        board->objs[name] = obj;
        return 0;
    },
    [](const char *name, const void *, U32, U32 st) { board->reports.emplace_back(name, st); },
    [](void *) { board->released++; },
};

TEST(SiDb, TheLoaderNamesTheChosenVariantsAndReportsUnknownNames)
{
    FakeBoard b;
    board = &b;
    EXPECT_EQ(siDbLoad("ANSI95, ITU97 BOGUS", &kOps), 2u);
    ASSERT_EQ(b.reports.size(), 3u);
    EXPECT_EQ(b.reports[2], (std::pair<std::string, U32>("BOGUS", RFAILED)));
    // a network SAP of variant 8 with no configured name finds ITU97 and decodes with it
    MfCfgProf prof{};
    MfMsgCtl m;
    ASSERT_EQ(siDbBind(b.objs.at(siDbName("", SI_SW_ITU97)), SI_SW_ITU97, &prof, &m), ROK);
    EXPECT_EQ(m.cfgp, &prof);
    EXPECT_EQ(m.swtch, SI_SW_ITU97);
    EXPECT_EQ(siDbBind(nullptr, SI_SW_ITU97, &prof, &m), RFAILED);
    Buffer *mb;
    ASSERT_EQ(SGetMsg(0, 0, &mb), ROK);
    const U8 rlc[] = {0x10, 0x00};
    SAddPstMsgMult(rlc, 2, mb);
    SiPduHdr h;
    m.mp = mb;
    m.dstPdu = &h;
    m.validate = m.decode = 1;
    EXPECT_EQ(mfDecPduHdr(&m), MFROK);
    EXPECT_EQ(m.msgIdx, 18);  // RLC
    SPutMsg(mb);
    // every image when no name is given; a second object of a name is refused
    FakeBoard all;
    board = &all;
    EXPECT_EQ(siDbLoad("", &kOps), siDbNmbImages);
    EXPECT_EQ(siDbLoad("TEST", &kOps), 0u);
    EXPECT_EQ(all.reports.back().second, 5u);
    EXPECT_EQ(all.released, 1);  // the copy that could not be named
}

TEST(SiDb, ProfilesComeOnlyFromObjectsInBoardMemory)
{
    MfCfgProf prof{1, 2, 3};
    U32 notOnBoard[2] = {0, 0};
    EXPECT_EQ(siDbProf(nullptr, &prof), RFAILED);
    EXPECT_EQ(siDbProf(notOnBoard, &prof), RFAILED);
    EXPECT_EQ(prof.pduDefs, 1u);
    EXPECT_EQ(siDbProf(mftest::db("ANSI95"), &prof), ROK);
    EXPECT_NE(prof.pduDefs, 0u);
    EXPECT_STREQ(siDbName("MYDB", SI_SW_ANSI95), "MYDB");  // a configured name wins
    EXPECT_EQ(siDbName("", 14), nullptr);
    EXPECT_EQ(siDbCicLen(SI_SW_ITUBICC), 4);
    EXPECT_EQ(siDbCicLen(SI_SW_ANSI95), 2);
}

TEST(SiDb, TogetherTheDatabasesCoverEveryMessageIndex)
{
    std::set<U32> seen;
    for (const sidb::Variant &v : sidb::variants())
        for (const sidb::Msg &m : v.msgs)
            seen.insert(m.idx);
    std::set<U32> want;
    for (U32 i = 0; i <= 47; i++)
        want.insert(i);
    for (U32 i : {50, 51, 52, 53, 54, 56, 64, 65, 66, 255})
        want.insert(i);
    for (U32 i : want)
        EXPECT_TRUE(seen.count(i)) << "index " << i;
    for (U32 i : seen)
        EXPECT_TRUE(want.count(i)) << "index " << i << " has no procedure";
}

}  // namespace
