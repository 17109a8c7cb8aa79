/*
 * Builds management request images octet by octet and runs the SCCP layer against a fake board. An
 * image goes out through request, and answers, toMtp and toMate collect what the layer sent toward
 * the host, MTP3 and the mate. Collecting uses the frames up, so a second call sees just what came
 * after the first. SetUp and TearDown put a fresh runtime and a leak check around each test.
 */
#include "sp_fixture.h"

#include <cstring>

namespace sptest {

// Fills the header alone; b starts zeroed, so a field that no helper sets goes out as 0.
Image::Image(U8 msgType, S16 elmnt, S16 inst1, S16 inst3, U8 ent)
{
    b[SP_HDR_MSGTYPE] = msgType;
    b[SP_HDR_ENT] = ent;
    b[SP_HDR_INST] = kBoard;
    u16(SP_HDR_ELMNT, static_cast<U16>(elmnt));
    u16(SP_HDR_ELMNTINST1, static_cast<U16>(inst1));
    u16(SP_HDR_ELMNTINST3, static_cast<U16>(inst3));
}

Image genImage(U8 nmbSaps, U8 nmbNSaps, U16 nmbRtes, U8 alarmLevel)
{
    Image i(SP_TCFG, STGEN);
    i.b[SP_GEN_NMBSAPS] = nmbSaps;
    i.b[SP_GEN_NMBNSAPS] = nmbNSaps;
    i.u16(SP_GEN_NMBADDRS, 4);
    i.u16(SP_GEN_NMBRTES, nmbRtes);
    i.u16(SP_GEN_NMBADJDPC, 2);
    i.u16(SP_GEN_NMBXUDCB, 2);
    i.b[SP_GEN_PCDISPFMT] = 0;
    for (U32 w = 0; w < 6; w++)
        i.u16(SP_GEN_SCLITIMERES + 2 * w, 1);
    i.u16(SP_GEN_CONTIMERES, 1);
    i.u16(SP_GEN_FRZTIMERES, 1);
    i.u16(SP_GEN_DEFNSAPTMR + 2, 30);
    i.b[SP_GEN_DEFNSAPTMR] = 1;
    i.b[SP_GEN_SM + SP_SM_DSTENT] = kLm;
    i.u16(SP_GEN_NMBCON, 2);
    i.b[SP_GEN_ALARMLEVEL] = alarmLevel;
    // The thresholds must fall from first to third: 5 percent free is below 10 and gives
    // congestion level 3.
    i.u32(SP_GEN_MEMTHRESH1, 30);
    i.u32(SP_GEN_MEMTHRESH2, 20);
    i.u32(SP_GEN_MEMTHRESH3, 10);
    return i;
}

Image sapImage(S16 n, S16 swtch)
{
    Image i(SP_TCFG, STSAP, n);
    i.u16(SP_SAP_SWTCH, static_cast<U16>(swtch));
    i.u16(SP_SAP_NMBMLTOPC, 2);
    i.u32(SP_SAP_OPCS + 4, 0x101);
    // Rows lie SP_SAP_OPC_LEN octets apart, and the count set above must match the rows filled:
    // 0x101 in the first, 0x102 in the second.
    i.u16(SP_SAP_OPCS + SP_SAP_OPC_LEN, 1);
    i.u32(SP_SAP_OPCS + SP_SAP_OPC_LEN + 4, 0x102);
    i.u32(SP_SAP_OPCS + SP_SAP_OPC_LEN + 8, 0x200);
    i.b[SP_SAP_HOPCNT] = 15;
    i.u32(SP_SAP_QTHRESH1, 100);
    i.u32(SP_SAP_QTHRESH1 + 4, 200);
    i.u32(SP_SAP_QTHRESH1 + 8, 300);
    return i;
}

Image nsapImage(S16 n, S16 swtch, S16 spId)
{
    Image i(SP_TCFG, STNSAP, n);
    i.u16(SP_NSAP_SWTCH, static_cast<U16>(swtch));
    i.u32(SP_NSAP_DPC, 0x1234);
    i.u16(SP_NSAP_MSGLEN, 272);
    i.u16(SP_NSAP_TXQTHR, 40);
    i.u16(SP_NSAP_SPID, static_cast<U16>(spId));
    i.b[SP_NSAP_DSTENT] = ENTSN;
    i.b[SP_NSAP_DSTINST] = kBoard;
    i.b[SP_NSAP_SSF] = 2;
    i.b[SP_NSAP_HOPCNT] = 12;
    return i;
}

Image rteImage(U32 dpc, U8 status0, S16 elmnt)
{
    Image i(SP_TCFG, elmnt);
    i.u16(SP_RTE_SWTCH, 1);
    i.b[SP_RTE_SSF] = 2;
    i.u32(SP_RTE_DPC, dpc);
    i.u16(SP_RTE_NUMALTOPC, 1);
    i.u32(SP_RTE_OPCS, 0x1234);
    // The status octet follows the row's 4-octet point code, hence offset 4.
    i.b[SP_RTE_OPCS + 4] = status0;
    i.b[SP_RTE_NMBSSNS] = 1;
    i.b[SP_RTE_SSNS + SP_SSN_SSN] = 8;
    i.u16(SP_RTE_SSNS + SP_SSN_NMBCONPC, 1);
    i.u32(SP_RTE_SSNS + SP_SSN_CONPC, 0x55);
    return i;
}

Image amapImage(const char *digits, U8 fmt, S16 sw, S16 elmnt, bool pres)
{
    Image i(SP_TCFG, elmnt);
    size_t n = strlen(digits);
    // For "1234" the length octet is 4 and the four characters follow unchanged, without the
    // terminating zero.
    i.b[SP_AMAP_GTI] = static_cast<U8>(n);
    memcpy(i.b + SP_AMAP_GTI + 4, digits, n);
    i.b[SP_AMAP_REPLGT] = 1;
    // Address offsets count from the nested address, not from the image, so these writes use its
    // own base pointer.
    U8 *a = i.b + SP_AMAP_ADDR;
    a[SP_ADDR_PRES] = pres;
    cmImgSetU16(a, SP_ADDR_SW, static_cast<U16>(sw));
    a[SP_ADDR_GTFORMAT] = fmt;
    return i;
}

void SpTest::SetUp()
{
    ssfake::wipe();
    ssfake::board().mailboxes["MAILBOX_21"] = 0x777; // MTP3's task on the board
    io = *ssfake::io();
    ssRtStart(&io, &brd);
    ssfake::enableAll();
}

// A test may also call TearDown and SetUp between its cases, so the pair has to leave a state from
// which the layer can start again.
void SpTest::TearDown()
{
    // Unread answers still hold frames; they are taken first so that the count below shows real
    // leaks.
    answers();
    spCfgRelease();
    spReset();
    ssfake::drainRuntime();
    EXPECT_EQ(ssfake::board().liveFrames, 0) << "frames leaked";
    ssRtReset();
    ssfake::wipe();
}

void SpTest::request(U8 event, const Bytes &img, size_t cut)
{
    Bytes content = {event, 0, 0};
    // The cut is taken from the end, so cut = 1 loses the image's last octet; it must not exceed
    // the image's size.
    content.insert(content.end(), img.begin(), img.end() - static_cast<long>(cut));
    ASSERT_TRUE(ssfake::hostRequest("HBUS_30", ENTSP, kBoard, kLm, content));
}

std::vector<Answer> SpTest::answers()
{
    std::vector<Answer> out;
    for (const ssfake::HostAnswer &a : ssfake::hostAnswers("HBUS_30"))
        out.push_back(Answer(a));
    return out;
}

// Uses EXPECT because ASSERT cannot return a value. With no answer it gives an empty Answer, whose
// result() is 0xFFFF, so the caller's comparison fails instead of reading a[0].
Answer SpTest::only(U8 event)
{
    std::vector<Answer> a = answers();
    EXPECT_EQ(a.size(), 1u);
    if (a.empty())
        return Answer{};
    EXPECT_EQ(a[0].event, event);
    EXPECT_EQ(a[0].start, 0);
    EXPECT_EQ(a[0].end, SP_ANS_END);
    EXPECT_EQ(a[0].dstDemux, static_cast<U32>(kLm));
    return a[0];
}

std::vector<Bytes> SpTest::toMtp(U8 event)
{
    std::vector<Bytes> out;
    ssRtServePass();
    ssfake::Sock *s = ssfake::board().byName("MAILBOX_30");
    if (s == nullptr)
        return out;
    while (!s->sent.empty()) {
        Bytes w = ssfake::window(s->sent.front());
        // header: destination entity and instance, source entity and instance, then the event
        if (w.size() > 10 && w[4] == ENTSN && w[6] == ENTSP && w[10] == event)
            out.push_back(w);
        // Frames of other events are completed too, and so are lost to later calls; the loop ends
        // because completing takes the frame off sent.
        ssfake::complete(*s);
    }
    return out;
}

int SpTest::alarms(U32 number, const std::string &part) const
{
    int n = 0;
    for (const ssfake::Alarm &a : ssfake::board().alarms)
        n += a.number == number && a.text.find(part) != std::string::npos;
    return n;
}

// These reports share one alarm number, so they are told apart by text, cut before the first '%'.
// For 19408 that is "Task Activation Error Unknown Event [". A number without a text is matched
// with its trailing space, so 957 does not match 9575.
int SpTest::errors(U32 number) const
{
    const char *fmt = rkowrap_emsg(number, 0);
    std::string part;
    if (fmt == nullptr) {
        part = "Internal Error " + std::to_string(number) + " ";
    } else {
        part = fmt;
        part = part.substr(0, part.find('%'));
    }
    return alarms(SS_AL_SERROR, part);
}

void SpTest::configure(Image g)
{
    EXPECT_EQ(cfg(g), SCCP_SUCCESS);
    // Drops what the configuration itself raised, so a test counts its own alarms.
    clearAlarms();
}

std::vector<Bytes> SpTest::toMate()
{
    std::vector<Bytes> out;
    ssRtServePass();
    ssfake::Sock *s = ssfake::board().byName("IBC_UDP_2030");
    if (s == nullptr)
        return out;
    while (!s->sent.empty()) {
        Bytes w = ssfake::window(s->sent.front());
        // Pst (16, event at 10), the chain header (its size is the build's), start and end,
        // then the data up to end
        for (size_t base : {size_t(40), size_t(60)}) {
            if (w.size() < base || w[10] != SP_EV_CKP || w[4] != ENTSP)
                continue;
            size_t st = size_t(w[base - 4] << 8 | w[base - 3]);
            size_t en = size_t(w[base - 2] << 8 | w[base - 1]);
            // The right base is the one whose end meets the window's end. With 46 octets, start 0
            // and end 6, base 40 fits and yields octets 40 to 45.
            if (base + en == w.size() && st <= en) {
                out.emplace_back(w.begin() + long(base + st), w.end());
                break;
            }
        }
        // The continue above moves on to the next base, not the next frame, so skipped frames are
        // completed here as well.
        ssfake::complete(*s);
    }
    return out;
}

} // namespace sptest
