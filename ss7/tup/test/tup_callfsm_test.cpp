// Both call machines cell by cell: a call brought to each state by the messages and requests of
// a real call, then each event given to it as its source gives it; what it sends, tells the
// user, refuses and where it ends, against the transition tables written out below.
#include "tup_call_fixture.h"

#include <cstring>
#include <map>
#include <string>

namespace tuptest {
namespace {

using namespace tup;

// What an action shows: the heading it sends, or the indication it gives (evntType, subType),
// and whether the call ends.
struct Shows {
    // Zero means nothing may be sent on the circuit, except that a dual seizure is let off this
    // check. Any other value must be the first byte of the first message sent.
    U8 heading = 0;
    // With evntType 0 the general check for an indication is skipped. Otherwise one indication
    // must match both numbers, and others beside it are allowed.
    U8 evntType = 0, subType = 0;
    // When set, the expected state is 0 and the circuit must be idle, whatever state the cell may
    // name.
    bool ends = false;
};

// The keys are the cell texts up to any '>', so a label used in kInRows must have an entry here or
// everyCell stops. Two labels may show the same heading: CFL and CFLUBM both send 0x55, but the
// second comes from a user request and moves the call to 0x301.
const std::map<std::string, Shows> kIn = {
    {"CLF in", {0, 94, 0}},       {"CBK", {0x36}},           {"GSM in", {0, 90, 6}},   {"SAM in", {0, 90, 8}},
    {"ACM", {0x14}},              {"answer", {0x16}},        {"GRQ", {0x13}},          {"release", {0x17, 0, 0, true}},
    {"UBM", {0x15}},              {"CFLUBM", {0x55}},        {"OPR in", {0, 90, 12}},  {"CCR in", {0, 122, 3}},
    {"RAN in", {0, 90, 11}},      {"FOT in", {0, 90, 5}},    {"CCL in", {0, 90, 13}},  {"ACC", {0x1A}},
    {"MPM", {0x2C}},              {"CSM", {0x56}},           {"CFL", {0x55}},          {"stop CFL", {0x77, 122, 12, true}},
    {"COT in", {0, 122, 4}},      {"CCF in", {0, 122, 5}},   {"trash", {0x77, 122, 12, true}},
    {"end", {0, 0, 0, true}}};

// The entries with empty braces expect no message and no end by themselves. everyCell knows "check
// alert", "re-check alert" and "dual seizure" by name and adds their own checks, so a label
// renamed here must be renamed there too.
const std::map<std::string, Shows> kOut = {
    {"CLF", {0x46}},               {"CBK in", {0, 122, 142}},  {"trash", {0x77, 122, 12, true}}, {"GSM", {0x12}},
    {"SAM", {0x41}},               {"ACM in", {0, 90, 0}},     {"answer in", {0, 13, 0}},        {"GRQ in", {0, 90, 7}},
    {"RLG in", {0, 93, 0, true}},  {"UBM in", {0, 122, 129}},  {"MPM in", {0, 90, 14}},          {"OPR in", {0, 90, 12}},
    {"MAL in", {0, 90, 10}},       {"CSM in", {0, 90, 11}},    {"ACC in", {0, 90, 15}},          {"CSM", {0x56}},
    {"call failure", {0, 122, 133}}, {"CLF again", {0x46}},    {"stop CLF", {0x77, 122, 12, true}},
    {"COT", {0x32}},               {"CCF", {0x42}},            {"second CCF", {0x42}},           {"CCR", {0x67}},
    {"check alert", {}},           {"re-check alert", {}},     {"dual seizure", {}},             {"end", {0, 0, 0, true}}};

// One event and its outcome in eight consecutive states: cells[0] is the table's first state and
// cells[k] the state k above it. In kInRows, event 0x206 has "ACM>303" in its second cell, so in
// state 0x302 the request sends ACM and leaves the call in 0x303.
struct Row {
    U16 event;
    const char *cells[8]; // "-", "refuse", "action" or "action>state"
};

// The incoming call, states 0x301 ... 0x308.
const Row kInRows[] = {
    {0x200, {"CLF in>305", "CLF in>305", "CLF in>305", "CLF in>305", "CLF in", "CLF in>305", "CLF in>305", "CLF in>305"}},
    {0x201, {"CBK", "CBK>301", "CBK>301", "CBK>301", "refuse", "refuse", "refuse", "refuse"}},
    {0x203, {"-", "GSM in>304", "GSM in", "-", "-", "-", "-", "-"}},
    {0x204, {"-", "SAM in", "-", "SAM in", "-", "SAM in", "-", "-"}},
    {0x206, {"refuse", "ACM>303", "refuse", "ACM>303", "refuse", "refuse", "refuse", "refuse"}},
    {0x207, {"refuse", "refuse", "answer>301", "refuse", "refuse", "refuse", "refuse", "refuse"}},
    {0x208, {"refuse", "refuse", "refuse", "GRQ>302", "refuse", "refuse", "refuse", "refuse"}},
    {0x209, {"refuse", "refuse", "refuse", "refuse", "release", "refuse", "refuse", "refuse"}},
    {0x20A, {"refuse", "UBM>301", "refuse", "UBM>301", "refuse", "refuse", "refuse", "refuse"}},
    {0x20C, {"OPR in", "OPR in", "OPR in", "OPR in", "-", "-", "-", "-"}},
    {0x20E, {"-", "CCR in", "CCR in", "CCR in", "-", "-", "CCR in>308", "-"}},
    {0x20F, {"RAN in", "RAN in", "RAN in", "RAN in", "-", "-", "-", "-"}},
    {0x210, {"FOT in", "FOT in", "FOT in", "FOT in", "-", "-", "-", "-"}},
    {0x211, {"CCL in", "CCL in", "CCL in", "CCL in", "-", "-", "-", "-"}},
    {0x212, {"refuse", "ACC", "ACC", "ACC", "ACC", "refuse", "refuse", "refuse"}},
    {0x213, {"MPM", "MPM", "MPM", "MPM", "refuse", "refuse", "refuse", "refuse"}},
    {0x214, {"CSM", "CSM", "CSM", "CSM", "refuse", "refuse", "refuse", "refuse"}},
    {0x215, {"CFL", "-", "-", "-", "-", "-", "-", "-"}},
    {0x216, {"CFL", "-", "-", "-", "-", "-", "-", "-"}},
    {0x217, {"stop CFL", "-", "-", "-", "-", "-", "-", "-"}},
    {0x218, {"end", "end", "end", "end", "end", "end", "end", "end"}},
    {0x219, {"-", "-", "-", "-", "-", "COT in>304", "-", "-"}},
    {0x21A, {"-", "-", "-", "-", "-", "CCF in>307", "-", "CCF in>307"}},
    {0x21B, {"-", "-", "-", "trash", "-", "-", "-", "-"}},
    {0x21C, {"refuse", "CFLUBM>301", "CFLUBM>301", "CFLUBM>301", "refuse", "refuse", "refuse", "refuse"}},
    {0x400, {"end", "end", "end", "end", "end", "end", "end", "end"}},
    {0x500, {"-", "-", "-", "-", "-", "-", "-", "-"}},
};

// The outgoing call, states 0x401 ... 0x408.
const Row kOutRows[] = {
    {0x200, {"CLF", "CLF>401", "CLF>401", "CLF>401", "CLF>401", "CLF>401", "CLF>401", "CLF>401"}},
    {0x201, {"CBK in>404", "CBK in", "-", "-", "trash", "-", "-", "-"}},
    {0x203, {"refuse", "refuse", "GSM>405", "GSM", "refuse", "refuse", "refuse", "refuse"}},
    {0x204, {"refuse", "refuse", "SAM", "refuse", "SAM", "SAM", "refuse", "refuse"}},
    {0x205, {"-", "-", "ACM in>404", "-", "ACM in>404", "-", "-", "-"}},
    {0x207, {"-", "-", "-", "answer in>402", "trash", "-", "-", "-"}},
    {0x208, {"-", "-", "-", "-", "GRQ in>403", "-", "-", "-"}},
    {0x209, {"RLG in", "-", "-", "-", "trash", "-", "-", "-"}},
    {0x20A, {"UBM in", "-", "UBM in>401", "UBM in>401", "UBM in>401", "UBM in>401", "-", "-"}},
    {0x20B, {"-", "MPM in", "MPM in", "MPM in", "MPM in", "-", "-", "-"}},
    {0x20C, {"-", "OPR in", "OPR in", "OPR in", "OPR in", "-", "-", "-"}},
    {0x20D, {"-", "-", "MAL in", "MAL in", "MAL in", "-", "-", "-"}},
    {0x20E, {"-", "CSM in", "-", "-", "trash", "-", "-", "-"}},
    {0x20F, {"-", "-", "-", "-", "trash", "-", "-", "-"}},
    {0x210, {"ACC in", "-", "-", "-", "trash", "-", "-", "-"}},
    {0x211, {"CSM", "CSM", "CSM", "CSM", "CSM", "refuse", "refuse", "refuse"}},
    {0x212, {"-", "-", "call failure", "-", "call failure", "-", "-", "-"}},
    {0x213, {"CLF again", "-", "-", "CLF again>401", "-", "-", "-", "-"}},
    {0x214, {"stop CLF", "-", "-", "-", "-", "-", "-", "-"}},
    {0x216, {"-", "-", "-", "-", "dual seizure", "-", "-", "-"}},
    {0x217, {"end", "end", "end", "end", "end", "end", "end", "end"}},
    {0x218, {"refuse", "refuse", "refuse", "refuse", "refuse", "COT>405", "refuse", "refuse"}},
    {0x219, {"refuse", "refuse", "refuse", "refuse", "refuse", "CCF>408", "second CCF>408", "refuse"}},
    {0x21A, {"refuse", "refuse", "refuse", "refuse", "refuse", "refuse", "refuse", "CCR>407"}},
    {0x21B, {"-", "-", "-", "-", "-", "check alert", "check alert", "-"}},
    {0x21C, {"-", "-", "-", "-", "-", "-", "-", "re-check alert"}},
    {0x21D, {"-", "-", "-", "-", "-", "-", "-", "re-check alert"}},
    {0x21F, {"-", "-", "-", "-", "trash", "-", "-", "-"}},
    {0x400, {"end", "end", "end", "end", "end", "end", "end", "end"}},
    {0x500, {"-", "-", "-", "-", "-", "-", "-", "-"}},
};

// Runs a table against live calls: bring drives a circuit to the column's state through ordinary
// traffic, fire hands it the row's event, and everyCell compares the outcome with the cell. Since
// bring itself uses transitions that the tables list, a broken one can show up first as a failed
// set-up.
class CallCells : public CallTest {
protected:
    // Circuit n's call brought to state s.
    void bring(U32 n, U16 s)
    {
        U16 cic = U16(n);
        // The outgoing states lie above the incoming ones, so this single comparison picks the
        // side that opens the call.
        if (s >= CNO_CLF_SENT) {
            // The 0x10 makes the call start in the waiting state 0x406 instead of 0x405. The three
            // states from CNO_WAIT_COT up are reached only from there.
            connect(n, plainCall(4, s >= CNO_WAIT_COT ? 0x10 : 0));
            if (s == CNO_CLF_SENT)
                request(TUP_PRIM_RELREQ, n);
            // An answered call needs this message first: event 0x207 is taken as an answer in
            // 0x404, but in 0x405 it trashes the call.
            if (s == CNO_ACM_RCVD || s == CNO_ANSWERED)
                rx(cic, {0x14, 0x00});
            if (s == CNO_ANSWERED)
                rx(cic, {0x16});
            if (s == CNO_GRQ_RCVD)
                rx(cic, {0x13, 0x00});
            // Request 5 is event 0x219, which takes the call from 0x406 to 0x408. The re-check
            // state needs it too, because request 3, event 0x21A, is refused anywhere but in
            // 0x408, from where it leads to 0x407.
            if (s == CNO_CCF_SENT || s == CNO_RECHECK)
                request(TUP_PRIM_CNTRLREQ, n, 5);
            if (s == CNO_RECHECK)
                request(TUP_PRIM_CNTRLREQ, n, 3);
        } else {
            // As on the outgoing side, 0x10 opens the call in the waiting state, 0x306, and 0
            // opens it in 0x304.
            farIam(cic, s >= CNI_WAIT_COT ? 0x10 : 0);
            // The answer is refused unless the call is in 0x303, so both states pass through the
            // ACM request, which leads from 0x304 to 0x303.
            if (s == CNI_ACM_SENT || s == CNI_ANSWERED)
                request(TUP_PRIM_CNSTREQ, n, 0);
            if (s == CNI_ANSWERED)
                request(TUP_PRIM_CONRSP, n, 0, 0, nullptr, nullptr, 1);
            if (s == CNI_GRQ_SENT)
                request(TUP_PRIM_CNSTREQ, n, 7);
            if (s == CNI_CLF_RCVD)
                rx(cic, {0x46});
            // The re-check state is two steps away: 0x42 takes 0x306 to 0x307, and then 0x67 takes
            // 0x307 to 0x308. In 0x306 the 0x67 would be ignored.
            if (s == CNI_COT_FAILED || s == CNI_RECHECK)
                rx(cic, {0x42});
            if (s == CNI_RECHECK)
                rx(cic, {0x67});
        }
        // A fatal assertion returns from this helper alone, so everyCell still goes on to the
        // other circuits. The circuit number in the message tells which row was set up wrongly.
        ASSERT_EQ(callState(n), s) << n;
    }
    // The event to the call as its source gives it; the request's code after, or 0.
    U32 fire(U32 n, U16 ev, bool out)
    {
        FSMCNTXT *c = call(n);
        CIRPRIV *v = cirPriv(c);
        // Delivers a user request. The buffer starts zeroed and always gets the connection fields,
        // whichever request it is, so one builder serves all the request events; a connect
        // response gets an answer type as well.
        auto sdu = [&](U8 evntType, U8 subType) {
            U8 w[TUP_MDU_WIRE_LEN] = {};
            // The instance id is read from the circuit's own record, so the request names the call
            // that bring set up.
            TupSduFields f{evntType, TUP_SDU_TAG, 0, 0, 7, v->spInstId, 77, n, evntType, subType};
            tupSduEncode(&f, w);
            TupCnStFields cs{};
            cs.addrSigs = {1, 1, {0x05}};
            cs.congLvl = {1, 1};
            cs.chargeInfo = {1, 0x0102};
            tupCnStEncode(&cs, w);
            TupOctet a{1, 1};
            if (evntType == TUP_PRIM_CONRSP)
                tupOctetEncode(&a, w, TUP_SDU_ANSWERTYPE);
            FsmPair q{c, unitNew(w), nullptr};
            fsmDeliver(ev, &q);
            // A message still in the pair after delivery carries the cause code, 9 for a refusal.
            // A null pointer means that nothing came back and counts as 0. The code must be read
            // before SPutMsg releases the message.
            U32 cc = q.msg != nullptr ? U32(sduCcode(q.msg)) : 0;
            if (q.msg != nullptr)
                SPutMsg(q.msg);
            return cc;
        };
        // Delivers a message as if from the far end, which is why opc is kDpc and dpc is kOpc. The
        // event number is passed beside the message and not worked out from its heading, so each
        // case below must pair the two correctly. It returns 0, so a "refuse" cell can be met only
        // by a request event.
        auto pdu = [&](const Bytes &m) {
            TupPdu d{};
            d.id = kPduTag;
            d.data.opc = kDpc;
            d.data.dpc = kOpc;
            d.data.cic = U16(n);
            d.data.pduLen = U8(m.size());
            memcpy(d.data.pdu, m.data(), m.size());
            fsmEventRec(ev, &d, c);
            return 0u;
        };
        // Hands over the circuit's own timer entry as the event's body, so an expiry is tested
        // without waiting for the timer to run out.
        auto timer = [&](int t) {
            fsmEventRec(ev, &v->tmr[t], c);
            return 0u;
        };
        // The two machines number their events separately, hence two switches. Event 0x200 is a
        // received 0x46 for an incoming call but a release request for an outgoing one, and a
        // received 0x56 is event 0x20F here but 0x20E below.
        if (!out) {
            switch (ev) {
            case 0x200: return pdu({0x46});
            case 0x201: return sdu(TUP_PRIM_CNTRLREQ, 142);
            case 0x203: return pdu({0x12, 0x00});
            case 0x204: return pdu({0x41, 0x05});
            case 0x206: return sdu(TUP_PRIM_CNSTREQ, 0);
            case 0x207: return sdu(TUP_PRIM_CONRSP, 0);
            case 0x208: return sdu(TUP_PRIM_CNSTREQ, 7);
            case 0x209: return sdu(TUP_PRIM_RELRSP, 0);
            case 0x20A: return sdu(TUP_PRIM_CNTRLREQ, 129);
            case 0x21C: return sdu(TUP_PRIM_CNTRLREQ, 133);
            case 0x20C: return pdu({0x1D});
            case 0x20E: return pdu({0x67});
            case 0x20F: return pdu({0x56});
            case 0x210: return pdu({0x66});
            case 0x211: return pdu({0x76});
            case 0x212: return sdu(TUP_PRIM_CNSTREQ, 15);
            case 0x213: return sdu(TUP_PRIM_CNSTREQ, 14);
            case 0x214: return sdu(TUP_PRIM_CNSTREQ, 11);
            case 0x215: return timer(T3);
            case 0x216: return timer(T4);
            case 0x217: return timer(T5);
            case 0x219: return pdu({0x32});
            case 0x21A: return pdu({0x42});
            case 0x21B: return pdu({0xFF});
            // Of the incoming rows, 0x218, 0x400 and 0x500 arrive here and are delivered with no
            // body. A new row whose event needs a message, request or timer must get its own case.
            default: fsmEventRec(ev, nullptr, c); return 0;
            }
        }
        switch (ev) {
        case 0x200: return sdu(TUP_PRIM_RELREQ, 0);
        case 0x201: return pdu({0x36});
        case 0x203: return sdu(TUP_PRIM_CNSTREQ, 6);
        case 0x204: return sdu(TUP_PRIM_CNSTREQ, 8);
        case 0x205: return pdu({0x14, 0x00});
        case 0x207: return pdu({0x16});
        case 0x208: return pdu({0x13, 0x00});
        case 0x209: return pdu({0x17});
        case 0x20A: return pdu({0x15});
        case 0x20B: return pdu({0x2C, 1, 2});
        case 0x20C: return pdu({0x1D});
        case 0x20D: return pdu({0x1F});
        case 0x20E: return pdu({0x56});
        case 0x20F: return pdu({0x32});
        case 0x210: return pdu({0x1A, 1});
        case 0x211: return sdu(TUP_PRIM_CNSTREQ, 11);
        case 0x212: return timer(T2);
        case 0x213: return timer(T6);
        case 0x214: return timer(T7);
        // An initial address message arriving on a circuit that already has an outgoing call,
        // which is how both ends come to seize it at once.
        case 0x216: return pdu({0x11, 0x0A, 0x00, 0x20, 0x21});
        case 0x218: return sdu(TUP_PRIM_CNTRLREQ, 4);
        case 0x219: return sdu(TUP_PRIM_CNTRLREQ, 5);
        case 0x21A: return sdu(TUP_PRIM_CNTRLREQ, 3);
        case 0x21B: return timer(T1);
        case 0x21C: return timer(T9);
        case 0x21D: return timer(T10);
        case 0x21F: return pdu({0xFF});
        // Reached by 0x217, 0x400 and 0x500 of the outgoing rows.
        default: fsmEventRec(ev, nullptr, c); return 0;
        }
    }

