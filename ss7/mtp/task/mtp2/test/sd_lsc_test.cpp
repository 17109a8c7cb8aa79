// Link state control, initial alignment and processor outage, run cell by cell with the data
// path's table replaced by a recorder: each case sets a link's states, enters one entry point
// and compares the calls made and the states reached.

#include "mtp_fixture.h"

#include <cstring>

namespace {

using namespace mtptest;

// The recorder's functions are captureless and cannot reach a fixture, so they write through this
// pointer. SetUp must aim it at the running test's list before the recording table is installed.
std::vector<std::string> *calls;

void rec(const std::string &s) { calls->push_back(s); }
// Indexed by the status unit code that the first entry of kRec receives, so the order here is the
// mapping: code 0 is recorded as SIO and code 3 as SIOS. It covers codes 0 to 5.
const char *kLssu[] = {"SIO", "SIN", "SIE", "SIOS", "SIPO", "SIB"};
std::string tmr(U8 e)
{
    // The position is the timer's number, and the numbers are not the timers' names: 9 is T10, 12
    // is the SUERM poll and 13 is T13. Numbers 0 and 8 belong to no timer and give a question
    // mark, as does anything from 14 up.
    static const char *n[] = {"?", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "?", "T10", "T11",
                              "T12", "SUERM", "T13"};
    return e < 14 ? n[e] : "?";
}

// The entries are matched to SdDpOps by position, so they must follow its member order; two
// swapped entries of the same signature would still compile and record the wrong word. The AERM
// entry reads sdTi at the moment of the call, which is how a case tells normal proving ("aerm 4")
// from emergency proving ("aerm 1"). A timer's value is recorded when it is not zero, and the two
// entries that are handed a message release it.
const SdDpOps kRec = {
    [](SdSap *, U8 st, const char *why) { rec(std::string(kLssu[st]) + " " + why); },
    [](SdSap *) { rec("FISU"); },
    [](SdSap *) { rec("txc"); },
    [](SdSap *) { rec("start txc"); },
    [](SdSap *) { rec("start rc"); },
    [](SdSap *) { rec("stop rc"); },
    [](SdSap *) { rec("flush"); },
    [](SdSap *) { rec("flush txc"); },
    [](SdSap *) { rec("resume"); },
    [](SdSap *, Bool on) { rec(on ? "accept" : "refuse"); },
    [](SdSap *) { rec("suerm"); },
    [](SdSap *) { rec("suerm stop"); },
    [](SdSap *s) { rec("aerm " + std::to_string(s->sdTi)); },
    [](SdSap *) { rec("aerm stop"); },
    [](SdSap *s, U8 e, U16 v) { rec("start " + tmr(e) + (v ? " " + std::to_string(v) : "")); },
    [](SdSap *, U8 e) { rec("stop " + tmr(e)); },
    [](SdSap *, U8 st) { rec("l1 " + std::to_string(st)); },
    [](SdSap *, Reason r) { rec("disc " + std::to_string(r)); },
    [](SdSap *) { rec("concfm"); },
    [](SdSap *, U8 st, U8 v) { rec("staind " + std::to_string(st) + " " + std::to_string(v)); },
    [](SdSap *, S16 a, U32 st) { rec("stacfm " + std::to_string(a) + " " + std::to_string(st)); },
    [](SdSap *, U16 e) { rec("lm " + std::to_string(e)); },
    [](SdSap *, Buffer *m) { SPutMsg(m); },
    [](SdSap *, Buffer *m, U32) { SPutMsg(m); },
};

enum Fsm { LSC, IAC, POC };

// One cell of a state table. The entry number means something different for each machine, so it
// has to be read together with fsm. The calls in want must match in order and in number, and after
// may be null when the calls alone settle the case.
struct Case {
    const char *what;
    Fsm fsm;
    U8 entry;
    std::function<void(SdSap &)> setup;
    std::vector<std::string> want;
    std::function<void(const SdSap &)> after;
};

class Lsc : public MtpTest {
protected:
    std::vector<std::string> got;
    // This link belongs to the fixture and is not in the layer's table; the state machines get its
    // address directly. Code that finds links by number needs a configured one instead, as the
    // tick test does.
    SdSap sap;

