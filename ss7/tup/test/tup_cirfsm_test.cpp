// The circuit machine cell by cell: each of the 24 working states by every event, what it sends,
// where it ends, what the user is refused and what is checkpointed, from a table of expected
// outcomes written from the procedure's rules; then the edge cases a cell alone does not show.
#include "tup_call_fixture.h"

#include <cstring>
#include <optional>

namespace tuptest {
namespace {

using namespace tup;

// Puts a base and its block bits back into one state, so a row of the table can change one half
// and keep the other: S(b, p | P_LOC) is the same base with the local block added.
constexpr U16 S(U16 b, U16 p) { return cirState(b, p); }

// Trailing members may be left out of a row, so a Want without a third value also asserts that
// nobody was refused (err 0).
struct Want {
    U16 next;                  // 0: the circuit is gone
    std::optional<Bytes> msgs; // the headings sent, in order (none: not looked at)
    U32 err = 0;               // the user's error indication, or the request's refusal
};

// The first byte of each message, the only part of it that the table compares.
constexpr U8 BLO = 0x27, BLA = 0x37, UBL = 0x47, UBA = 0x57, RSC = 0x77, RLG = 0x17, CLF = 0x46, IAM = 0x11,
             CCR = 0x67;

// What a circuit in state s does with event ev (on CIC cic; the far end has the higher point code).
Want want(U16 s, U16 ev, U16 cic)
{
    const U16 b = cirBase(s), p = cirPart(s);
    // The out-of-service test relies on the order of the constants: B_OOS_L must stay the lowest
    // of the three and above the idle and busy bases.
    const bool loc = p & P_LOC, rem = p & P_REM, idle = b == B_IDLE, in = b == B_BUSY_IN, out = b == B_BUSY_OUT;
    const bool busy = in || out, oos = b >= B_OOS_L;
    // An empty Bytes is still a value, so silence is checked here; only a Want without msgs would
    // skip the check.
    const Want same{s, Bytes{}};
    const Want reset{s, Bytes{RSC}};
    // Drops the local block along with the call but keeps the remote one: an outgoing call on a
    // circuit blocked at both ends finishes idle with P_REM alone, after one RSC.
    const Want callResets{S(B_IDLE, p & ~P_LOC), Bytes{RSC}}; // the call's trash: a local reset
    auto refused = [&](U32 e) { return Want{s, Bytes{}, e}; };
    switch (ev) {
    // The block is sent on the change only; a second request finds P_LOC set and sends nothing.
    // 0x202 mirrors this with UBL.
    case 0x201: return loc ? same : Want{S(b, p | P_LOC), Bytes{BLO}};
    case 0x202: return loc ? Want{S(b, p & ~P_LOC), Bytes{UBL}} : same;
    case 0x203: return {S(busy ? 0 : b, p & ~P_LOC), Bytes{RSC}};
    case 0x204: return in ? Want{s, Bytes{0x15}} : refused(9);
    case 0x207: return refused(9);
    // The expiry repeats BLO only while the local block stands, and the next row repeats UBL only
    // while it does not, so a stale timer has no effect.
    case 0x20C: case 0x20E: return loc ? Want{s, Bytes{BLO}} : same;
    case 0x20F: case 0x211: return !loc ? Want{s, Bytes{UBL}} : same;
    case 0x212: case 0x213: return idle ? reset : same;
    case 0x214: return idle && !rem ? Want{S(B_BUSY_OUT, p), Bytes{CCR}} : refused(9);
    case 0x215: return refused(9); // in BUSY_OUT the call waiting for ACM refuses a COT
    case 0x216: return in ? Want{s, Bytes{0x36}} : refused(9);
    // Only the remote block stops an outgoing call; a local one does not. Idle with P_REM, or out
    // of service, gives 14, while a circuit that already has a call gives 9.
    case 0x280: return idle && !rem ? Want{S(B_BUSY_OUT, p), Bytes{IAM}} : idle || oos ? refused(14) : refused(9);
    case 0x281: return refused(9);
    case 0x282: return busy ? Want{s, Bytes{0x56}} : refused(9);
    case 0x283: return out ? Want{s, Bytes{CLF}} : refused(9);
    case 0x284: case 0x285: return refused(9);
    case 0x286: return {0, Bytes{}};
    case 0x287: return {CIR_IDLE, Bytes{}};
    // BLA goes out even when P_REM was already set, since the far end may be repeating itself;
    // only the first BLO changes the state. 0x302 answers UBA in the same way.
    case 0x301: return rem ? Want{s, Bytes{BLA}} : Want{S(b, p | P_REM), Bytes{BLA}};
    case 0x302: return rem ? Want{S(b, p & ~P_REM), Bytes{UBA}} : Want{s, Bytes{UBA}};
    // The answer depends on the base, and the remote block is forgotten while the local one is
    // kept. A locally blocked outgoing call sends CLF then BLO, a locally blocked out-of-service
    // circuit RLG then BLO, and a locally blocked idle one BLO alone.
    case 0x303: {
        Bytes m;
        if (idle)
            m = {loc ? BLO : RLG};
        else
            m = {out ? CLF : RLG};
        // Idle is left out because BLO has already taken the place of RLG there.
        if (!idle && loc)
            m.push_back(BLO);
        return {S(busy ? 0 : b, p & ~P_REM), m};
    }
    case 0x304: return idle || oos ? Want{s, Bytes{RLG}} : in ? same : callResets;
    case 0x305:
        // A local block turns the call away with BLO; a remote block does not matter and stays in
        // p.
        if (idle)
            return loc ? Want{s, Bytes{BLO}} : Want{S(B_BUSY_IN, p), Bytes{}};
        // Both ends seized the circuit at once. With the higher point code at the far end, an even
        // CIC yields to the incoming call and an odd one keeps its own: CIC 37 stays in BUSY_OUT
        // and sends nothing.
        if (out && cic % 2 == 0) // gives way: idle, then the IAM again
            return loc ? Want{S(B_IDLE, p), Bytes{BLO}} : Want{S(B_BUSY_IN, p), Bytes{}};
        return busy ? same : reset;
    case 0x306: return s == CIR_IDLE_BOTH_BLK ? same : idle || oos ? reset : same;
    case 0x307: case 0x30B: case 0x30C: case 0x30D: case 0x314: return idle || oos ? reset : same;
    case 0x308: case 0x309: case 0x30A: return idle || oos ? reset : in ? same : callResets;
    case 0x30E: return loc ? same : Want{s, Bytes{UBL}};
    case 0x30F: return loc ? Want{s, Bytes{BLO}} : same;
    case 0x310: return idle || oos ? reset : in ? same : callResets; // BUSY_OUT: an answer before ACM
    case 0x311: case 0x312: return out ? callResets : same;
    // Unlike the IAM above, this is accepted on an idle circuit even with the local block set.
    case 0x313: return idle ? Want{S(B_BUSY_IN, p), Bytes{}} : same;
    case 0x315: return busy ? callResets : same;
    case 0x428: return busy ? Want{S(B_IDLE, p), Bytes{}} : same;
    case 0x500: return {S(b, p | P_REM), Bytes{}};
    case 0x501: return {S(b, p & ~P_REM), Bytes{}};
    case 0x502: return {S(b, p | P_LOC), Bytes{}};
    case 0x503: return {S(b, p & ~P_LOC), Bytes{}};
    // Keeps at most the local block: a busy circuit blocked at both ends becomes CIR_IDLE_LOC_BLK,
    // but an out-of-service one loses both blocks and becomes CIR_IDLE.
    case 0x504:
        return s == CIR_IDLE || s == CIR_IDLE_LOC_BLK ? same
               : oos ? Want{CIR_IDLE, Bytes{}} : Want{loc ? U16(CIR_IDLE_LOC_BLK) : U16(CIR_IDLE), Bytes{}};
    case 0x505: return {CIR_IDLE, Bytes{}};
    // The two out-of-service causes add up and are lifted separately. From idle, 0x506 gives
    // B_OOS_R and 0x508 then makes it B_OOS_B; 0x507 takes away the first cause and leaves
    // B_OOS_L. The block bits in p survive each step.
    case 0x506: return idle || busy ? Want{S(B_OOS_R, p), Bytes{}} : b == B_OOS_L ? Want{S(B_OOS_B, p), Bytes{}} : same;
    case 0x507: case 0x50B: return b == B_OOS_R ? Want{S(0, p), Bytes{}} : b == B_OOS_B ? Want{S(B_OOS_L, p), Bytes{}} : same;
    case 0x508: return idle || busy ? Want{S(B_OOS_L, p), Bytes{}} : b == B_OOS_R ? Want{S(B_OOS_B, p), Bytes{}} : same;
    case 0x509: case 0x50A: return b == B_OOS_L ? Want{S(0, p), Bytes{}} : b == B_OOS_B ? Want{S(B_OOS_R, p), Bytes{}} : same;
    default: return same; // served with no effect, or alarms only
    }
}

// The position decides the circuit: the event at index i runs on circuit and CIC i + 1, so 0x201
// uses 1 and 0x305 uses 37. Inserting an event shifts those after it and can flip the CIC parity
// that 0x305 depends on.
constexpr U16 kEvents[] = {
    0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207, 0x208, 0x209, 0x20A, 0x20B, 0x20C, 0x20D, 0x20E,
    0x20F, 0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x216, 0x217, 0x218, 0x280, 0x281, 0x282, 0x283,
    0x284, 0x285, 0x286, 0x287, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, 0x309, 0x30A,
    0x30B, 0x30C, 0x30D, 0x30E, 0x30F, 0x310, 0x311, 0x312, 0x313, 0x314, 0x315, 0x400, 0x428, 0x480,
    0x500, 0x501, 0x502, 0x503, 0x504, 0x505, 0x506, 0x507, 0x508, 0x509, 0x50A, 0x50B};
constexpr size_t kN = sizeof kEvents / sizeof kEvents[0];

// Sets up and drives one cell: bring() puts a circuit in the starting state, then fire() delivers
// the event. Both take the circuit number as the CIC too, so circuits must be defined with the two
// equal.
class CirCells : public CallTest {
protected:
    // Circuit n brought to state s: busy states through a real call, the rest set.
    void bring(U32 n, U16 s)
    {
        U16 b = cirBase(s);
        if (b == B_BUSY_IN)
            farIam(U16(n));
        else if (b == B_BUSY_OUT)
            connect(n, plainCall());
        // A fatal assertion leaves only this helper, not the test that called it.
        if (b == B_BUSY_IN || b == B_BUSY_OUT) {
            ASSERT_EQ(cirBase(state(n)), b) << n;
        }
        // The call gives only the base; writing the whole state adds the block bits that the cell
        // asks for.
        cir(n)->stastate = s;
        CIRPRIV *v = cirPriv(cir(n));
        // The flags have to agree with a base that was written by hand: B_OOS_L gives 1 and 0,
        // B_OOS_R 0 and 1, B_OOS_B 1 and 1.
        v->lclBlkFlags = b == B_OOS_L || b == B_OOS_B ? 1 : 0;
        v->remBlkFlags = b == B_OOS_R || b == B_OOS_B ? 1 : 0;
    }
    // The event, as its source sends it; a request's refusal code back.
    U32 fire(U32 n, U16 ev)
    {
        FSMCNTXT *c = cir(n);
        U16 cic = U16(n);
        CIRPRIV *v = cirPriv(c);
        // Goes straight to the machine, so a refusal is read from the SDU itself. If the machine
        // took the message, q.msg is null and the code is 0; otherwise the message is still ours
        // and is freed here.
        auto direct = [&](U8 subType) {
            Buffer *m = sduBuffer(TUP_PRIM_CNTRLREQ, n, subType);
            FsmPair q{c, m, nullptr};
            fsmDeliver(ev, &q);
            U32 cc = q.msg != nullptr ? U32(sduCcode(q.msg)) : 0;
            if (q.msg != nullptr)
                SPutMsg(q.msg);
            return cc;
        };
        // Builds a received message by hand where the forwarded event has to be chosen. The point
        // codes are swapped because the far end is the sender.
        auto pdu = [&](U16 fwd, const Bytes &m) {
            TupPdu d{};
            d.id = kPduTag;
            d.fwdEvent = fwd;
            d.data.opc = kDpc;
            d.data.dpc = kOpc;
            d.data.cic = cic;
            d.data.pduLen = U8(m.size());
            memcpy(d.data.pdu, m.data(), m.size());
            fsmEventRec(ev, &d, c);
        };
        switch (ev) {
        case 0x204: return direct(129);
        case 0x207: return direct(99);
        case 0x214: return direct(3);
        case 0x215: return direct(4);
        case 0x216: return direct(142);
        case 0x20B: case 0x20C: case 0x20D: case 0x20E: case 0x20F: case 0x210: case 0x211: case 0x212: case 0x213:
            // These events and timers run in step from 0x20B and T11, so 0x20E hands over tmr[T11
            // + 3].
            fsmEventRec(ev, &v->tmr[T11 + (ev - 0x20B)], c);
            return 0;
        case 0x217: fsmEventRec(ev, &v->tmr[T25A], c); return 0;
        case 0x218: fsmEventRec(ev, &v->tmr[T25], c); return 0;
        // Requests sent the user's way return 0 here; their refusal arrives later as an error
        // indication, which the test looks for.
        case 0x280: connect(n, plainCall()); return 0;
        case 0x281: request(TUP_PRIM_CONRSP, n, 0, 0, nullptr, nullptr, 1); return 0;
        case 0x282: request(TUP_PRIM_CNSTREQ, n, 11); return 0;
        case 0x283: request(TUP_PRIM_RELREQ, n); return 0;
        case 0x284: request(TUP_PRIM_RELRSP, n); return 0;
        case 0x285: request(TUP_PRIM_CNTRLREQ, n, 99); return 0;
        case 0x286: EXPECT_EQ(mgmt(TUP_OP_DELETE, TUP_EL_CIRCUIT, 0, n, 1), TUP_CC_OK); return 0;
        case 0x301: rx(cic, {BLO}); return 0;
        case 0x302: rx(cic, {UBL}); return 0;
        case 0x303: rx(cic, {RSC}); return 0;
        case 0x304: rx(cic, {CLF}); return 0;
        case 0x305: farIam(cic); return 0;
        case 0x306: rx(cic, {0x15}); return 0;
        case 0x307: rx(cic, {0x13, 0x00}); return 0;
        case 0x308: rx(cic, {0x12, 0x00}); return 0;
        case 0x309: rx(cic, {0x41, 0x01}); return 0;
        case 0x30A: rx(cic, {0x1A, 0x01}); return 0;
        // The forwarded event depends on the side of the call, so the base is read when the event
        // fires.
        case 0x30B: pdu(cirBase(c->stastate) == B_BUSY_OUT ? CNO_EV_MPM : 0x20B, {0x2C, 1, 2}); return 0;
        case 0x30C: pdu(cirBase(c->stastate) == B_BUSY_OUT ? U16(CNO_EV_OPR) : U16(CNI_EV_OPR), {0x1D}); return 0;
        case 0x30D: rx(cic, {0x1F}); return 0;
        case 0x30E: rx(cic, {BLA}); return 0;
        case 0x30F: rx(cic, {UBA}); return 0;
        case 0x310: rx(cic, {U8(cirBase(c->stastate) == B_BUSY_OUT ? 0x16 : 0x56)}); return 0;
        case 0x311: rx(cic, {RLG}); return 0;
        case 0x312: rx(cic, {0x32}); return 0;
        case 0x313: rx(cic, {CCR}); return 0;
        case 0x314: rx(cic, {0x14, 0x00}); return 0;
        case 0x315: rx(cic, {0xFF}); return 0;
        case 0x480: {
            // Static, so the pointer stays valid if it is kept after the return; it was never
            // attached to the circuit as its call.
            static FSMCNTXT notItsCall;
            fsmEventRec(ev, &notItsCall, c);
            return 0;
        }
        // The remaining events, such as 0x500 to 0x50B, carry no message.
        default: fsmEvent(ev, nullptr, c); return 0;
        }
    }
};

TEST_F(CirCells, EveryWorkingStateByEveryEvent)
{
    for (U16 s = CIR_IDLE; s < CIR_DEAD; s++) {
        // Each state starts from an empty layer, because the previous round deleted a circuit and
        // moved others.
        tupReset();
        SetUp();
        circuits(1, U16(kN));
        for (size_t i = 0; i < kN; i++)
            bring(U32(i + 1), s);
        // Setting up real calls sends messages and indications of its own; they are taken away
        // here so that the first cell does not count them.
        sent();
        indications();
        checkpoints.clear();
        for (size_t i = 0; i < kN; i++) {
            U32 n = U32(i + 1);
            U16 ev = kEvents[i];
            Want w = want(s, ev, U16(n));
            U32 cc = fire(n, ev);
            char at[64];
            snprintf(at, sizeof at, "state 0x%03x event 0x%03x", s, ev);
            EXPECT_EQ(state(n), w.next) << at;
            std::vector<Bytes> m = sentOn(U16(n));
            Bytes headings;
            for (const Bytes &x : m)
                headings.push_back(x[0]);
            if (w.msgs) {
                EXPECT_EQ(headings, *w.msgs) << at;
            }
            // a refused request: its code in the SDU, or the user's error indication
            U32 err = cc;
            // An error indication replaces the code that fire() returned, so both ways of refusing
            // end up in one value.
            for (const Ind &x : indications())
                if (x.f.evntType == TUP_PRIM_STAIND && x.f.subType == TUP_ST_ERROR) {
                    TupErrInfo e;
                    tupErrDecode(x.wire.data(), &e);
                    err = e.errorCode;
                }
            EXPECT_EQ(err, w.err) << at;
            // a move is checkpointed, the start of a call is not
            bool callStart = cirBase(s) == B_IDLE && (cirBase(w.next) == B_BUSY_IN || cirBase(w.next) == B_BUSY_OUT);
            // A deleted circuit (next 0) is left out as well, having no state to compare. The last
            // checkpoint counts, since an event may write more than one.
            if (w.next != s && w.next != 0 && !callStart) {
                ASSERT_FALSE(checkpoints.empty()) << at;
                EXPECT_EQ(checkpoints.back().cirState, w.next) << at;
                EXPECT_EQ(checkpoints.back().circuitId, n) << at;
            }
            if (callStart) {
                EXPECT_TRUE(checkpoints.empty()) << at;
            }
            checkpoints.clear();
        }
    }
}

} // namespace
} // namespace tuptest
