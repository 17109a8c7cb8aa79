// The console set "mtp1": the information block, the level-1 contexts and the MCC, each channel's
// configuration, state, rings and parameter RAM, the statistics, the resources, and (in
// mtp1_logcmds.cpp) the event log with its triggers. Every read goes through the console's
// accessors, so the pages also show a memory snapshot; what changes state refuses there. The
// parameter RAM is QE memory, not board RAM: a snapshot does not carry it.
#include <stdio.h>
#include <string.h>

#include "mtp1_cmdint.h"
#include "mtp1_int.h"
#include "plat/dev.h"
#include "rko/qe.h"
#include "rko/rkoctx.h"
#include "rko/ss7hw.h"
#include "rko/tsa.h"
#include "rko/vsock.h"

namespace mtp1cmd {

// Answers operator commands by fetching the MTP1 structures through the console and printing them.
// Most handlers start with info(), which finds the block through the kernel context and checks its
// signature, then take the channel-port table from cports() and follow stored pointers with
// further fetches. A successful fetch is paired with done(), on early exits too. Stored pointers
// are printed through board(), because a fetched pointer may be only a copy. Parameter RAM access
// and counter clearing go to the running board and sit behind a snapshot test. mtp1_cmds()
// registers the keyword table that leads to the handlers.
MTP1INFO *info(void **where, const char *missing)
{
    RKOCTX *ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
    void *at = ctx != nullptr ? ctx->rkomtp1info : nullptr;
    // The context can be released here because the block's address has already been copied into
    // `at`.
    done(ctx);
    // Only the head in front of the log's rings is fetched, so callers must not read in->log.entry
    // through the returned pointer.
    MTP1INFO *in = fetch<MTP1INFO>(at, kInfoHead);
    // The signature is compared as 8 raw bytes. A null fetch also lands here, and done() accepts
    // null.
    if (in == nullptr || memcmp(in->mtp1InfoID, MTP1INFO_ID, 8) != 0) {
        done(in);
        cmdPrintf("%s", missing != nullptr ? missing : "MTP1 Task is not running");
        return nullptr;
    }
    // `where` receives the block's own location, not the fetched pointer, so commands can print it
    // or reach the lists inside the block itself.
    if (where != nullptr)
        *where = at;
    return in;
}

// Follows the table pointer stored in an already fetched block. On null the message is printed
// here, but the caller still holds `in` and has to release it.
SS7CPORT_TBL *cports(const MTP1INFO *in)
{
    SS7CPORT_TBL *t = fetch<SS7CPORT_TBL>(in->ss7cports);
    if (t == nullptr)
        cmdPrintf("SS7 channel-ports not available");
    return t;
}

// Token 0 is the command word, so idx 1 is the first argument. Returning 0 can signal failure
// because valid ports start at 1. range_msg is used as a format string and must hold exactly one
// %u, which receives SS7_PORTS.
UINT32 port_arg(CMDLINE *cl, UINT32 idx, const char *range_msg)
{
    if (cl->tok_cnt <= idx) {
        cmdPrintf("Expecting SS7 Channel Number");
        return 0;
    }
    CMD_TOKEN *t = &cl->curr[idx];
    if (t->type != CMD_TOK_NUMBER || t->value < 1 || t->value > SS7_PORTS) {
        cmdPrintf(range_msg, SS7_PORTS);
        return 0;
    }
    return t->value;
}

// Indexes the table directly by event number: 1 gives "INIT", 31 gives "CFGCHAN", and 32 or more
// falls back to entry 0, the question marks. Names are padded to eight characters so that columns
// line up; a new event has to be added at its own index.
const char *event_name(UINT32 event)
{
    static const char *const kNames[] = {
        "????????", "INIT    ", "TX      ", "BUSY    ", "RXERROR ", "RXCOMP  ", "NOMEMORY",
        "NEWRX   ", "RXNOTIF ", "TXCOMP  ", "TXNOTIF ", "TOP     ", "TXFREE  ", "TXFISU  ",
        "SVCEVENT", "TXABORT ", "LV1RESET", "STOPRX  ", "STOPTX  ", "BOUNCE  ", "START AE",
        "STOP  AE", "START SU", "STOP  SU", "DIS CHAN", "RX CLR  ", "DIS MCC ", "RES MCC ",
        "TX [RT] ", "RKO LOG ", "INITCHAN", "CFGCHAN ",
    };
    return event < sizeof kNames / sizeof kNames[0] ? kNames[event] : kNames[0];
}

// Reasons 1 to 11 have names and anything else is written as a number: 4 gives "OPERATOR", 0 gives
// "0" and 12 gives "12". The text lives in the caller's buffer, so it lasts only as long as that
// buffer.
const char *stop_name(UINT32 reason, char *buf, size_t size)
{
    static const char *const kNames[] = {
        nullptr, "TCB MISMATCH", "INT INVALID", "NULL PTR", "OPERATOR", "TXRESET",
        "TRIGGER_MCODE", "TRIGGER_RXSIZE", "TRIGGER_RXRECO", "TRIGGER_RXSIOS", "TRIGGER_MTP",
        "TRIGGER_RKOLOG",
    };
    if (reason >= 1 && reason < sizeof kNames / sizeof kNames[0])
        snprintf(buf, size, "%s", kNames[reason]);
    else
        snprintf(buf, size, "%u", reason);
    return buf;
}

}  // namespace mtp1cmd

using namespace mtp1cmd;