    // The runtime is started before the recorder goes in, so nothing done during start-up is
    // recorded. The list pointer is set before the table, because an operation reached through the
    // table writes to it at once.
    void SetUp() override
    {
        MtpTest::SetUp();
        start();
        calls = &got;
        sdSetDpOps(&kRec);
    }
    // Both the table and the option word are global. The recorder is taken out while the list it
    // writes to still exists, and the options are cleared because one test ends with them set to
    // 2.
    void TearDown() override
    {
        sdSetDpOps(nullptr);
        sdTaskOpts = 0;
        MtpTest::TearDown();
    }
    // a fresh bound link: ITU, the usual proving periods and thresholds
    void fresh()
    {
        // The link number 4 is what appears as "Lnk 4" or "Link 4" in the expected prints.
        sdInitSap(&sap, 4);
        sap.hlSt = SD_HL_BND;
        // Tests of other variants overwrite this after calling fresh(), since a later fresh() puts
        // it back to 2.
        sap.cfg.swtch = 2;
        // The two proving periods differ so that a recorded T4 start shows which was chosen:
        // "start T4 82" is normal proving and "start T4 5" is emergency proving.
        sap.cfg.provNormal = 82;
        sap.cfg.provEmrgcy = 5;
        sap.cfg.sdTin = 4;
        sap.cfg.sdTie = 1;
        // The number of proving attempts: two aborts are survived and the third ends the
        // alignment.
        sap.cfg.sdCp = 3;
        sap.sdTi = 4;
    }
    void enter(Fsm f, U8 e)
    {
        if (f == LSC)
            sdLsc(&sap, e);
        else if (f == IAC)
            sdIac(&sap, e);
        else
            sdPoc(&sap, e);
    }
    // Each case begins from a fresh link, so the order of the table does not matter. The checks
    // are expectations rather than assertions, so a failing case does not hide the ones after it,
    // and the trace names the case. Printed lines are not cleared here, so a later look at them
    // covers the whole table.
    void run(const std::vector<Case> &cases)
    {
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            fresh();
            k.setup(sap);
            // Cleared after the setup so that the list holds nothing but what the one entry point
            // does.
            got.clear();
            enter(k.fsm, k.entry);
            EXPECT_EQ(got, k.want);
            if (k.after)
                k.after(sap);
        }
    }
};

// Builds a setup function that holds the given states by value. The alignment state is written to
// both iacSt and iacHold, because a step may leave its new state in iacHold until level 1
// confirms; starting them equal makes such a deferral visible. In the tables below, 8 is not
// aligned, 9 is aligned and 10 is proving.
auto state = [](U8 ll, U8 iac = SD_ST_IDLE, U8 poc = SD_ST_IDLE) {
    return [=](SdSap &s) {
        s.llSt = ll;
        s.iacSt = s.iacHold = iac;
        s.pocSt = poc;
    };
};

