// vxa without a board: what it refuses, and how it says so.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "vxa/vxa.h"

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

} // namespace