namespace {

// Parameter RAM offsets of the fields the pages show.
enum : UINT32 {
    // P_TBDPTR, P_RBDPTR, P_MASK1, P_EFSUC and P_SUEC are read as 32 bits and the others as 16.
    // Pair each offset with the matching accessor, otherwise a read takes in the neighbouring
    // field or drops half the value.
    P_ECHAMR0 = 0x18, P_ECHAMR1 = 0x1A, P_TBDFLAGS = 0x10, P_TBDCNT = 0x12, P_TBDPTR = 0x14,
    P_RBDFLAGS = 0x30, P_RBDCNT = 0x32, P_RBDPTR = 0x34, P_MFLR = 0x38, P_N = 0x40, P_NCNT = 0x42,
    P_D = 0x44, P_DJTT = 0x46, P_MASK1 = 0x48, P_MASK2 = 0x4C, P_OPT = 0x4E, P_SUERM = 0x56,
    P_T = 0x5E, P_EFSUC = 0x68, P_SUEC = 0x6C, P_JTRDELAY = 0x78, P_M = 0x7A, P_MCNT = 0x7C,
    P_MASK3 = 0x7E, P_LRB3TMP = 0x80, P_LRB3 = 0x82, P_U = 0x84,
};

// Reads a register at base plus offset with no check on the base, so callers must first rule out
// the 0 that live_pram() returns.
UINT32 pram16(UINT32 pram, UINT32 off)
{
    return plat_reg_read16(pram + off);
}
UINT32 pram32(UINT32 pram, UINT32 off)
{
    return plat_reg_read32(pram + off);
}

// The live parameter RAM of a port in use; 0 on a snapshot.
UINT32 live_pram(UINT32 port)
{
    // The test comes before the lookup because ss7Lev1CPort() and the register reads address the
    // running board, not the snapshot being viewed.
    if (cmdIsSnapshot(0))
        return 0;
    SS7CPORT *cp = ss7Lev1CPort(port);
    return cp != nullptr ? ss7Lev1Pram(cp) : 0;
}

// The leftmost letter stands for the highest bit, so a 16-letter string starts at bit 15. With
// "7-OEF-UT-ANIMRYB", 0x8001 gives "7--------------B". A '-' in the letters stays '-' even when
// its bit is set. `out` needs one byte more than the number of letters.
const char *bits(UINT32 value, const char *letters, char *out)
{
    UINT32 n = (UINT32)strlen(letters);
    for (UINT32 i = 0; i < n; i++)
        out[i] = (letters[i] != '-' && (value & (1u << (n - 1 - i)))) ? letters[i] : '-';
    out[n] = '\0';
    return out;
}

// Writes the names of the set flags in table order, each followed by a space, or "NONE" when no
// listed bit is set. GB and FISU together give "GB FISU ". With all ten names the text takes 67
// bytes including the terminator, so the callers' 96-byte buffer holds it.
void cfg_flags(UINT32 f, char *out, size_t size)
{
    static const struct {
        UINT32 bit;
        const char *name;
    } kFlags[] = {{MTP1_FISUFIL, "FISUFIL"}, {MTP1_GB, "GB"}, {MTP1_EXTSN, "EXTSN"},
                  {MTP1_JTT, "JTT"}, {MTP1_FLAGS, "FLAGS"}, {MTP1_FLGSHARE, "FLGSHARE"},
                  {MTP1_FISU, "FISU"}, {MTP1_SUFILTER, "SUFILTER"}, {MTP1_ERRMON, "ERRMON"},
                  {MTP1_EM_ALIGN, "EM_ALIGN"}};
    out[0] = '\0';
    // Each name is appended at the current end of the string, which is why out[0] has to be
    // cleared first.
    for (const auto &k : kFlags)
        if (f & k.bit)
            snprintf(out + strlen(out), size - strlen(out), "%s ", k.name);
    if (out[0] == '\0')
        snprintf(out, size, "NONE");
}

// Works like cfg_flags() for the port's state bits. Bits outside the table are dropped silently,
// so a value made up only of such bits also reads "NONE".
void port_flags(UINT32 f, char *out, size_t size)
{
    static const struct {
        UINT32 bit;
        const char *name;
    } kFlags[] = {{SS7_CPORT_INUSE, "INUSE"}, {SS7_CPORT_SUERM, "SUERM"}, {SS7_CPORT_AERM, "AERM"},
                  {SS7_CPORT_AERM_EMUL, "AERM_EMUL"}, {SS7_CPORT_ANNEX_A, "ANNEX_A"},
                  {SS7_CPORT_E1_HSL, "E1_HSL"}};
    out[0] = '\0';
    for (const auto &k : kFlags)
        if (f & k.bit)
            snprintf(out + strlen(out), size - strlen(out), "%s ", k.name);
    if (out[0] == '\0')
        snprintf(out, size, "NONE");
}

// Prints the bucket that perfIdx selects next to the mean of all 16. The modulo keeps the index
// inside the arrays, and the mean is an integer division, so a total of 40 packets shows as 2.
void perf_line(const char *what, const PKTPERF *p)
{
    UINT32 rx = 0, tx = 0;
    for (UINT32 i = 0; i < 16; i++) {
        rx += p->rxPerfBuckets[i];
        tx += p->txPerfBuckets[i];
    }
    UINT32 idx = p->perfIdx % 16;
    cmdPrintf("%s pkts/sec: RX %u TX %u (16 sec avg: RX %u TX %u)", what, p->rxPerfBuckets[idx],
              p->txPerfBuckets[idx], rx / 16, tx / 16);
}

// ---- commands ---------------------------------------------------------------------------------

void cmd_info(void *)
{
    void *where = nullptr;
    MTP1INFO *in = info(&where, "Cannot locate MTP1 INFO structure");
    if (in == nullptr)
        return;
    // The signature is copied into nine zeroed bytes so that it ends in a terminator even if the
    // stored eight characters have none.
    char id[9] = {};
    memcpy(id, in->mtp1InfoID, 8);
    cmdPrintf("MTP1 INFO [0x%08X] \"%s\"", board(where), id);
    cmdPrintf("SS7 HW resource(s): %u   MTP1 resource(s): %u", in->ss7hwResList.lcount,
              in->mtp1ResList.lcount);
    // Unused resource slots fetch as null and are skipped. The number printed is m + 1, since the
    // console counts MCCs from 1.
    for (UINT32 m = 0; m < SS7HW_MAX_RES; m++) {
        RESCTX *r = fetch<RESCTX>(in->ss7hwres[m]);
        if (r == nullptr)
            continue;
        // The fetch stops in front of workRing, so only fields declared before that member may be
        // read through p.
        SS7HWPRIV *p = fetch<SS7HWPRIV>(r->pResPrivate, offsetof(SS7HWPRIV, workRing));
        if (p != nullptr) {
            cmdPrintf("MCC %u [%s]: QE Base 0x%08X  MCC %u  Channels %u  Ctl Pool 0x%08X", m + 1,
                      r->resName, board(p->ss7HwCfg.cpBase), p->ss7HwCfg.ss7Num,
                      p->ss7HwCfg.numChannels, board(p->ctlPool));
            cmdPrintf("  TX queue \"%s\": count %u  peak %u  total %u", p->rxtxdQue.name,
                      p->rxtxdQue.queue.lcount, p->rxtxdQue.queue.lpeak, p->rxtxdQue.queue.ltotal);
            done(p);
        }
        done(r);
    }
    perf_line("ISR ", &in->isrPktPerf);
    perf_line("Task", &in->taskPktPerf);
    done(in);
}

// Walks both level-1 contexts and skips an empty one. It prints the address stored in the
// information block, not the fetched pointer, because that one may point to a copy.
void cmd_lvl1(void *)
{
    MTP1INFO *in = info(nullptr, "Cannot locate MTP1 INFO structure");
    if (in == nullptr)
        return;
    for (UINT32 m = 0; m < 2; m++) {
        SS7CTX *c = fetch<SS7CTX>(in->ss7ctx[m]);
        if (c == nullptr)
            continue;
        // The zeroed buffer gives cmdIdToAscii() room for the numeric id's characters with zero
        // bytes left behind them.
        char id[8] = {};
        cmdIdToAscii(c->id, id);
        cmdPrintf("SS7 Level-1 Context [0x%08X] \"%s\"", board(in->ss7ctx[m]), id);
        cmdPrintf("  MCC %u  Channels %u  maxRxTx %u  RINT0 next %u  TINT next %u  Flags 0x%08X",
                  c->mccNum, c->numChannels, c->maxRxTx, c->isrRint0Next, c->isrTintNext,
                  c->SS7Flags);
        cmdPrintf("  RXBDX mem 0x%08X  TXBDX mem 0x%08X  next rel cport %u", board(c->rxBDXMem),
                  board(c->txBDXMem), c->nextRelCport);
        SS7_QE_COMM_CTL *q = fetch<SS7_QE_COMM_CTL>(c->qeCommCtl);
        if (q != nullptr) {
            cmdPrintf("  QE comm: BD area 0x%08X  RXBD 0x%08X (%u)  TXBD 0x%08X (%u)",
                      board(q->bd_area), board(q->rxbd), q->rxbd_count, board(q->txbd),
                      q->txbd_count);
            cmdPrintf("           TINT 0x%08X (%u)  RINT0 0x%08X (%u)  RT area 0x%08X",
                      board(q->tint), q->tint_count, board(q->rint0), q->rint0_count,
                      board(q->rt_area));
            done(q);
        }
        cmdPrintf("  ISR handle 0x%08X  user key 0x%08X  svc event 0x%08X", c->isrHandle,
                  c->userKey, board(c->svcEvent));
        cmdPrintf("  \"%s\": count %u  peak %u  total %u", c->failedRxtxdQue.name,
                  c->failedRxtxdQue.queue.lcount, c->failedRxtxdQue.queue.lpeak,
                  c->failedRxtxdQue.queue.ltotal);
        done(c);
    }
    done(in);
}

// Shows one line of buffer-descriptor state for each port in use. Which ports are in use comes
// from the fetched table, so a snapshot still lists them, but without register values.
void cmd_mcc(void *)
{
    MTP1INFO *in = info();
    if (in == nullptr)
        return;
    SS7CPORT_TBL *t = cports(in);
    if (t != nullptr) {
        bool live = !cmdIsSnapshot(0);
        cmdPrintf("Chan  XtraPRAM   PRAM       TBDFLAGS TBDCNT TBDPTR     RBDFLAGS RBDCNT RBDPTR     ECHAMR");
        for (UINT32 p = 1; p <= SS7_PORTS; p++) {
            if (!(t->port[p].flags & SS7_CPORT_INUSE))
                continue;
            // On a snapshot both addresses stay 0, which leads to the "not available" line below
            // and keeps the register reads from running.
            UINT32 pr = live ? live_pram(p) : 0;
            UINT32 xp = live ? ss7Lev1XtraPRam(ss7Lev1CPort(p)) : 0;
            if (pr == 0) {
                cmdPrintf("%4u  (parameter RAM not available)", p);
                continue;
            }
            cmdPrintf("%4u  0x%08X 0x%08X 0x%04X   %-6u 0x%08X 0x%04X   %-6u 0x%08X %04X %04X", p,
                      xp, pr, pram16(pr, P_TBDFLAGS), pram16(pr, P_TBDCNT), pram32(pr, P_TBDPTR),
                      pram16(pr, P_RBDFLAGS), pram16(pr, P_RBDCNT), pram32(pr, P_RBDPTR),
                      pram16(pr, P_ECHAMR0), pram16(pr, P_ECHAMR1));
        }
        done(t);
    }
    done(in);
}

void cmd_mcode(void *)
{
    // The revision is asked of the running QE, so on a snapshot the command ends here.
    if (cmdIsSnapshot(1))
        return;
    cmdPrintf("Rev Num: 0x%08X", qeGetMccMcodeRev());
}

// Takes an optional prescaler, then a channel, then that channel's JTTDelay, and prints the
// resulting settings. With no arguments it changes nothing and just reports the prescaler.
void cmd_ticker(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    if (cmdIsSnapshot(1))
        return;
    UINT32 port = 0;
    // A "-" leaves the prescaler alone so that the operator can still name a channel after it.
    if (cl->tok_cnt >= 2 && strcmp(cl->curr[1].name, "-") != 0) {
        if (cl->curr[1].type != CMD_TOK_NUMBER) {
            cmdShowExpect(nullptr, "ticker");
            return;
        }
        // The prescaler is written before the channel is examined: "ticker 5 200" sets 5 and then
        // stops at the channel range message.
        qeSetMccTstampCtl(cl->curr[1].value);
    }
    if (cl->tok_cnt >= 3) {
        port = port_arg(cl, 2, "SS7 Channel Number must be between 1 and %u");
        if (port == 0)
            return;
        UINT32 pr = live_pram(port);
        if (pr == 0) {
            cmdPrintf("SS7 Channel Number %u not in use", port);
            return;
        }
        // A fourth token that is not a number is ignored. The field is 16 bits wide, so a larger
        // value keeps its low half: 65537 writes 1.
        if (cl->tok_cnt >= 4 && cl->curr[3].type == CMD_TOK_NUMBER)
            plat_reg_write16(pr + P_DJTT, (UINT16)cl->curr[3].value);
    }
    // Reads the prescaler back instead of echoing the argument, so the page shows what is in
    // force. The period is the prescaler plus one: 249 prints as 250 microseconds.
    UINT32 tscr = qeGetMccTstampCtl();
    cmdPrintf("CPM TSCR prescaler = %u", tscr);
    cmdPrintf("CPM RTSR           = %u microseconds", tscr + 1);
    if (port != 0) {
        UINT32 pr = live_pram(port);
        cmdPrintf("Channel %u: JTTDelay = %u (0x%04X)", port, pram16(pr, P_DJTT), pram16(pr, P_DJTT));
        cmdPrintf("Channel %u: JTRDelay = %u (0x%04X)", port, pram16(pr, P_JTRDELAY),
                  pram16(pr, P_JTRDELAY));
    }
}

// Frame counts come from the port record, and the options and error counters from parameter RAM.
// Without parameter RAM, the ECHAMR halves saved in the port record are shown and the other
// columns are dashed.
void chan_line(UINT32 p, const SS7CPORT *cp)
{
    UINT32 pr = live_pram(p);
    if (pr == 0) {
        cmdPrintf("%4u  ------    %04X %04X  ---------- ---------- ------ %-10u %u", p,
                  cp->echamr_mode0, cp->echamr_mode1, cp->txFrames, cp->rxFrames);
        return;
    }
    cmdPrintf("%4u  0x%04X    %04X %04X  %-10u %-10u %-6u %-10u %u", p, pram16(pr, P_OPT),
              pram16(pr, P_ECHAMR0), pram16(pr, P_ECHAMR1), pram32(pr, P_EFSUC),
              pram32(pr, P_SUEC), pram16(pr, P_SUERM), cp->txFrames, cp->rxFrames);
}

// cp is the readable record and supplies the fields. boardCp serves only to print the record's
// address and must not be dereferenced, since on a snapshot it does not point to readable memory.
void chan_page(UINT32 p, const SS7CPORT *cp, const SS7CPORT *boardCp)
{
    char text[96], b1[20], b2[20];
    cmdPrintf("SS7 Channel %u Control [0x%08X]", p, board(boardCp));
    port_flags(cp->flags, text, sizeof text);
    cmdPrintf("  Flags: %s", text);
    cmdPrintf("  txFrames %-10u rxFrames %-10u txFull %u", cp->txFrames, cp->rxFrames,
              cp->txFull);
    cmdPrintf("  internalResets %u  consecRxError %u  consecRxOk %u", cp->internalResets,
              cp->consecRxError, cp->consecRxOk);
    cmdPrintf("  bounceSuccess %u  bounceFail %u  bounceLastError 0x%08X", cp->bounceSuccess,
              cp->bounceFail, cp->bounceLastError);
    // The ring record hangs off a stored pointer and needs its own fetch, even though cp itself
    // has already been fetched.
    SS7_REL_CPORT *rc = fetch<SS7_REL_CPORT>(cp->relcport);
    if (rc == nullptr) {
        cmdPrintf("  Ring> NULL RELCPORT");
    } else {
        cmdPrintf("  Ring> rxbd_offset 0x%05X txbd_offset 0x%05X", rc->rxbd_offset, rc->txbd_offset);
        cmdPrintf("        rxRing 0x%08X rxComp 0x%08X txRing 0x%08X txComp 0x%08X txFree 0x%08X",
                  board(rc->rxRing), board(rc->rxComp), board(rc->txRing), board(rc->txComp),
                  board(rc->txFree));
        SS7_TXBDX *rt = fetch<SS7_TXBDX>(rc->rtBDX);
        // Three cases follow: no retransmit extension, a snapshot, where the descriptor is not
        // read and at signs fill its two words, and a live board, where a descriptor that cannot
        // be fetched prints as zeros.
        if (rt == nullptr) {
            cmdPrintf("  ReTx> BDX: NULL");
        } else if (cmdIsSnapshot(0)) {
            cmdPrintf("  ReTx> BDX: 0x%08X RXTXD 0x%08X BD @@@@@@@@ @@@@@@@@", board(rc->rtBDX),
                      board(rt->pRxtxd));
        } else {
            FSBD_U32 *bd = fetch<FSBD_U32>(rt->pTXBD);
            cmdPrintf("  ReTx> BDX: 0x%08X RXTXD 0x%08X BD %08X %08X", board(rc->rtBDX),
                      board(rt->pRxtxd), bd != nullptr ? bd->flags_length : 0,
                      bd != nullptr ? bd->bufPtr : 0);
            done(bd);
        }
        done(rt);
        done(rc);
    }
    UINT32 pr = live_pram(p);
    if (pr == 0) {
        cmdPrintf("SS7 Channel Parameter RAM not available");
        return;
    }
    cmdPrintf("SS7 Channel Parameter RAM [0x%08X]", pr);
    // Two buffers are needed because both bits() results are arguments of one print; with a shared
    // buffer both halves would show the same text.
    cmdPrintf("  ECHAMR  %04X %04X  [%s %s]", pram16(pr, P_ECHAMR0), pram16(pr, P_ECHAMR1),
              bits(pram16(pr, P_ECHAMR0), "7-OEF-UT-ANIMRYB", b1),
              bits(pram16(pr, P_ECHAMR1), "7P1i------tqqfff", b2));
    cmdPrintf("  SS7_OPT %04X       [%s]", pram16(pr, P_OPT), bits(pram16(pr, P_OPT), "-GMXADJsfFOIpppp", b1));
    cmdPrintf("  MFLR  %-6u N     %-6u N_cnt %-6u", pram16(pr, P_MFLR), pram16(pr, P_N), pram16(pr, P_NCNT));
    cmdPrintf("  D     %-6u D_cntJTT %-6u T  %-6u", pram16(pr, P_D), pram16(pr, P_DJTT), pram16(pr, P_T));
    cmdPrintf("  SUERM %-6u EFSUC %-10u SUEC %-10u", pram16(pr, P_SUERM), pram32(pr, P_EFSUC), pram32(pr, P_SUEC));
    cmdPrintf("  M     %-6u M_cnt %-6u JTRDelay %-6u", pram16(pr, P_M), pram16(pr, P_MCNT), pram16(pr, P_JTRDELAY));
    cmdPrintf("  Mask1 0x%08X Mask2 0x%04X", pram32(pr, P_MASK1), pram16(pr, P_MASK2));
    // The assigner's registry tells whether the port runs at the HSL speed; only then are the
    // extra mask and LRB3 fields printed. The lookup can yield null, hence the test.
    TSAPORT *tp = tsaGetPort(p);
    if (tp != nullptr && tp->speed == TSA_SPEED_HSL)
        cmdPrintf("  Mask_3 0x%04X LRB3_Tmp 0x%04X LRB3 0x%04X U %u", pram16(pr, P_MASK3),
                  pram16(pr, P_LRB3TMP), pram16(pr, P_LRB3), pram16(pr, P_U));
}

// Shows one port in full or, with no argument or "*", a line for each port in use. An added "zero"
// clears the counters of the ports shown.
void cmd_chan(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    MTP1INFO *in = info();
    if (in == nullptr)
        return;
    SS7CPORT_TBL *t = cports(in);
    if (t == nullptr) {
        done(in);
        return;
    }
    UINT32 port = 0;
    bool all = cl->tok_cnt < 2 || strcmp(cl->curr[1].name, "*") == 0;
    // The short circuit keeps port_arg() from running when all ports are wanted. When it does run
    // and returns 0, it has already printed the reason.
    if (!all && (port = port_arg(cl, 1, "SS7 Channel Number must be between 1 and %u")) == 0) {
        done(t);
        done(in);
        return;
    }
    // On a snapshot "zero" is dropped without a message and the page is still shown.
    bool zero = cl->tok_cnt >= 3 && strcmp(cl->curr[2].name, "zero") == 0 && !cmdIsSnapshot(0);
    if (all)
        cmdPrintf("Chan  SS7_OPT   ECHAMR     EFSUC      SUEC       SUERM  txFrames   rxFrames");
    // One loop serves both forms: 1 to 128 for all ports, or from the port to itself for a single
    // one. A port not in use gets a message only when it was asked for by number.
    for (UINT32 p = all ? 1 : port; p <= (all ? SS7_PORTS : port); p++) {
        const SS7CPORT *cp = &t->port[p];
        if (!(cp->flags & SS7_CPORT_INUSE)) {
            if (!all)
                cmdPrintf("SS7 Channel Number %u not in use", p);
            continue;
        }
        // The last argument is worked out from the table pointer stored in the information block,
        // not from t, so that the page shows the address the record has on the board.
        if (all)
            chan_line(p, cp);
        else
            chan_page(p, cp, &in->ss7cports->port[p]);
        // Clearing comes after printing, so the page shows the last values before the reset. It
        // writes through the live lookups because t may be only a copy. consecRxError and
        // consecRxOk are left untouched.
        if (zero) {
            SS7CPORT *liveCp = ss7Lev1CPort(p);
            UINT32 pr = live_pram(p);
            if (pr != 0) {
                plat_reg_write32(pr + P_EFSUC, 0);
                plat_reg_write32(pr + P_SUEC, 0);
            }
            if (liveCp != nullptr) {
                liveCp->rxFrames = liveCp->txFrames = liveCp->txFull = 0;
                liveCp->bounceSuccess = liveCp->bounceFail = liveCp->bounceLastError = 0;
                liveCp->internalResets = 0;
            }
        }
    }
    done(t);
    done(in);
}

// Prints the configuration held in the port table, with no register access, so this page is
// complete on a snapshot too.
void cmd_cfg(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    MTP1INFO *in = info();
    if (in == nullptr)
        return;
    SS7CPORT_TBL *t = cports(in);
    if (t == nullptr) {
        done(in);
        return;
    }
    char text[96];
    bool all = cl->tok_cnt < 2 || strcmp(cl->curr[1].name, "*") == 0;
    if (all) {
        cmdPrintf("Chan  Flags      Buf Len    Rx Len     Num Flags  Rx Pool");
        for (UINT32 p = 1; p <= SS7_PORTS; p++) {
            const SS7CPORT *cp = &t->port[p];
            if (cp->flags & SS7_CPORT_INUSE)
                cmdPrintf("%4u  0x%04X     %-10u %-10u %-10u 0x%08X", p, cp->mtp1Cfg.flags,
                          cp->mtp1Cfg.buflen, cp->mtp1Cfg.rxlen, cp->mtp1Cfg.numflags,
                          board(cp->mtp1Cfg.rxpool));
        }
    } else {
        UINT32 p = port_arg(cl, 1, "SS7 Channel Number must be between 1 and %u");
        // When port_arg() returns 0 both branches are skipped, since it has already printed its
        // message, and control still reaches the two releases at the end.
        if (p != 0 && !(t->port[p].flags & SS7_CPORT_INUSE)) {
            cmdPrintf("SS7 Channel Number %u not in use", p);
        } else if (p != 0) {
            const MTP1CFG *c = &t->port[p].mtp1Cfg;
            cfg_flags(c->flags, text, sizeof text);
            cmdPrintf("SS7 Channel %u Config", p);
            cmdPrintf("  spId          %u (0x%X)", c->spId, c->spId);
            cmdPrintf("  portNumber    %u", c->portNumber);
            cmdPrintf("  speed         %u (0x%X)", c->speed, c->speed);
            cmdPrintf("  flags         0x%04X %s", c->flags, text);
            cmdPrintf("  buflen        %u bytes", c->buflen);
            cmdPrintf("  rxlen         %u bytes", c->rxlen);
            cmdPrintf("  rxthresh      %u bytes", c->rxthresh);
            cmdPrintf("  sigthresh     %u bytes", c->sigthresh);
            cmdPrintf("  ermthresh     %u bytes", c->ermthresh);
            cmdPrintf("  sufmask       %02X %02X %02X %02X %02X", c->sufmask[0], c->sufmask[1],
                      c->sufmask[2], c->sufmask[3], c->sufmask[4]);
            cmdPrintf("  txdelay       %u msecs", c->txdelay);
            cmdPrintf("  mtp3LabelSize %u", c->mtp3LabelSize);
            cmdPrintf("  numflags      %u", c->numflags);
            cmdPrintf("  rxpool        0x%08X", board(c->rxpool));
        }
    }
    done(t);
    done(in);
}

// Serves both ring commands; `tx` picks the ring, the completion mark, the descriptor count and
// the flag letters. The p != 0 tests carry a missing table or a bad port argument down to the
// common releases.
void ring_cmd(CMDLINE *cl, bool tx)
{
    MTP1INFO *in = info();
    if (in == nullptr)
        return;
    SS7CPORT_TBL *t = cports(in);
    // With no table, cports() has already reported it, so the argument is not parsed and only one
    // message appears.
    UINT32 p = t != nullptr ? port_arg(cl, 1, "SS7 Channel Number must be between 1 and %u") : 0;
    if (p != 0 && !(t->port[p].flags & SS7_CPORT_INUSE))
        cmdPrintf("S77 channel %u not currently in use", p);
    SS7_REL_CPORT *rc = p != 0 && (t->port[p].flags & SS7_CPORT_INUSE)
                            ? fetch<SS7_REL_CPORT>(t->port[p].relcport) : nullptr;
    if (rc != nullptr) {
        cmdPrintf(tx ? "C RTWILcC-------Ul  Len   Data Ptr    RXTXD    Name   TXBDX   "
                     : "C E-WILFC-D-GNARSl  Len   Data Ptr    RXTXD    Name   RXBDX   ");
        const void *first = tx ? (const void *)rc->txRing : (const void *)rc->rxRing;
        const void *mark = tx ? (const void *)rc->txComp : (const void *)rc->rxComp;
        // `at`, `first` and `mark` hold addresses as stored in the ring, never fetched pointers.
        // That is what makes the comparisons for '>' and for the end of the ring work when fetch()
        // returns copies.
        const void *at = first;
        UINT32 count = tx ? SS7_TX_BDS : SS7_RX_BDS;
        // The walk normally ends on coming back to `first`. The count bounds it if the links never
        // lead back there, and a null link or a failed fetch also stops it.
        for (UINT32 i = 0; i < count && at != nullptr; i++) {
            // the two extension kinds agree up to their BD pointer
            SS7_RXBDX *x = fetch<SS7_RXBDX>(at);
            if (x == nullptr)
                break;
            FSBD_U32 *bd = fetch<FSBD_U32>(x->pRXBD);
            // Both words are copied out before the descriptor is released; a descriptor that
            // cannot be fetched shows as zeros.
            UINT32 fl = bd != nullptr ? bd->flags_length : 0, buf = bd != nullptr ? bd->bufPtr : 0;
            done(bd);
            char b[20], name[9];
            // The precision limits the read to six characters, so a name without a terminator does
            // no harm, and the width pads shorter names to keep the columns straight.
            snprintf(name, sizeof name, "%-6.6s", x->name);
            // The upper half of the first word holds the flags and the lower half the length. On
            // the receive ring, 0x9C000040 prints "E--ILF----------" and length 64.
            cmdPrintf("%c %s %5u 0x%08X  0x%08X %s 0x%08X", at == mark ? '>' : ' ',
                      bits(fl >> 16, tx ? "RTWILcC-------Ul" : "E-WILFC-D-GNARSl", b),
                      fl & 0xFFFFu, buf, board(x->pRxtxd), name, board(at));
            // The link has to be taken before done(), after which x may no longer be read.
            const void *nextx = x->ringLink;
            done(x);
            at = nextx;
            if (at == first)
                break;
        }
        done(rc);
    }
    done(t);
    done(in);
}

void cmd_rxring(void *cmd)
{
    ring_cmd(static_cast<CMDLINE *>(cmd), false);
}
void cmd_txring(void *cmd)
{
    ring_cmd(static_cast<CMDLINE *>(cmd), true);
}

// Lists the hardware resources, or shows the one at the address given. The fetched block serves
// only to prove that the task's information is there, so it is released at once.
void cmd_res(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    void *where = nullptr;
    MTP1INFO *in = info(&where);
    if (in == nullptr)
        return;
    done(in);
    // The list is addressed inside the block at its own location, not in the released fetch, and
    // nothing is read through that pointer here.
    GPLQ *list = &static_cast<MTP1INFO *>(where)->ss7hwResList;
    if (cl->tok_cnt < 2) {
        res_display(list, nullptr);
        return;
    }
    // A trial fetch checks the resource id, so that a mistyped address gets a message instead of
    // being shown as a resource. res_display() is then handed the address itself, not the fetched
    // pointer.
    RESCTX *r = fetch<RESCTX>(cmdAddrPtr(cl->curr[1].value));
    if (r == nullptr || r->resId != RES_ID) {
        cmdPrintf("Address 0x%08X does not hold a resource", cl->curr[1].value);
        done(r);
        return;
    }
    done(r);
    res_display(list, static_cast<RESCTX *>(cmdAddrPtr(cl->curr[1].value)));
}

// Follows the same steps as cmd_res() for the vsock list, with VSOCK_ID as the check on an address
// the operator typed.
void cmd_vsock(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    void *where = nullptr;
    MTP1INFO *in = info(&where);
    if (in == nullptr)
        return;
    done(in);
    GPLQ *list = &static_cast<MTP1INFO *>(where)->ss7hwVsockList;
    if (cl->tok_cnt < 2) {
        vsock_display(list, nullptr);
        return;
    }
    VSOCKCTX *s = fetch<VSOCKCTX>(cmdAddrPtr(cl->curr[1].value));
    if (s == nullptr || s->vsockId != VSOCK_ID) {
        cmdPrintf("Address 0x%08X does not hold a vsock", cl->curr[1].value);
        done(s);
        return;
    }
    done(s);
    vsock_display(list, static_cast<VSOCKCTX *>(cmdAddrPtr(cl->curr[1].value)));
}

// Adds the two records word by word, which works only while every member of SS7STATS is a 32-bit
// counter; a field of another width would corrupt the sums. Totals wrap modulo 2 to the 32nd.
// `sum` must be zeroed before the first call.
void add_stats(SS7STATS *sum, const SS7STATS *s)
{
    UINT32 *a = reinterpret_cast<UINT32 *>(sum);
    const UINT32 *b = reinterpret_cast<const UINT32 *>(s);
    for (size_t i = 0; i < sizeof(SS7STATS) / sizeof(UINT32); i++)
        a[i] += b[i];
}

// Does the same for SS7HWSTATS and carries the same rule: 32-bit members only.
void add_hw(SS7HWSTATS *sum, const SS7HWSTATS *s)
{
    UINT32 *a = reinterpret_cast<UINT32 *>(sum);
    const UINT32 *b = reinterpret_cast<const UINT32 *>(s);
    for (size_t i = 0; i < sizeof(SS7HWSTATS) / sizeof(UINT32); i++)
        a[i] += b[i];
}

void two(const char *l1, UINT32 v1, const char *l2, UINT32 v2)
{
    cmdPrintf("  %-24s %10u   %-24s %10u", l1, v1, l2, v2);
}

// Adds up the statistics of the selected MCCs and prints a single set of totals. Arguments are
// checked before any total is built, and each refusal releases the information block first.
void cmd_pstats(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    MTP1INFO *in = info(nullptr, "Cannot locate MTP1 INFO structure");
    if (in == nullptr)
        return;
    UINT32 mccs = qeGetMccCount();
    // The range is half open and counts from 0, while the operator counts from 1: MCC 2 becomes
    // first = 1, last = 2, and "*" or no argument covers 0 up to the MCC count.
    UINT32 first = 0, last = mccs;
    if (cl->tok_cnt >= 2 && strcmp(cl->curr[1].name, "*") != 0) {
        CMD_TOKEN *t = &cl->curr[1];
        if (t->type != CMD_TOK_NUMBER) {
            cmdPrintf("Invalid MCC specified (%s) - must be less than %u | *", t->name, mccs + 1);
            done(in);
            return;
        }
        if (t->value < 1 || t->value > mccs) {
            cmdPrintf("Invalid MCC number specified (%u) - must be 1..%u | *", t->value, mccs);
            done(in);
            return;
        }
        first = t->value - 1;
        last = t->value;
    }
    bool zero = false;
    if (cl->tok_cnt >= 3) {
        if (strcmp(cl->curr[2].name, "zero") != 0) {
            cmdPrintf("Invalid option (%s) - expecting zero to 0 all statistics", cl->curr[2].name);
            done(in);
            return;
        }
        // Unlike "chan", this command refuses "zero" on a snapshot with a message and prints no
        // statistics.
        if (cmdIsSnapshot(0)) {
            cmdPrintf("Cannot zero statistics when analyzing snapshot.");
            done(in);
            return;
        }
        zero = true;
    }
    SS7STATS s;
    SS7HWSTATS h;
    memset(&s, 0, sizeof s);
    memset(&h, 0, sizeof h);
    // The extra m < 2 caps the walk at two contexts, whatever number qeGetMccCount() returns.
    for (UINT32 m = first; m < last && m < 2; m++) {
        SS7CTX *c = fetch<SS7CTX>(in->ss7ctx[m]);
        if (c != nullptr) {
            add_stats(&s, &c->stats);
            done(c);
        }
        RESCTX *r = fetch<RESCTX>(in->ss7hwres[m]);
        // The fetch ends in front of workRing, so the use of p->stats below depends on that member
        // being declared ahead of it.
        SS7HWPRIV *p = r != nullptr ? fetch<SS7HWPRIV>(r->pResPrivate, offsetof(SS7HWPRIV, workRing))
                                    : nullptr;
        if (p != nullptr) {
            add_hw(&h, &p->stats);
            done(p);
        }
        done(r);
    }
    cmdPrintf("SS7 Level-1 Statistics");
    two("TX Frames", s.txFrames, "RX Frames", s.rxFrames);
    cmdPrintf("MCCE Events:");
    two("Global RX Overrun", s.GOV, "Global TX Underrun", s.GUN);
    two("TX Int", s.TINT, "TX Int Que Overflow", s.TQOV);
    two("RX Int[0]", s.RINT0, "RX Int Que Overflow[0]", s.RQOV0);
    cmdPrintf("Interrupt Table:");
    two("TX Data Underrun", s.un_int, "TX Complete", s.txb_int);
    two("TX Alignment", s.unknownTXInt, "Unknown RX Int", s.unknownRXInt);
    two("TX Evt", s.tevt, "RX Evt", s.revt);
    two("Total Triggers", s.totTriggers, "Max RX frame len", s.mrf_int);
    two("Non-Idle", s.nid_int, "Idle", s.idl_int);
    two("RX Frames", s.rxf_int, "RX Busy", s.bsy_int);
    two("RX Buffers", s.rxb_int, "Octet Counting", s.oct_int);
    two("SU Error Rate Mon", s.suerm_int, "Alignmt Error Rate Mon", s.aerm_int);
    cmdPrintf("RxBD Indicators:");
    two("RX DPLL Error", s.dpll_err, "RX Frame Length", s.lg_err);
    two("RX Non-Octet Aligned", s.noa_err, "RX Abort Sequence", s.abt_err);
    two("RX CRC Error", s.crc_err, "RX SF Error", s.sf_err);
    two("RX Carrier Lost", s.cdlost_err, "Work Ring Overflow", s.workOverflow);
    cmdPrintf("SS7 HW Resource Statistics");
    two("Service TX", h.svcTx, "Stuck TX", h.stuckTx);
    two("Service RX", h.svcRx, "Service Reset", h.svcRst);
    two("Max TX Burst", h.maxTxCount, "Max RX Burst", h.maxRxCount);
    cmdPrintf("  %-24s %10u", "Max non-RX", h.maxNonRxCount);
    if (zero) {
        // Clearing is done on the task's own block, since the fetched structures may be copies. It
        // follows the printing, so the operator sees the totals that are about to be lost, and it
        // covers just the MCCs selected. Empty slots are skipped.
        MTP1INFO *live = mtp1InfoGet();
        for (UINT32 m = first; m < last && m < 2; m++) {
            if (live->ss7ctx[m] != nullptr)
                memset(&live->ss7ctx[m]->stats, 0, sizeof live->ss7ctx[m]->stats);
            if (live->ss7hwres[m] != nullptr && live->ss7hwres[m]->pResPrivate != nullptr)
                memset(&static_cast<SS7HWPRIV *>(live->ss7hwres[m]->pResPrivate)->stats, 0,
                       sizeof(SS7HWSTATS));
        }
    }
    done(in);
}

// The first row names the set and the KW_END row closes it. A handler receives its parsed command
// line as a void pointer and casts it to CMDLINE; those that take no arguments ignore it. The
// bracketed strings are only usage text, so a change to a handler's arguments has to be repeated
// there by hand.
CMD_KEYWORD mtp1_cmd_set[] = {
    {"mtp1", nullptr, KW_SET, 0, 0, nullptr, "MTP1 Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, cmd_info, "Display MTP1 INFO data structure contents", nullptr},
    {"lvl1", nullptr, KW_CMD, 0, 0, cmd_lvl1, "Display MTP1 level-1 layer information", nullptr},
    {"mcc", nullptr, KW_CMD, 0, 0, cmd_mcc, "Display MCC specific information", nullptr},
    {"mcode", nullptr, KW_CMD, 0, 0, cmd_mcode, "Display microcode revision information", nullptr},
    {"ticker", "[<rtscr>|- [<channel #> <JTTDelay>]]", KW_CMD, 0, 0, cmd_ticker,
     "Alter the periodic ticker configuration", nullptr},
    {"chan", "[<channel #|*> [zero]]", KW_CMD, 0, 0, cmd_chan,
     "Display SS7 channel specific information", nullptr},
    {"cfg", "[<channel #|*>]", KW_CMD, 0, 0, cmd_cfg, "Display SS7 channel configuration", nullptr},
    {"rxring", "<channel #>", KW_CMD, 0, 0, cmd_rxring, "Display SS7 channel receive ring", nullptr},
    {"txring", "<channel #>", KW_CMD, 0, 0, cmd_txring, "Display SS7 channel transmit ring", nullptr},
    {"res", "<res address>", KW_CMD, 0, 0, cmd_res, "Displays List of Resources", nullptr},
    {"vsock", "<vsock address>", KW_CMD, 0, 0, cmd_vsock, "Display vsock information", nullptr},
    {"pstats", "[<MCC number> [zero]]", KW_CMD, 0, 0, cmd_pstats,
     "Display SS7 protocol-specific statistics", nullptr},
    {"mtp1log", "[<channel>]", KW_CMD, 0, 0, mtp1_cmd_mtp1log, "Display $mtp1 log entries", nullptr},
    {"trigger", "[<type> <value> [<post count>]]", KW_CMD, 0, 0, mtp1_cmd_trigger,
     "Control $mtp1 log triggers", &mtp1_trigger_help},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Adds the set to the console. The table has static storage, so it stays valid after this call
// returns.
extern "C" void mtp1_cmds(void)
{
    cmdAddSet(mtp1_cmd_set);
}