TEST_F(Lsc, StartStopAndFailureByState)
{
    // Builds the check for a link that has gone down: out of service, still bound to its user,
    // emergency cleared and no outage state left. Whether the local outage mark survives depends
    // on the state the link came from, hence the parameter.
    auto down = [](bool lpoKept) {
        return [=](const SdSap &s) {
            EXPECT_EQ(s.llSt, SD_LS_OOS);
            EXPECT_EQ(s.hlSt, SD_HL_BND);
            EXPECT_FALSE(s.emrgcyFlg);
            EXPECT_EQ(s.locPrcOutFlg, lpoKept ? 1 : 0);
            EXPECT_EQ(s.pocSt, SD_ST_IDLE);
        };
    };
    // Sets the emergency and outage marks beforehand, so that finding them cleared proves that the
    // transition did it. The reason 5 is an arbitrary one that must come back unchanged as "disc
    // 5" when a failure is indicated.
    auto with = [](U8 ll, U8 poc = SD_ST_IDLE) {
        return [=](SdSap &s) {
            s.llSt = ll;
            s.pocSt = poc;
            s.emrgcyFlg = 1;
            s.locPrcOutFlg = 1;
            s.discRsn = 5;
        };
    };
    // Stop and failure run the same shutdown in a given state, but a failure also sends "lm 8"
    // first and ends with T13 and the disconnect indication. The outage mark is kept when leaving
    // aligned ready or in service, and cleared when leaving alignment, aligned not ready or
    // processor outage.
    run({
        {"start out of service", LSC, SD_LSC_START, state(SD_LS_OOS),
         {"flush", "start rc", "start txc", "SIO Start Alignment", "txc", "start T2", "l1 3"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_INITALGN);
             EXPECT_EQ(s.llHold, SD_LS_INITALGN);
             EXPECT_EQ(s.iacSt, SD_ST_IDLE); // until level 1 confirms its filter reset
             // The state that alignment control will take once the confirmation arrives;
             // sdIacFilterCfm moves it into iacSt.
             EXPECT_EQ(s.iacHold, SD_IAC_NALGN);
         }},
        {"start with level 1 disconnected", LSC, SD_LSC_START, with(SD_LS_POWEROFF),
         {"flush", "start txc", "SIOS Start in PowerOff"}, down(false)},
        {"start in service does nothing", LSC, SD_LSC_START, state(SD_LS_INSERV), {}, nullptr},
        {"stop in alignment", LSC, SD_LSC_STOP, with(SD_LS_INITALGN),
         {"stop rc", "SIOS Stop in Initial"}, down(false)},
        {"stop aligned ready keeps the outage mark", LSC, SD_LSC_STOP, with(SD_LS_ALGNRDY),
         {"stop T1", "stop rc", "suerm stop", "SIOS Stop in Ready"}, down(true)},
        {"stop aligned not ready", LSC, SD_LSC_STOP, with(SD_LS_ALGNNRDY, SD_POC_LPO),
         {"stop T1", "stop rc", "suerm stop", "SIOS Stop in AlignedNR"}, down(false)},
        {"stop in processor outage", LSC, SD_LSC_STOP, with(SD_LS_PROCOUT, SD_POC_BOTH),
         {"suerm stop", "stop rc", "SIOS Stop in ProcOut"}, down(false)},
        {"stop in service keeps the outage mark", LSC, SD_LSC_STOP, with(SD_LS_INSERV),
         {"suerm stop", "stop rc", "SIOS Stop in InService"}, down(true)},
        {"failure in alignment", LSC, SD_LSC_LINKFAIL, with(SD_LS_INITALGN),
         {"lm 8", "stop rc", "SIOS Fail in InitialAlign", "start T13", "disc 5"}, down(false)},
        {"failure aligned ready", LSC, SD_LSC_LINKFAIL, with(SD_LS_ALGNRDY),
         {"lm 8", "stop T1", "stop rc", "suerm stop", "SIOS Fail in AlignedReady", "start T13",
          "disc 5"},
         down(true)},
        {"failure aligned not ready", LSC, SD_LSC_LINKFAIL, with(SD_LS_ALGNNRDY),
         {"lm 8", "stop T1", "stop rc", "suerm stop", "SIOS Fail in AlignedNR", "start T13",
          "disc 5"},
         down(false)},
        {"failure in processor outage", LSC, SD_LSC_LINKFAIL, with(SD_LS_PROCOUT, SD_POC_LPO),
         {"lm 8", "suerm stop", "stop rc", "SIOS Fail in ProcOut", "start T13", "disc 5"},
         down(false)},
        {"failure in service", LSC, SD_LSC_LINKFAIL, with(SD_LS_INSERV),
         {"lm 8", "suerm stop", "stop rc", "SIOS Fail in InService", "start T13", "disc 5"},
         down(true)},
        {"failure with level 1 disconnected: only the indication", LSC, SD_LSC_LINKFAIL,
         with(SD_LS_POWEROFF), {"start T13", "disc 5"},
         [](const SdSap &s) { EXPECT_EQ(s.llSt, SD_LS_POWEROFF); }},
        {"failure before the bind does nothing", LSC, SD_LSC_LINKFAIL, with(SD_ST_IDLE), {},
         nullptr},
    });
    // These prints come from somewhere in the table above, since run() gathers them over all its
    // cases.
    EXPECT_TRUE(printed("LinkFailure #3 (Lnk 4)"));
    EXPECT_TRUE(printed("LinkFailure : was in service (Lnk 4)"));
}