    // Each row gets its own circuit, numbered from 1 in table order, so an event that ends or
    // moves its call cannot disturb the next row. The whole set is built afresh for each of the
    // eight states: 27 circuits for the incoming table, 30 for the outgoing one.
    void everyCell(const Row *rows, size_t nRows, U16 first, bool out, const std::map<std::string, Shows> &shows)
    {
        for (U16 k = 0; k < 8; k++) {
            U16 s = U16(first + k);
            // GoogleTest calls SetUp once per test, but one test here covers eight states, so each
            // round resets the layer and sets it up again itself.
            tupReset();
            SetUp();
            circuits(1, U16(nRows));
            for (size_t i = 0; i < nRows; i++)
                bring(U32(i + 1), s);
            // Throws away what bring caused on the circuits. Without this, a "-" cell would find
            // leftover messages or indications and fail.
            sent();
            indications();
            for (size_t i = 0; i < nRows; i++) {
                U32 n = U32(i + 1);
                U16 ev = rows[i].event;
                std::string cell = rows[i].cells[k];
                char at[80];
                snprintf(at, sizeof at, "state 0x%03x event 0x%03x: %s", s, ev, cell.c_str());
                // Keeps the alarm counts to one event. In state 0x408 both 0x21C and 0x21D raise
                // the same alarm, and each must count exactly 1.
                clearAlarms();
                U32 cc = fire(n, ev, out);
                std::vector<Bytes> m = sentOn(U16(n));
                std::vector<Ind> ind = indications();
                U16 after = callState(n);
                if (cell == "-") {
                    EXPECT_TRUE(m.empty()) << at;
                    EXPECT_TRUE(ind.empty()) << at;
                    EXPECT_EQ(after, s) << at;
                    EXPECT_EQ(cc, 0u) << at;
                    continue;
                }
                // 9 is the cause code that fire read from the returned request. Indications are
                // not compared for a refusal.
                if (cell == "refuse") {
                    EXPECT_EQ(cc, 9u) << at;
                    EXPECT_TRUE(m.empty()) << at;
                    EXPECT_EQ(after, s) << at;
                    continue;
                }
                std::string action = cell, next;
                size_t gt = cell.find('>');
                // "ACM>303" splits into action "ACM" and next "303". Without a '>' the whole cell
                // is the action and next stays empty, which means the state must not change.
                if (gt != std::string::npos) {
                    action = cell.substr(0, gt);
                    next = cell.substr(gt + 1);
                }
                // Stops the run at a label that is not in the map, since at() on the next line
                // would throw.
                ASSERT_TRUE(shows.count(action)) << at;
                const Shows &w = shows.at(action);
                EXPECT_EQ(cc, 0u) << at;
                if (w.heading != 0) {
                    ASSERT_FALSE(m.empty()) << at;
                    EXPECT_EQ(m[0][0], w.heading) << at;
                } else if (action != "dual seizure") {
                    EXPECT_TRUE(m.empty()) << at;
                }
                if (w.evntType != 0) {
                    bool seen = false;
                    for (const Ind &x : ind)
                        seen = seen || (x.f.evntType == w.evntType && x.f.subType == w.subType);
                    EXPECT_TRUE(seen) << at;
                }
                if (action == "check alert") {
                    EXPECT_EQ(alarms(3874, "Waiting for Continuity Check Result"), 1) << at;
                }
                if (action == "re-check alert") {
                    EXPECT_EQ(alarms(3875, "Waiting for Continuity Re-Check Request"), 1) << at;
                }
                // The outcome depends on whether the circuit number is odd, and that number is the
                // row's place in the table. Event 0x216 is the twentieth outgoing row, so it runs
                // on circuit 20 and takes the even branch. One row added or removed above it would
                // switch the check to the odd branch.
                if (action == "dual seizure") {
                    // the far end's point code is the higher: this end keeps the odd CICs
                    if (n % 2 == 1) {
                        EXPECT_EQ(after, s) << at;
                    } else {
                        ASSERT_FALSE(ind.empty()) << at;
                        EXPECT_EQ(ind[0].f.subType, 147) << at;
                        EXPECT_EQ(after, CNI_ADDR_RCVD) << at; // the IAM's incoming call
                    }
                    continue;
                }
                // Base 16 because the cells write states without a prefix: "303" becomes 0x303. An
                // ended call is expected to report state 0.
                U16 want = w.ends ? 0 : next.empty() ? s : U16(std::stoul(next, nullptr, 16));
                EXPECT_EQ(after, want) << at;
                // State 0 shows that the call has gone; this also checks that its circuit is free
                // for another.
                if (w.ends) {
                    EXPECT_EQ(cirBase(state(n)), B_IDLE) << at;
                }
            }
        }
    }
};

// CNI_ANSWERED is the lowest incoming state, 0x301, and must stay in step with the first column of
// kInRows.
TEST_F(CallCells, EveryCellOfTheIncomingCall)
{
    everyCell(kInRows, sizeof kInRows / sizeof kInRows[0], CNI_ANSWERED, false, kIn);
}

// CNO_CLF_SENT, 0x401, is the first column here, and passing true makes fire use the outgoing
// event numbers.
TEST_F(CallCells, EveryCellOfTheOutgoingCall)
{
    everyCell(kOutRows, sizeof kOutRows / sizeof kOutRows[0], CNO_CLF_SENT, true, kOut);
}

} // namespace
} // namespace tuptest
