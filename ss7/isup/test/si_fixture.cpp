#include "si_fixture.h"

#include <cstring>

#include "plat/ram.h"
#include "si_dbload.h"

namespace sitest {

namespace {

// The builder's image of a variant (the TEST variant's for any other name) placed in board
// memory mapped for the program, once per name, as the loader places it on the board.
const void *placeDb(const std::string &name)
{
    static std::map<std::string, const void *> placed;
    static U32 next = 0;
    auto it = placed.find(name);
    if (it != placed.end())
        return it->second;
    // Zero means nothing has been placed yet, so board memory is mapped only on the first call and
    // only if no low region exists.
    if (next == 0) {
        if (plat_ram_low() == 0) {
            // Rounds up to a 64 KB boundary, so 0x12345 becomes 0x20000; 16 MB are mapped from
            // there.
            U32 low = (plat_ram_low_for_image() + 0xFFFF) & ~0xFFFFu;
            if (plat_ram_map(low, low + 0x01000000u) != 0)
                abort();
        }
        next = plat_ram_low();
    }
    const SiDbImage *img = &siDbImages[0];
    for (U32 i = 0; i < siDbNmbImages; i++)
        if (name == siDbImages[i].name)
            img = &siDbImages[i];
    void *at = plat_ram_ptr(next);
    if (siDbPlace(img, at) != ROK)
        abort();
    // The size is in 4-octet words and the next image starts on a 4 KB boundary: 0x401 words are
    // 0x1004 octets, which advance next by 0x2000.
    next += (4 * img->nwords + 0xFFF) & ~0xFFFu;
    return placed[name] = at;
}

void *findNamed(U32 kind, const char *name)
{
    if (kind != 2)
        return nullptr;
    auto &dbs = SiTestDatabases();
    auto it = dbs.find(name);
    return it == dbs.end() ? nullptr : const_cast<void *>(it->second);
}

// Copies no terminator: the zeros an Image starts with end the name, and the caller must keep it
// within its field.
void setName(U8 *dst, const char *s) { memcpy(dst, s, strlen(s)); }

} // namespace

std::map<std::string, const void *> &SiTestDatabases()
{
    // A function-local static, because both the plain callback findNamed() and the fixture need
    // the same map.
    static std::map<std::string, const void *> dbs;
    return dbs;
}

Image::Image(U8 msgType, S16 elmnt, S16 inst1, S16 inst3, U8 ent, U8 inst)
{
    b[SI_HDR_MSGTYPE] = msgType;
    b[SI_HDR_ENT] = ent;
    b[SI_HDR_INST] = inst;
    siImgSetU16(b, SI_HDR_ELMNT, static_cast<U16>(elmnt));
    siImgSetU16(b, SI_HDR_ELMNTINST1, static_cast<U16>(inst1));
    siImgSetU16(b, SI_HDR_ELMNTINST3, static_cast<U16>(inst3));
}

Image genImage(U16 nmbSaps, U16 nmbNSaps, U32 nmbCir, U16 nmbRouts)
{
    Image i(SI_TCFG, STGEN);
    U8 *r = i.rec();
    siImgSetU16(r, 0, nmbSaps);
    siImgSetU16(r, 2, nmbNSaps);
    siImgSetU16(r, 4, 4);
    siImgSetU16(r, 6, nmbRouts);
    siImgSetU32(r, 8, nmbCir);
    siImgSetU32(r, 12, 3); // nmbCalRef
    siImgSetU32(r, 16, 0x10); // opc
    siImgSetU16(r, 26, 1);    // timeRes
    r[52] = 3;
    setName(r + 56, "LOC");
    siImgSetU16(r, 112, 0);   // sm.dstProcId
    r[116] = kLm;             // sm.dstEnt: the layer manager's host channel
    r[117] = 0;               // sm.dstInst: to the host
    siImgSetU32(r, 128, 0x100);
    return i;
}

Image nsapImage(S16 sapNum, S16 swtch, const char *db, S16 sapType, U8 ssf)
{
    Image i(SI_TCFG, STNSAP, sapNum);
    U8 *r = i.rec();
    siImgSetU16(r, 0, static_cast<U16>(swtch));
    siImgSetU16(r, 2, 7); // spId
    setName(r + 4, db);
    r[40] = ssf;
    r[41] = ENTSN;
    r[42] = kBoard;
    siImgSetU16(r, 46, static_cast<U16>(sapType));
    r[49] = 4;
    return i;
}

Image usapImage(S16 sapNum, S16 swtch, const char *db)
{
    Image i(SI_TCFG, STISAP, sapNum);
    U8 *r = i.rec();
    siImgSetU16(r, 0, static_cast<U16>(swtch));
    setName(r + 4, db);
    r[64] = 0;
    r[68] = 5;
    setName(r + 72, "12345");
    r[92] = 3;
    siImgSetU16(r, 102, 40); // t1
    r[100] = 1;
    r[168] = 1;
    return i;
}

Image cirImage(U32 cirId, U32 cic, U32 dpc, U32 altOpc)
{
    Image i(SI_TCFG, STICIR);
    U8 *r = i.rec();
    siImgSetU32(r, 0, cirId);
    siImgSetU32(r, 4, cic);
    siImgSetU16(r, 8, SI_SW_ITU97);
    siImgSetU32(r, 12, altOpc);
    siImgSetU32(r, 16, dpc);
    r[20] = 1;
    r[21] = 2;
    r[52] = 4;
    setName(r + 56, "CLLI");
    r[76 + 24] = 1; // tPause on
    siImgSetU16(r, 76 + 26, 5);
    return i;
}

Image routImage(const char *digits, S16 nmbDpc, S16 elmnt)
{
    Image i(SI_TCFG, elmnt);
    U8 *r = i.rec();
    r[0] = static_cast<U8>(strlen(digits));
    setName(r + 4, digits);
    siImgSetU16(r, 26, static_cast<U16>(nmbDpc));
    // Each destination takes 8 octets from offset 28: for d = 1 the code 0x21 goes to offset 36
    // and the index 1 to octet 41. At most ten are written, though the count field keeps nmbDpc as
    // given.
    for (S16 d = 0; d < nmbDpc && d < 10; d++) {
        siImgSetU32(r, 28 + 8 * d, 0x20 + static_cast<U32>(d));
        r[33 + 8 * d] = static_cast<U8>(d);
    }
    return i;
}

std::map<std::string, const void *> &SiTest::databases() { return SiTestDatabases(); }

// The map is emptied for each test but the placement is not, so a name added again gets the same
// address.
void SiTest::addDatabase(const std::string &name) { databases()[name] = placeDb(name); }

void SiTest::SetUp()
{
    ssfake::wipe();
    databases().clear();
    io = *ssfake::io();
    // The hook must be in place before ssRtStart() receives the table; io and brd are fixture
    // members, so they outlive this call.
    io.namedFind = findNamed;
    ssRtStart(&io, &brd);
    ssfake::enableAll();
}

void SiTest::TearDown()
{
    // Takes unread answers off the host port first, so that they don't count as leaked frames
    // below.
    answers();
    siReset();
    ssfake::drainRuntime();
    EXPECT_EQ(ssfake::board().liveFrames, 0) << "frames leaked";
    ssRtReset();
    ssfake::wipe();
}

void SiTest::request(U8 event, const Bytes &img, size_t cut)
{
    // start 0, the event at data offset 0, the image at 4
    Bytes content = {event, 0, 0, 0};
    // Leaves the last cut octets off to make a short request; cut must not exceed the image's
    // size.
    content.insert(content.end(), img.begin(), img.end() - static_cast<long>(cut));
    ASSERT_TRUE(ssfake::hostRequest("HBUS_20", ENTSI, kBoard, kLm, content));
}

std::vector<Answer> SiTest::answers()
{
    return ssfake::hostAnswers("HBUS_20");
}

Answer SiTest::only(U8 event)
{
    std::vector<Answer> a = answers();
    // Not fatal, since a function that returns a value can't use ASSERT; with no answer the caller
    // gets an empty one.
    EXPECT_EQ(a.size(), 1u);
    if (a.empty())
        return Answer{};
    EXPECT_EQ(a[0].event, event);
    EXPECT_EQ(a[0].start, 0);
    EXPECT_EQ(a[0].end, SI_ANS_END);
    EXPECT_EQ(a[0].dstDemux, static_cast<U32>(kLm));
    return a[0];
}

int SiTest::alarms(U32 number, const std::string &part) const
{
    int n = 0;
    for (const ssfake::Alarm &a : ssfake::board().alarms)
        n += a.number == number && a.text.find(part) != std::string::npos;
    return n;
}

int SiTest::logs(const std::string &part) const
{
    return alarms(SS_AL_LOGERR, part);
}

void SiTest::configure(Image g)
{
    request(SI_EV_CFGREQ, g);
    // Requires the confirm to be the only answer waiting, so earlier answers must have been read
    // before this call.
    only(SI_EV_CFGCFM);
    clearAlarms();
}

} // namespace sitest