TEST_F(Lsc, AlignmentCompleteAndSignalUnitsReceived)
{
    run({
        {"alignment complete", LSC, SD_LSC_ALGNCMPLT, state(SD_LS_INITALGN),
         {"l1 6", "suerm", "start T1", "FISU", "accept", "l1 2"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_ALGNRDY);
             EXPECT_EQ(s.llHold, SD_LS_ALGNRDY);
         }},
        {"alignment complete with local outage", LSC, SD_LSC_ALGNCMPLT,
         [](SdSap &s) {
             // The helper returns a function, so the second pair of parentheses applies it to the
             // link; the outage mark is then added on top.
             state(SD_LS_INITALGN)(s);
             s.locPrcOutFlg = 1;
         },
         {"l1 6", "suerm", "start T1", "SIPO AlignCmplt with LPO", "txc", "l1 2"},
         [](const SdSap &s) {
             // With the mark set, the link announces its outage with SIPO where it would otherwise
             // send FISU, and it does not open reception, so "accept" is missing from the calls.
             EXPECT_EQ(s.llSt, SD_LS_ALGNNRDY);
             EXPECT_EQ(s.pocSt, SD_POC_LPO);
         }},
        {"alignment not possible", LSC, SD_LSC_ALGNNPOS, state(SD_LS_INITALGN),
         {"lm 8", "stop rc", "SIOS AlignNP in InitialAlign", "start T13", "disc 2"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_OOS);
             EXPECT_EQ(s.llHold, SD_LS_OOS);
             // The reason is replaced by 2, the same number that the user receives in "disc 2".
             EXPECT_EQ(s.discRsn, 2);
         }},
        {"FISU aligned ready: in service", LSC, SD_LSC_RXFISUMSU, state(SD_LS_ALGNRDY),
         {"concfm", "lm 7", "accept", "stop T1", "resume"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_INSERV);
             EXPECT_EQ(s.hlSt, SD_HL_CON);
             // Marks that time in service is being counted; the statistics report it from this
             // flag and the start time.
             EXPECT_TRUE(s.inSrvTimed);
         }},
        {"FISU aligned not ready: processor outage, hlSt kept", LSC, SD_LSC_RXFISUMSU,
         state(SD_LS_ALGNNRDY), {"concfm", "lm 7", "stop T1"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_PROCOUT);
             // The user still gets its connect confirmation here, but the link's upper state stays
             // bound, and neither "accept" nor "resume" is called.
             EXPECT_EQ(s.hlSt, SD_HL_BND);
         }},
        {"SIPO aligned ready", LSC, SD_LSC_RXSIPO, state(SD_LS_ALGNRDY),
         {"stop T1", "start T12", "staind 0 0", "concfm", "lm 7"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_PROCOUT);
             // The remote outage is entered through outage control during the same call, which is
             // where T12 and the status indication come from. The confirmation to the user follows
             // them.
             EXPECT_EQ(s.pocSt, SD_POC_RPO);
             EXPECT_EQ(s.hlSt, SD_HL_CON);
         }},
        {"SIPO in service (ITU)", LSC, SD_LSC_RXSIPO, state(SD_LS_INSERV),
         {"FISU", "start T12", "staind 0 0"},
         [](const SdSap &s) {
             EXPECT_EQ(s.llSt, SD_LS_PROCOUT);
             EXPECT_EQ(s.llHold, SD_LS_PROCOUT);
             EXPECT_TRUE(s.fisuOnlyFlg);
             // Under ITU this flag makes the link wait for a flush or a continue as well as for
             // the outage to end.
             EXPECT_TRUE(s.procOutFlg);
         }},
        {"SIN in service", LSC, SD_LSC_RXSIN, state(SD_LS_INSERV),
         {"suerm stop", "stop rc", "SIOS RxSin in InService", "lm 8", "start T13", "disc 7"},
         [](const SdSap &s) { EXPECT_EQ(s.llSt, SD_LS_OOS); }},
        {"SIOS aligned ready", LSC, SD_LSC_RXSIOS, state(SD_LS_ALGNRDY),
         {"stop T1", "lm 8", "stop rc", "suerm stop", "SIOS RxSIOS in AlignedReady", "start T13",
          "disc 7"},
         nullptr},
        {"SIOS in alignment stops level 1's AERM", LSC, SD_LSC_RXSIOS,
         [](SdSap &s) {
             state(SD_LS_INITALGN)(s);
             // A held state that differs from the current one, as when a change is still waiting.
             // The SIOS must cancel it, so the held state becomes out of service.
             s.llHold = SD_LS_ALGNRDY;
         },
         {"l1 6"}, [](const SdSap &s) { EXPECT_EQ(s.llHold, SD_LS_OOS); }},
        {"SIOS out of service", LSC, SD_LSC_RXSIOS, state(SD_LS_OOS), {"l1 6"}, nullptr},
        {"MSU in a state without a cell", LSC, SD_LSC_RXFISUMSU, state(SD_LS_OOS), {}, nullptr},
    });
}

