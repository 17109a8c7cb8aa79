// The module frame: registration, the state at load, the activation table row by row, the
// backup's refusals, the mate-link events and the memory check's count.
#include "tup_fixture.h"

namespace tuptest {
namespace {

using tup::stHaMcState;

TEST_F(TupTest, RegistersEntity29WithItsTickAndStartsUnconfigured)
{
    EXPECT_EQ(prints("Registering TUP Layer\n"), 1);
    EXPECT_EQ(defPrefix, 512);
    EXPECT_EQ(tup::boardnum, kBoard);
    EXPECT_NE(ssfake::board().byName("HBUS_29"), nullptr);
    EXPECT_NE(ssfake::board().byName("MAILBOX_29"), nullptr);
    EXPECT_LE(tup::eventCntForMemChk, 20); // (the runtime's start-up events count too)
    // A value other than the one at load, to show that tupMain() itself writes 20.
    tup::eventCntForMemChk = 3;
    tup::tupMain();
    EXPECT_EQ(tup::eventCntForMemChk, 20);
    EXPECT_EQ(stHaMcState.haState, tup::HA_UNKNOWN);
    EXPECT_EQ(tup::chkptType, 0);
    EXPECT_EQ(tup::stChkptPst.dstProcId, PROCIDMATE);
    EXPECT_EQ(tup::stChkptPst.dstEnt, tup::kEntTup);
    EXPECT_EQ(tup::stChkptPst.dstInst, 0); // filled by the dispatcher's mount
    EXPECT_EQ(tup::lvdptr_, nullptr);
    // Only the first configuration mounts the dispatcher, which is why the instance fields are
    // compared before and after it.
    configure();
    EXPECT_EQ(tup::stChkptPst.dstInst, kBoard);
    EXPECT_EQ(tup::stChkptPst.srcInst, kBoard);
}

TEST_F(TupTest, RuntimeTickDrivesTheWheel)
{
    // Calls each board timer once by hand, so no real time has to pass.
    for (const ssfake::Timer &t : ssfake::board().timers) { // the runtime's and the wheel's
        EXPECT_EQ(t.ms, 100u);
        t.fn(t.arg);
    }
    EXPECT_EQ(tup::tupTimerQcp.nxtEnt, 1); // one tick registered
}

// The events the frame answers itself: their alarms with and without trace flag 4.
TEST_F(TupTest, RunStateAndMateEventsRaiseTheirAlarmsWithFlag4)
{
    struct Case {
        U8 ev;
        U16 alarm;
        const char *text;
    } cases[] = {
        {209, 3982, "HMI starting Indication"},
        {213, 3983, "HMI Shutdown Indication "},
        {217, 3984, "HMI Connected Indication "},
        {218, 3985, "HMI Isolated Indication "},
    };
    // The same events run with the flag clear and then set, and the total is checked too, so a
    // stray alarm fails either round.
    for (U32 flags : {0u, tup::kTrcProgress}) {
        tup::traceFlags = flags;
        for (const Case &c : cases) {
            clearAlarms();
            event(c.ev);
            EXPECT_EQ(alarms(c.alarm, c.text), flags ? 1 : 0) << int(c.ev);
            EXPECT_EQ(ssfake::board().alarms.size(), flags ? 1u : 0u) << int(c.ev);
        }
    }
    // With all trace flags on, silence means that the events raise nothing, not that a flag held
    // an alarm back.
    tup::traceFlags = ~0u;
    clearAlarms();
    for (U8 ev : {208, 210, 211, 212}) // no effect
        event(ev);
    EXPECT_TRUE(ssfake::board().alarms.empty());
    EXPECT_TRUE(answers().empty());
}

// Runs without a configuration: the mate state has to follow the link even before the dispatcher
// exists.
TEST_F(TupTest, MateLinkEventsSetTheMateState)
{
    event(217);
    EXPECT_EQ(stHaMcState.mcState, 1);
    event(218);
    EXPECT_EQ(stHaMcState.mcState, 0);
}

TEST_F(TupTest, UnknownEventPrintedAndDropped)
{
    // Event 99 brings a message and event 7 none, so the frame count shows that the dropped
    // message was freed.
    int before = ssfake::board().liveFrames;
    event(99, {1, 2, 3});
    event(7);
    EXPECT_EQ(prints("siActvTskNew() Failed, invalid event 99\n"), 1);
    EXPECT_EQ(prints("siActvTskNew() Failed, invalid event 7\n"), 1);
    EXPECT_EQ(ssfake::board().liveFrames, before);
    EXPECT_TRUE(answers().empty());
}

// Adds a configured layer with checkpointing and both trace flags on. The dispatcher's entry trace
// then shows whether an event got through the frame, and toLvd() counts those traces.
class ConfiguredTest : public TupTest {
protected:
    void SetUp() override
    {
        TupTest::SetUp();
        TupGenParms g = defaultGen();
        g.traceFlags = tup::kTrcProgress | tup::kTrcError;
        g.chkptType = 1;
        configure(g);
    }
    // the dispatcher's entry traces of `ev` (its trace with flag 4)
    int toLvd(U16 ev)
    {
        // A space and four hex digits make the five characters compared at the end of the text:
        // event 0x2d would be looked for as " 002d".
        char t[16];
        snprintf(t, sizeof t, " %04x", ev);
        int n = 0;
        // rfind at position 0 is a starts-with test, and the length check comes first so that
        // size() - 5 cannot wrap below zero on a short text.
        for (const ssfake::Alarm &a : ssfake::board().alarms)
            n += a.number == tup::AL_TRACE && a.text.rfind("lvd (", 0) == 0 && a.text.size() >= 5 &&
                 a.text.compare(a.text.size() - 5, 5, t) == 0;
        return n;
    }
};

TEST_F(ConfiguredTest, UserRequestsOnABackupRefusedButTheBindProcessed)
{
    stHaMcState.haState = tup::HA_BACKUP;
    int before = ssfake::board().liveFrames;
    for (U8 ev : {12, 15, 88, 92, 95, 120}) {
        clearAlarms();
        event(ev, {1, 2, 3});
        EXPECT_EQ(alarms(tup::AL_BACKUP_REJECT, "BACKUP: Data indications and Data requests rejected "), 1);
        // The refusal must be the only alarm, so a dispatcher trace alongside it would fail here.
        EXPECT_EQ(ssfake::board().alarms.size(), 1u) << "nothing else for event " << int(ev);
    }
    EXPECT_EQ(ssfake::board().liveFrames, before);
    clearAlarms();
    event(4, {1, 2, 3});
    EXPECT_EQ(toLvd(tup::LVD_EV_SDU), 1);
    EXPECT_EQ(alarms(tup::AL_BACKUP_REJECT), 0);
    // Event 12 was refused above; changing nothing but the role lets it through, which pins the
    // refusal on the backup state.
    stHaMcState.haState = tup::HA_PRIMARY;
    clearAlarms();
    event(12, {1});
    EXPECT_EQ(toLvd(tup::LVD_EV_SDU), 1);
}

TEST_F(ConfiguredTest, MateBoardMessagesTakenOnlyInTheirRole)
{
    // ha and mc are written into stHaMcState before the event. A row expects either a dispatcher
    // event or an alarm, never both.
    struct Case {
        U8 ev;
        U8 ha, mc;
        U16 lvdEvent; // 0: dropped with the alarm
        U16 alarm;
        const char *text;
    } cases[] = {
        {45, tup::HA_PRIMARY, 1, tup::LVD_EV_RESTOREREQ, 0, ""},
        {45, tup::HA_BACKUP, 1, 0, 3987, "Error:Received wrong restore request or retry restore request"},
        {45, tup::HA_PRIMARY, 0, 0, 3987, "Error:Received wrong restore request or retry restore request"},
        {46, tup::HA_BACKUP, 0, tup::LVD_EV_RESTORERSP, 0, ""},
        {46, tup::HA_PRIMARY, 1, 0, 3988, "Error:Received wrong restore update response, Dump it"},
        {47, tup::HA_BACKUP, 1, tup::LVD_EV_CHKPT, 0, ""},
        {47, tup::HA_STANDALONE, 1, 0, 3986, "Error:Chkpt Not Backup  - Drop Msg"},
    };
    int before = ssfake::board().liveFrames;
    for (const Case &c : cases) {
        stHaMcState = {c.ha, c.mc};
        clearAlarms();
        event(c.ev, {0xAA});
        if (c.lvdEvent != 0) {
            EXPECT_EQ(toLvd(c.lvdEvent), 1) << int(c.ev);
        } else {
            EXPECT_EQ(alarms(c.alarm, c.text), 1) << int(c.ev);
            // A dropped message must not reach the dispatcher under another of the three events
            // either.
            EXPECT_EQ(toLvd(tup::LVD_EV_RESTOREREQ) + toLvd(tup::LVD_EV_RESTORERSP) + toLvd(tup::LVD_EV_CHKPT), 0);
        }
    }
    EXPECT_EQ(ssfake::board().liveFrames, before);
    // the error alarms need flag 16
    tup::traceFlags = 0;
    // The same refusal as in the second row, now with the flag clear, so the drop has to be
    // silent.
    stHaMcState = {tup::HA_BACKUP, 1};
    clearAlarms();
    event(45, {0xAA});
    EXPECT_TRUE(ssfake::board().alarms.empty());
}

TEST_F(ConfiguredTest, MateConnectedOnABackupStartsOneRestore)
{
    // A restore needs three things at once: the backup role, a mate state going from 0 to 1, and
    // checkpointing switched on. The steps below take them away one at a time.
    stHaMcState = {tup::HA_BACKUP, 0};
    event(217);
    EXPECT_EQ(alarms(tup::AL_BACKUP_RESTORE, "Starting a Backup Restore"), 1);
    EXPECT_EQ(toLvd(tup::LVD_EV_RESTORE), 1);
    EXPECT_EQ(stHaMcState.mcState, 1);
    event(217); // already connected: no second restore
    EXPECT_EQ(toLvd(tup::LVD_EV_RESTORE), 1);
    clearAlarms();
    // The mate state is put back to 0 so that the event is a real change again and only the role
    // differs.
    stHaMcState = {tup::HA_PRIMARY, 0};
    event(217);
    EXPECT_EQ(toLvd(tup::LVD_EV_RESTORE), 0);
    EXPECT_EQ(alarms(tup::AL_BACKUP_RESTORE), 0);
    EXPECT_EQ(stHaMcState.mcState, 1);
    // Now the role and the change are right, and the missing checkpoint type alone prevents the
    // restore.
    tup::chkptType = 0;
    stHaMcState = {tup::HA_BACKUP, 0};
    event(217);
    EXPECT_EQ(toLvd(tup::LVD_EV_RESTORE), 0);
}

TEST_F(TupTest, DispatcherEventsBeforeItExistsAreDropped)
{
    int before = ssfake::board().liveFrames;
    // Primary with a connected mate, so the role checks do not refuse these events and only the
    // absent dispatcher is left to stop them.
    stHaMcState = {tup::HA_PRIMARY, 1};
    for (U8 ev : {4, 12, 144, 45})
        event(ev, {1, 2});
    EXPECT_EQ(ssfake::board().liveFrames, before);
    EXPECT_EQ(tup::lvdptr_, nullptr);
    EXPECT_TRUE(answers().empty());
}

// Every 20th activation runs the check on user SAP 0; without one it raises alarm 1 and the
// count wraps: the next check comes 256 activations later.
TEST_F(TupTest, MemoryCheckEveryTwentiethActivation)
{
    const std::string text = "User SAP ID exceeds MAX_SAPS defined in the configuration: [0]";
    tup::tupMain(); // the count as at load
    // The count starts at 20 and these 19 events bring it to 1, so no check is due yet; the next
    // event takes it to 0 and raises the alarm.
    for (int i = 1; i < 20; i++)
        event(208);
    EXPECT_EQ(alarms(tup::AL_USAP_RANGE), 0);
    event(208);
    EXPECT_EQ(alarms(tup::AL_USAP_RANGE, text), 1);
    // The count is not reloaded after the failed check: 255 events pass quietly and the 256th
    // brings it round to 0 again.
    for (int i = 1; i < 256; i++)
        event(208);
    EXPECT_EQ(alarms(tup::AL_USAP_RANGE), 1);
    event(208);
    EXPECT_EQ(alarms(tup::AL_USAP_RANGE), 2);
}

} // namespace
} // namespace tuptest
