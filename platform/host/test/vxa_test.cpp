// vxa without a board: what it refuses, and how it says so.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "vxa/vxa.h"
#include "vxa_sccp.h"

#include <cstring>
#include <vector>

namespace {

TEST(Vxa, RefusesWhatIsNotAnOpenContext)
{
    uint8_t buffer[1612] = {};
    DispCmdBlock b{};
    b.command = VXA_ISUP_SEND;
    b.size1 = sizeof buffer;
    b.buffer1 = buffer;
    b.service = VXA_SVC_ISUP;
    for (uint32_t ctx : {0u, 1u, 65u, 0xFFFFFFFFu}) {
        b.context = ctx;
        EXPECT_EQ(dispSendCommand(&b), VXA_E_CONTEXT) << ctx;
    }
    EXPECT_EQ(dispSendCommand(nullptr), VXA_E_BUFFER);
    EXPECT_EQ(vxa::Descriptor(0), -1);
    EXPECT_EQ(vxa::Descriptor(3), -1);
    vxa::Close(0); // nothing to close: nothing happens
    vxa::Close(3);
}

TEST(Vxa, OpeningSaysWhyItFailed)
{
    uint32_t ctx = 0;
    std::string why;
    vxa::OpenArgs a;
    EXPECT_EQ(vxa::OpenSocket("/nonexistent/qzdriver.sock", a, &ctx, &why), VXA_E_OPEN);
    EXPECT_NE(why.find("/nonexistent/qzdriver.sock"), std::string::npos) << why;
    EXPECT_EQ(ctx, 0u);
    // a service other than ISUP and SCCP is not served
    a.service = 0x30;
    why.clear();
    EXPECT_EQ(vxa::OpenSocket("/nonexistent/qzdriver.sock", a, &ctx, &why), VXA_E_OPEN);
    EXPECT_FALSE(why.empty());
    // no board of that number
    a.service = VXA_SVC_ISUP;
    char dir[] = "/tmp/vxa-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("QZ_DEVICES", dir, 1);
    why.clear();
    EXPECT_EQ(vxa::OpenBoard(2, a, &ctx, &why), VXA_E_OPEN);
    EXPECT_NE(why.find("2"), std::string::npos) << why;
    unsetenv("QZ_DEVICES");
    rmdir(dir);
}

// An SCCP indication in the application's buffer: at its own indices when they fit the 1410
// octets, else from 0; an empty one, one longer than the data or a bad frame is dropped.
TEST(Vxa, SccpIndicationsArePlacedAtTheirIndicesOrFromZero)
{
    auto packet = [](uint16_t start, size_t n, uint16_t endOverride = 0) {
        std::vector<uint8_t> p(8 + 4 + start + n, 0); // host header, indices, room, content
        uint16_t end = endOverride ? endOverride : static_cast<uint16_t>(start + n);
        p[8] = start >> 8, p[9] = start & 0xFF, p[10] = end >> 8, p[11] = end & 0xFF;
        for (size_t k = 0; k < n; k++)
            p[12 + start + k] = static_cast<uint8_t>(0xB1 + k);
        return p;
    };
    const struct {
        const char *name;
        std::vector<uint8_t> p;
        bool placed;
        int16_t start, end;
    } cases[] = {
        {"at its own indices", packet(100, 20), true, 100, 120},
        {"ending at the last octet", packet(1400, 10), true, 1400, 1410},
        {"past the data: from 0", packet(1405, 10), true, 0, 10},
        {"the whole data", packet(0, 1410), true, 0, 1410},
        {"longer than the data", packet(0, 1411), false, 0, 0},
        {"empty", packet(10, 0), false, 0, 0},
        {"end past the packet", packet(10, 4, 40), false, 0, 0},
        {"no frame", std::vector<uint8_t>(10, 0), false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buf(vxa::detail::kSccpBufSize, 0xEE);
        ASSERT_EQ(vxa::detail::PlaceSccp(c.p.data(), c.p.size(), buf.data()), c.placed);
        if (!c.placed) {
            EXPECT_EQ(buf[0], 0xEE); // untouched
            continue;
        }
        int16_t s, e;
        memcpy(&s, buf.data(), 2);
        memcpy(&e, buf.data() + 2, 2);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
        EXPECT_EQ(buf[4 + s], 0xB1);
        EXPECT_EQ(buf[4 + e - 1], static_cast<uint8_t>(0xB1 + (e - s - 1)));
    }
}

} // namespace