TEST_F(Lsc, AlignmentStepsDeferredToTheFilterConfirmation)
{
    run({
        {"SIO while not aligned: SIN and T3", IAC, SD_IAC_RXSIO, state(SD_LS_INITALGN, 8),
         {"stop T2", "SIN Aligned", "start T3", "l1 3"},
         [](const SdSap &s) {
             // The recorder writes "l1 3" but nothing answers it, so the old state 8 stays in
             // iacSt while the new one waits in iacHold.
             EXPECT_EQ(s.iacSt, SD_IAC_NALGN); // deferred
             EXPECT_EQ(s.iacHold, SD_IAC_ALGN);
             // The proving period is already chosen at this step, long before T4 starts: 82 is
             // provNormal and 5 would be provEmrgcy.
             EXPECT_EQ(s.t4Val, 82);
         }},
        {"SIO while not aligned in variant 8: SIE even without emergency", IAC, SD_IAC_RXSIO,
         [](SdSap &s) {
             state(SD_LS_INITALGN, 8)(s);
             // In this variant the emergency period and SIE are chosen although emrgcyFlg is not
             // set.
             s.cfg.swtch = 8;
         },
         {"stop T2", "SIE Aligned", "start T3", "l1 3"},
         [](const SdSap &s) { EXPECT_EQ(s.t4Val, 5); }},
        {"SIE while not aligned: straight to emergency proving", IAC, SD_IAC_RXSIE,
         state(SD_LS_INITALGN, 8),
         {"stop T2", "SIN Aligned", "stop T3", "aerm 1", "start T4 5", "l1 6", "l1 5"},
         [](const SdSap &s) {
             // An SIE takes the link through the aligned step and on into proving within one call.
             // That is why SIN is sent and T3 is stopped without having been started, and why
             // level 1 gets command 5, where normal proving uses 4.
             EXPECT_EQ(s.iacSt, SD_IAC_PROV); // at once
             EXPECT_EQ(s.t4Val, 5);
         }},
        {"SIN while not aligned: taken as an SIO (SIN and T3)", IAC, SD_IAC_RXSIN,
         state(SD_LS_INITALGN, 8), {"stop T2", "SIN Aligned", "start T3", "l1 3"},
         [](const SdSap &s) {
             EXPECT_EQ(s.iacSt, SD_IAC_NALGN); // deferred
             EXPECT_EQ(s.iacHold, SD_IAC_ALGN);
             EXPECT_EQ(s.t4Val, 82);
         }},
        {"SIN while not aligned in variant 8: SIE and T3", IAC, SD_IAC_RXSIN,
         [](SdSap &s) {
             state(SD_LS_INITALGN, 8)(s);
             s.cfg.swtch = 8;
         },
         {"stop T2", "SIE Aligned", "start T3", "l1 3"},
         [](const SdSap &s) { EXPECT_EQ(s.t4Val, 5); }},
        {"SIN while aligned: normal proving", IAC, SD_IAC_RXSIN,
         [](SdSap &s) {
             state(SD_LS_INITALGN, 9)(s);
             // The period is normally chosen on the way into the aligned state. This case starts
             // there directly, so it has to supply the value that T4 is expected to start with.
             s.t4Val = 82;
         },
         {"stop T3", "aerm 4", "stop T4", "start T4 82", "l1 6", "l1 4"},
         [](const SdSap &s) {
             EXPECT_EQ(s.iacSt, SD_IAC_PROV);
             EXPECT_EQ(s.aermSt, SD_AERM_MON);
         }},
        {"SIOS while proving: alignment not possible", IAC, SD_IAC_RXSIOS,
         state(SD_LS_INITALGN, 10),
         {"stop T4", "lm 8", "stop rc", "SIOS AlignNP in InitialAlign", "start T13", "disc 2",
          "aerm stop", "l1 3"},
         [](const SdSap &s) {
             EXPECT_EQ(s.iacSt, SD_ST_IDLE);
             // Alignment control reports the failure by entering link state control, so the calls
             // in the middle are those of its "alignment not possible" cell. Control then returns
             // and the error rate monitor is stopped.
             EXPECT_EQ(s.llSt, SD_LS_OOS);
         }},
        {"emergency while aligned", IAC, SD_IAC_EMRGCY, state(SD_LS_INITALGN, 9),
         {"SIE Emergency", "txc", "l1 3"},
         [](const SdSap &s) {
             EXPECT_EQ(s.t4Val, 5);
             // The flag is remembered and the period drops from normal to 5, so proving that
             // starts later is already an emergency one.
             EXPECT_TRUE(s.emrgcyFlg);
         }},
        {"T2 while not aligned", IAC, SD_IAC_T2, state(SD_LS_INITALGN, 8),
         {"lm 8", "stop rc", "SIOS AlignNP in InitialAlign", "start T13", "disc 2", "l1 3"},
         [](const SdSap &s) { EXPECT_EQ(s.sts.slFailAlign, 1u); }},
        {"T4 after proving: aligned", IAC, SD_IAC_T4, state(SD_LS_INITALGN, 10),
         {"l1 6", "suerm", "start T1", "FISU", "accept", "l1 2", "aerm stop"},
         [](const SdSap &s) {
             // Up to "l1 2" the calls equal those of the "alignment complete" cell, since T4's
             // expiry enters link state control.
             EXPECT_EQ(s.llSt, SD_LS_ALGNRDY);
             EXPECT_EQ(s.iacSt, SD_ST_IDLE);
         }},
        {"T4 after an abort: proving again", IAC, SD_IAC_T4,
         [](SdSap &s) {
             state(SD_LS_INITALGN, 10)(s);
             // The mark of an aborted proving. With it set, T4's expiry does not complete the
             // alignment but starts another full period of 82 and clears the mark.
             s.provFlg = 1;
             s.t4Val = 82;
         },
         {"stop T4", "aerm 4", "start T4 82"}, [](const SdSap &s) { EXPECT_FALSE(s.provFlg); }},
        {"SIE while proving in emergency already: nothing", IAC, SD_IAC_RXSIE,
         [](SdSap &s) {
             state(SD_LS_INITALGN, 10)(s);
             // A period equal to provEmrgcy is how the link shows that it is proving in emergency
             // already, so a further SIE does not restart it.
             s.t4Val = 5;
         },
         {}, nullptr},
        {"SIE while proving normally: emergency proving", IAC, SD_IAC_RXSIE,
         [](SdSap &s) {
             state(SD_LS_INITALGN, 10)(s);
             // The normal period is running, so the SIE must replace it: timer and monitor are
             // stopped, then started again with threshold 1 and period 5.
             s.t4Val = 82;
             s.aermSt = SD_AERM_MON;
         },
         {"stop T4", "aerm stop", "aerm 1", "start T4 5"},
         [](const SdSap &s) {
             EXPECT_EQ(s.t4Val, 5);
             EXPECT_EQ(s.sdTi, 1);
         }},
        {"emergency while proving", IAC, SD_IAC_EMRGCY, state(SD_LS_INITALGN, 10),
         {"SIE Emergency", "txc", "stop T4", "aerm stop", "aerm 1", "start T4 5", "l1 3"},
         [](const SdSap &s) { EXPECT_EQ(s.iacHold, SD_IAC_PROV); }},
        {"a good unit without an abort changes nothing", IAC, SD_IAC_SUOK,
         state(SD_LS_INITALGN, 10), {}, nullptr},
        {"T3 while aligned", IAC, SD_IAC_T3, state(SD_LS_INITALGN, 9),
         {"lm 8", "stop rc", "SIOS AlignNP in InitialAlign", "start T13", "disc 2", "l1 3"},
         [](const SdSap &s) { EXPECT_EQ(s.iacSt, SD_ST_IDLE); }},
        {"SIO while aligned: nothing", IAC, SD_IAC_RXSIO, state(SD_LS_INITALGN, 9), {}, nullptr},
        {"stop while aligned", IAC, SD_IAC_STOP, state(SD_LS_INITALGN, 9),
         {"l1 6", "stop T3", "l1 3"}, [](const SdSap &s) { EXPECT_EQ(s.iacSt, SD_ST_IDLE); }},
    });
    EXPECT_TRUE(printed("ALIGN TIMER 2 EXPIRED iacSt=8 (Lnk 4)"));
    EXPECT_TRUE(printed("Timer 4 Expired (LINK 4 ALIGNED at layer 2)"));
    // the held state takes effect with level 1's confirmation
    fresh();
    state(SD_LS_INITALGN, 8)(sap);
    sdIac(&sap, SD_IAC_RXSIO);
    EXPECT_EQ(sap.iacSt, SD_IAC_NALGN);
    // Called by hand in place of level 1, which is out of reach behind the recorder.
    sdIacFilterCfm(&sap);
    EXPECT_EQ(sap.iacSt, SD_IAC_ALGN);
}

