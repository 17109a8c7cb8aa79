// Alarm texts and numbers of the status indications, and the answers' framing.
#include "si_fixture.h"

namespace sitest {
namespace {

class SiLm : public SiTest {};

TEST_F(SiLm, EveryAlarmTextWithItsNumber)
{
    // The id passed is 7 throughout, so the text shows where it is printed: as a circuit, a SAP, a
    // route or, for 34, the congestion level itself. Status 85 prints no id. The last three rows,
    // 40, 0 and 300, have no text of their own and fall to the unknown event text.
    struct Case {
        U16 status;
        const char *text;
    } cases[] = {
        {17, "Automatic Congestion level 1 [CIRCUIT 7]"},
        {18, "Automatic Congestion level 2 [CIRCUIT 7]"},
        {19, "Circuit out of order [CIRCUIT 7]"},
        {20, "No response to management message [CIRCUIT 7]"},
        {21, "Invalid circuit [CIRCUIT 7]"},
        {22, "Circuit validation failure [CIRCUIT 7]"},
        {23, "Circuit validation success [CIRCUIT 7]"},
        {26, "Received release complete [CIRCUIT 7]"},
        {27, "No response to Information Request [CIRCUIT 7]"},
        {31, "Status bit not set in response [CIRCUIT 7]"},
        {32, "Unexpected status bit set in request [CIRCUIT 7]"},
        {33, "Unexpected status bit set in response [CIRCUIT 7]"},
        {34, "Memory Congestion level 7"},
        {37, "SAP [7] Congestion level 0"},
        {38, "SAP [7] Congestion level 1"},
        {39, "SAP [7] Congestion level 2"},
        {49, "Circuit unequipped [CIRCUIT 7]"},
        {50, "Message received for unequipped CIC [7]"},
        {52, "Circuit back in service [CIRCUIT 7]"},
        {54, "Pause received from MTP [USAP=7]"},
        {55, "Remote user unavailable [USAP=7]"},
        {56, "Resume received from MTP [USAP=7]"},
        {57, "Congestion received from MTP [USAP=7]"},
        {58, "Stop congestion received from MTP [USAP=7]"},
        {59, "Remote user available [USAP=7]"},
        {60, "Invalid ISUP SAP [USAP=7]"},
        {61, "Invalid MTP3 SAP [USAP=7]"},
        {62, "Invalid SCCP SAP [USAP=7]"},
        {63, "Invalid event received from MTP3 [USAP=7]"},
        {64, "General configuration failed [7]"},
        {65, "General configuration complete [7]"},
        {66, "User SAP configuration failed [USAP=7]"},
        {67, "User SAP configuration complete [USAP=7]"},
        {68, "Network SAP configuration failed [NSAP=7]"},
        {69, "Network SAP configuration complete [NSAP=7]"},
        {70, "Circuit configuration failed [CIRCUIT 7]"},
        {71, "Circuit configuration complete [CIRCUIT 7]"},
        {72, "Route configuration failed [ROUTE=7]"},
        {73, "Route configuration complete [ROUTE=7]"},
        {74, "Route delete request failed [ROUTE=7]"},
        {75, "Route delete request complete [ROUTE=7]"},
        {78, "Statistics request failed [ID=7]"},
        {80, "Control request failed [ID=7]"},
        {81, "Backup received from MTP [USAP=7]"},
        {82, "Primary received from MTP [USAP=7]"},
        {83, "Stand alone received from MTP [USAP=7]"},
        {84, "Bind confirm received from MTP [USAP=7]"},
        {85, "ISUP version 8.1 initialized"},
        {40, "Unknown event received [7]"},
        {0, "Unknown event received [7]"},
        {300, "Unknown event received [7]"},
    };
    for (const Case &c : cases) {
        // Without this the size check would fail from the second case on, and alarms[0] would
        // still be the first case's alarm.
        clearAlarms();
        siGenAlarm(7, c.status);
        ASSERT_EQ(ssfake::board().alarms.size(), 1u) << c.status;
        EXPECT_EQ(ssfake::board().alarms[0].text, c.text);
        // The status is added to 0x4900, not put into its low byte: 17 gives 0x4911, while 300
        // (0x12C) carries over to 0x4A2C. A status cut to eight bits would give 0x492C and fail
        // here.
        EXPECT_EQ(ssfake::board().alarms[0].number, static_cast<U32>(0x4900 + c.status) & 0xFFFF)
            << c.status;
    }
}

// Status 85 is 0x55, hence 0x4955. The alarms must not be cleared before this count, as the alarm
// dates from the set-up.
TEST_F(SiLm, StartRaisesTheVersionAlarm)
{
    // rkowrap_init ran in SetUp
    EXPECT_EQ(alarms(0x4955, "ISUP version 8.1 initialized"), 1);
    EXPECT_EQ(siInit.usta, 1);
}

TEST_F(SiLm, AlarmsOnlyWhileStatusAlarmsAreOn)
{
    clearAlarms();
    siInit.usta = 0;
    siGenAlarm(1, 65);
    EXPECT_TRUE(ssfake::board().alarms.empty());
    siInit.usta = 1;
    siGenAlarm(1, 65);
    // One and not two: the alarm raised while the switch was off is dropped, not held back until
    // it is on again. Status 65 is 0x41, hence 0x4941.
    EXPECT_EQ(alarms(0x4941), 1);
}

TEST_F(SiLm, ConfirmSwapsTheAddressesAndCarriesTheImage)
{
    Image img = genImage();
    Pst pst{};
    pst.srcEnt = kLm;
    pst.dstEnt = ENTSI;
    pst.dstInst = kBoard;
    // The call turns the caller's own post structure round in place, so the checks below read the
    // same pst that was passed in.
    ASSERT_EQ(SiMiLsiCfgCfm(&pst, img.b), ROK);
    EXPECT_EQ(pst.dstEnt, kLm);
    EXPECT_EQ(pst.srcEnt, ENTSI);
    EXPECT_EQ(pst.srcInst, kBoard);
    Answer a = only(SI_EV_CFGCFM);
    // Stops the test on a wrong size, before the ranges below are taken from the data.
    ASSERT_EQ(a.data.size(), static_cast<size_t>(SI_ANS_END));
    EXPECT_EQ(Bytes(a.data.begin() + 1, a.data.begin() + 4), (Bytes{0, 0, 0}));
    // The image follows a four-byte lead, and must come back unchanged up to the end of the
    // answer.
    EXPECT_EQ(Bytes(a.data.begin() + 4, a.data.end()), img.bytes());
}

TEST_F(SiLm, TraceIndicationEndsAt338AndSelectorsBeyondTwoAreRefused)
{
    Image img = genImage();
    Pst pst{};
    // The indication goes to dstEnt as given, so the host is set as destination here, whereas the
    // confirm takes it from srcEnt.
    pst.dstEnt = kLm;
    ASSERT_EQ(SiMiLsiTrcInd(&pst, img.b), ROK);
    std::vector<Answer> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].event, SI_EV_TRCIND);
    EXPECT_EQ(a[0].end, 338);
    // Selector 0, from the zeroed structure, was accepted above. With 3 the call fails, logs once
    // and sends nothing.
    pst.selector = 3;
    EXPECT_EQ(SiMiLsiCfgCfm(&pst, img.b), RFAILED);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(logs("Bad Selector"), 1);
}

} // namespace
} // namespace sitest