// With sdCp at 3, two aborts each leave the link proving, marked to restart on the next good unit.
// The third gives up and takes the whole link out of service.
TEST_F(Lsc, ProvingAbortsUpToTheConfiguredAttempts)
{
    fresh();
    state(SD_LS_INITALGN, 10)(sap);
    sap.aermSt = SD_AERM_MON;
    for (int i = 1; i < 3; i++) {
        got.clear();
        sdIac(&sap, SD_IAC_ABRTPROV);
        // An abort by itself neither stops T4 nor changes state; it sets the mark and gives level
        // 1 one command.
        EXPECT_EQ(got, std::vector<std::string>{"l1 3"});
        EXPECT_TRUE(sap.provFlg);
        EXPECT_EQ(sap.iacSt, SD_IAC_PROV);
        got.clear();
        sdIac(&sap, SD_IAC_SUOK); // the next good unit restarts proving
        // The start carries no number because this test enters proving directly and leaves t4Val
        // unset, and the recorder leaves out a zero value.
        EXPECT_EQ(got, (std::vector<std::string>{"stop T4", "l1 4", "start T4"}));
        EXPECT_FALSE(sap.provFlg);
    }
    got.clear();
    sdIac(&sap, SD_IAC_ABRTPROV); // the third: alignment not possible
    // Proving is wound up first, then link state control reports the failure, so T4 and the
    // monitor are already stopped when the user gets its disconnect.
    EXPECT_EQ(got, (std::vector<std::string>{"stop T4", "aerm stop", "l1 6", "lm 8", "stop rc",
                                             "SIOS AlignNP in InitialAlign", "start T13", "disc 2",
                                             "l1 3"}));
    EXPECT_EQ(sap.iacSt, SD_ST_IDLE);
    EXPECT_EQ(sap.llSt, SD_LS_OOS);
    EXPECT_EQ(sap.discRsn, 2);
}

TEST_F(Lsc, JapaneseLocalOutageStopsAndRecoveryRestarts)
{
    fresh();
    sap.cfg.swtch = 7;
    state(SD_LS_INSERV)(sap);
    sdLsc(&sap, SD_LSC_LOCPRCOUT);
    EXPECT_TRUE(printed("Link 4 disabled due to LPO in Japan variant"));
    EXPECT_EQ(sap.llSt, SD_LS_OOS);
    // The outage state outlives the shutdown, so the recovery below finds a local outage to end
    // and restarts the alignment.
    EXPECT_EQ(sap.pocSt, SD_POC_LPO);
    got.clear();
    sdLsc(&sap, SD_LSC_LOCPRCREC);
    EXPECT_TRUE(printed("Link 4 enabled due to LPR in Japan variant"));
    EXPECT_EQ(sap.llSt, SD_LS_INITALGN);
    EXPECT_NE(std::find(got.begin(), got.end(), "SIO Start Alignment"), got.end());
}

TEST_F(Lsc, OptionTwoKeepsTheLocalOutageThroughSios)
{
    // The same steps run without and with the option. Without it, the SIOS clears the outage mark
    // and the next alignment ends aligned ready; with it, the mark survives and the alignment ends
    // aligned not ready.
    for (U32 opts : {0u, 2u}) {
        SCOPED_TRACE(opts);
        sdTaskOpts = opts;
        fresh();
        state(SD_LS_PROCOUT, SD_ST_IDLE, SD_POC_LPO)(sap);
        sap.locPrcOutFlg = 1;
        sdLsc(&sap, SD_LSC_RXSIOS);
        EXPECT_EQ(sap.llSt, SD_LS_OOS);
        EXPECT_EQ(sap.locPrcOutFlg, opts ? 1 : 0);
        // the next alignment ends aligned not ready only with the mark kept
        sap.llSt = SD_LS_INITALGN;
        sdLsc(&sap, SD_LSC_ALGNCMPLT);
        EXPECT_EQ(sap.llSt, opts ? SD_LS_ALGNNRDY : SD_LS_ALGNRDY);
    }
}

TEST_F(Lsc, ItuProcessorOutageEndsAfterFlushOrContinueInEitherOrder)
{
    // Two conditions must both hold before the link returns to service: no outage remains, and a
    // flush or continue has come. Either may come first, and after the first one alone the link
    // must still be in processor outage.
    for (bool flushFirst : {true, false}) {
        SCOPED_TRACE(flushFirst);
        fresh();
        state(SD_LS_INSERV)(sap);
        sdLsc(&sap, SD_LSC_LOCPRCOUT); // to processor outage, awaiting flush or continue
        EXPECT_EQ(sap.llSt, SD_LS_PROCOUT);
        EXPECT_TRUE(sap.procOutFlg);
        if (flushFirst) {
            sdLsc(&sap, SD_LSC_FLUSHBUF);
            EXPECT_EQ(sap.llSt, SD_LS_PROCOUT);
            sdLsc(&sap, SD_LSC_LOCPRCREC); // POC idle: no outage remains
        } else {
            sdLsc(&sap, SD_LSC_LOCPRCREC);
            EXPECT_EQ(sap.llSt, SD_LS_PROCOUT);
            sdLsc(&sap, SD_LSC_CONTINUE);
        }
        EXPECT_EQ(sap.llSt, SD_LS_INSERV);
        EXPECT_EQ(sap.hlSt, SD_HL_CON);
        EXPECT_EQ(sap.pocSt, SD_ST_IDLE);
    }
    // ANSI: no flush or continue needed, and none is taken
    fresh();
    sap.cfg.swtch = 1;
    state(SD_LS_INSERV)(sap);
    sdLsc(&sap, SD_LSC_LOCPRCOUT);
    got.clear();
    sdLsc(&sap, SD_LSC_FLUSHBUF);
    // A flush in this variant must cause no call at all, and the recovery alone then brings the
    // link back.
    EXPECT_TRUE(got.empty());
    sdLsc(&sap, SD_LSC_LOCPRCREC);
    EXPECT_EQ(sap.llSt, SD_LS_INSERV);
}

TEST_F(Lsc, ProcessorOutageControlTransitions)
{
    // Each row gives the outage state before, the event and the state after. Local and remote
    // outages combine into BOTH, and each recovery removes its own half: from BOTH, a remote
    // recovery leaves LPO. An event that does not apply leaves the state unchanged.
    struct Row {
        U8 from, entry, to;
    } rows[] = {
        {SD_ST_IDLE, SD_POC_LOCAL, SD_POC_LPO},   {SD_POC_RPO, SD_POC_LOCAL, SD_POC_BOTH},
        {SD_ST_IDLE, SD_POC_REMOTE, SD_POC_RPO},  {SD_POC_LPO, SD_POC_REMOTE, SD_POC_BOTH},
        {SD_POC_LPO, SD_POC_STOP, SD_ST_IDLE},    {SD_POC_RPO, SD_POC_STOP, SD_ST_IDLE},
        {SD_POC_BOTH, SD_POC_STOP, SD_ST_IDLE},   {SD_POC_RPO, SD_POC_REMREC, SD_ST_IDLE},
        {SD_POC_BOTH, SD_POC_REMREC, SD_POC_LPO}, {SD_POC_LPO, SD_POC_LOCREC, SD_ST_IDLE},
        {SD_POC_BOTH, SD_POC_LOCREC, SD_POC_RPO}, {SD_POC_LPO, SD_POC_LOCAL, SD_POC_LPO},
        {SD_ST_IDLE, SD_POC_REMREC, SD_ST_IDLE},
    };
    for (const Row &r : rows) {
        fresh();
        sap.llSt = SD_LS_ALGNRDY; // (no outage left does nothing outside state 5)
        sap.pocSt = r.from;
        sdPoc(&sap, r.entry);
        EXPECT_EQ(sap.pocSt, r.to) << int(r.from) << " " << int(r.entry);
        // The one row that sets this flag is a local recovery while the remote outage lasts.
        EXPECT_EQ(sap.fisuOnlyFlg, r.from == SD_POC_BOTH && r.entry == SD_POC_LOCREC);
    }
}

TEST_F(Lsc, TickCountsTimersDownAndExpiresThem)
{
    // The tick works on the layer's own links, so this test configures a real one in place of the
    // fixture's.
    ASSERT_EQ(cfg(linkCfg(0, 1)), 0);
    SdSap *s = sdSapOf(0);
    s->llSt = SD_LS_INITALGN;
    s->iacSt = s->iacHold = SD_IAC_NALGN;
    // Two ticks to go: the first leaves 1 and the second expires T2. The poll is at 1, so it
    // expires on the first tick.
    s->timers[SD_TMR_T2] = 2;
    s->timers[SD_TMR_SUERM] = 1;
    sdPrcTq();
    EXPECT_EQ(s->timers[SD_TMR_T2], 1);
    // The list has not been cleared since the configuration, so this also shows that configuring a
    // link makes no call through the table. The recorder notes the poll's restart without loading
    // the timer, so the poll does not come round again on the second tick.
    EXPECT_EQ(got, (std::vector<std::string>{"l1 22", "start SUERM"}));
    got.clear();
    sdPrcTq();
    EXPECT_EQ(s->llSt, SD_LS_OOS); // T2: alignment not possible
    EXPECT_EQ(s->sts.slFailAlign, 1u);
    EXPECT_TRUE(printed("ALIGN TIMER 2 EXPIRED iacSt=8 (Lnk 0)"));
}

} // namespace
