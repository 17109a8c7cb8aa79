// The console set "slog": the three log rings of "$log", read through the console's memory
// access so that they also work on a snapshot (zeroing excepted).
#include <stddef.h>
#include <string.h>

#include "qzlog_int.h"
#include "rko/cmd.h"
#include "rko/fmt.h"
#include "rko/rkoctx.h"

namespace {

// Answers the console commands that show the log task's rings. A handler builds a Ctx, which
// fetches the root and log contexts through cmdGetMem and releases them on return; pointers found
// inside are board addresses and must be fetched in turn before they are followed. ringParam turns
// a ring name into the index that also selects the entry in qzLogPools and the message layout in
// showMessage. listRing walks a ring's three queues for the alarm, printf and trace commands.
// Zeroing is the one write, and it goes to the live ring through qzLogCtx.
const CMD_VALUEMAP kRingNames[] = {{0, "ALARM "}, {1, "PRINTF"}, {2, "TRACE "}, {0, nullptr}};
// The numbers must agree with the states the task stores. Names are padded to one length so that
// columns line up, and the null name ends the map.
const CMD_VALUEMAP kStates[] = {{1, "INIT    "}, {2, "READY   "}, {3, "PROBING "},
                                {4, "WAITING "}, {5, "IDLE    "}, {6, "TXING   "},
                                {7, "TXFULL  "}, {8, "DRAINING"}, {0, nullptr}};
// The numbers must agree with the events the task passes to stateChg; 0 is left out because it
// marks an empty slot there.
const CMD_VALUEMAP kEvents[] = {
    {1, "INIT        "}, {2, "TXINPROG    "}, {3, "TXFAIL      "}, {4, "TXOK_NOMORE "},
    {5, "TXOK_MORE   "}, {6, "TXOK_EMPTY  "}, {7, "TXOK_INPROG "}, {8, "TXERR_NOTIF "},
    {9, "TXERR_EMPTY "}, {10, "TXERR_INPROG"}, {11, "UP_EMPTY    "}, {12, "UP_TXINPROG "},
    {13, "UP_TXFAIL   "}, {14, "RETRY       "}, {0, nullptr}};
const CMD_VALUEMAP kSockStates[] = {{0, "CREATED"}, {1, "ATTACHING"}, {2, "ENABLING"},
                                    {3, "UP"},      {4, "DOWN"},      {0, nullptr}};

UINT32 addrOf(const void *p)
{
    return cmdResolveAddr(const_cast<void *>(p));
}

// Returns either a string from the map or buf, filled through the format in other. buf must hold
// 16 bytes and stay alive as long as the result is used.
const char *name(UINT32 v, const CMD_VALUEMAP *map, const char *other, char *buf)
{
    for (const CMD_VALUEMAP *m = map; m->name != nullptr; m++)
        if (m->value == v)
            return m->name;
    rko_snformat_u32(buf, 16, RKO_FMT_STD, other, &v, 1);
    return buf;
}

struct Ctx {
    RKOCTX *rko = nullptr;
    LOGCTX *log = nullptr;
    Ctx()
    {
        rko = static_cast<RKOCTX *>(cmdGetRkoctx());
        if (rko != nullptr && rko->rkosyslog != nullptr)
            log = static_cast<LOGCTX *>(cmdGetMem(rko->rkosyslog, sizeof(LOGCTX)));
        // The failure is reported here once, so handlers need only test ok() and return. The id
        // check catches memory that does not hold a log context.
        if (log == nullptr || log->log != LOGCTX_ID)
            cmdPrintf("Unable to access LOG task context!\n");
    }
    bool ok() const { return log != nullptr && log->log == LOGCTX_ID; }
    // Either pointer may be null when the constructor got only part of the way, so both are
    // tested; the release runs in reverse order of the fetch.
    ~Ctx()
    {
        if (log)
            cmdGetDone(log);
        if (rko)
            cmdGetDone(rko);
    }
};

// <ring_name> from the command's first parameter; -1 with the prompt.
int ringParam(CMDLINE *cl)
{
    // Token 0 is the command itself, so a parameter needs a count of at least 2. Names are
    // compared exactly, in lower case, in full or as one letter.
    if (cl->tok_cnt >= 2) {
        const char *p = cl->curr[1].name;
        if (strcmp(p, "alarm") == 0 || strcmp(p, "a") == 0)
            return 0;
        if (strcmp(p, "printf") == 0 || strcmp(p, "p") == 0)
            return 1;
        if (strcmp(p, "trace") == 0 || strcmp(p, "t") == 0)
            return 2;
    }
    cmdPrintf("Expecting <ring_name>: alarm|printf|trace\n");
    return -1;
}

void slog_info(void *)
{
    Ctx c;
    if (!c.ok())
        return;
    char id[8];
    cmdIdToAscii(c.log->log, id);
    cmdPrintf("LOG Control Information:\n");
    cmdPrintf("  LOG Context: 0x%08X [%s]\n", addrOf(c.rko->rkosyslog), id);
    cmdPrintf("     $log TCB: 0x%08X\n", addrOf(c.log->logTCB));
    for (UINT32 i = 0; i < QZLOG_RINGS; i++) {
        const QZ_LOG_RING &r = c.log->qzLogRing[i];
        // The address is worked out from the board's own context pointer. The address of r would
        // be that of the fetched view, which means nothing to someone examining the board.
        const UINT8 *live = static_cast<const UINT8 *>(c.rko->rkosyslog) +
                            offsetof(LOGCTX, qzLogRing) + i * sizeof(QZ_LOG_RING);
        cmdIdToAscii(r.ringID, id);
        cmdPrintf("  %s RING Context: 0x%08X [%s]\n", qzLogPools[i].poolName, addrOf(live), id);
    }
}

void queueLine(const char *name, const GPLQOWN &q)
{
    cmdPrintf("  %-12s current %u, peak %u, total %u\n", name, q.queue.lcount, q.queue.lpeak,
              q.queue.ltotal);
}

void slog_stats(void *arg)
{
    CMDLINE *cl = static_cast<CMDLINE *>(arg);
    int n = ringParam(cl);
    if (n < 0)
        return;
    // Worked out early but acted on at the end, so the old figures are shown before they are
    // cleared.
    bool zero = cl->tok_cnt >= 3 &&
                (strcmp(cl->curr[2].name, "0") == 0 || strcmp(cl->curr[2].name, "zero") == 0);
    Ctx c;
    if (!c.ok())
        return;
    const QZ_LOG_RING &r = c.log->qzLogRing[n];
    char buf[16];
    cmdPrintf("%s LOG Statistics:\n", qzLogPools[n].poolName);
    cmdPrintf("  state: %s\n", name(r.state, kStates, "[0x%04X]", buf));
    cmdPrintf("  %s\n", r.msgsLost ? "MESSAGES LOST!" : "[no messages lost]");
    queueLine("waiting", r.waiting);
    queueLine("in progress", r.inProg);
    queueLine("draining", r.draining);
    const QZ_LOG_STATS &s = r.stats;
    cmdPrintf("  overRun %u, txSucc %u, txFail %u, rxNotif %u\n", s.overRun, s.txSucc, s.txFail,
              s.rxNotif);
    cmdPrintf("  depleted %u, dropped %u, lastError 0x%08X\n", s.depleted, s.dropped, s.lastError);
    // Counts how often each state was entered. The index is the state number, so INIT, which is 1,
    // is left out of the list.
    cmdPrintf("  entries: READY %u, PROBING %u, WAITING %u, IDLE %u, TXING %u, TXFULL %u, "
              "DRAINING %u\n",
              s.stateChg[2], s.stateChg[3], s.stateChg[4], s.stateChg[5], s.stateChg[6],
              s.stateChg[7], s.stateChg[8]);
    if (!zero)
        return;
    // A snapshot has no running ring to clear, so the request is refused after the display.
    if (cmdIsSnapshot(0)) {
        cmdPrintf("Cannot zero statistics when analyzing snapshot.\n");
        return;
    }
    if (qzLogCtx != nullptr) {
        QZ_LOG_RING &live = qzLogCtx->qzLogRing[n];
        // Clears the counters and the loss mark only. The queues' peaks and totals lie in the
        // queues themselves and the state logs are separate, so these keep their values.
        memset(&live.stats, 0, sizeof live.stats);
        live.msgsLost = 0;
    }
}

void slog_ring(void *arg)
{
    int n = ringParam(static_cast<CMDLINE *>(arg));
    if (n < 0)
        return;
    Ctx c;
    if (!c.ok())
        return;
    const QZ_LOG_RING &r = c.log->qzLogRing[n];
    char id[8], buf[16];
    cmdIdToAscii(r.ringID, id);
    cmdPrintf("%s LOG Ring:\n", qzLogPools[n].poolName);
    cmdPrintf("  ring id [%s], state %s, %s\n", id, name(r.state, kStates, "[0x%04X]", buf),
              r.msgsLost ? "MESSAGES LOST!" : "[no messages lost]");
    cmdPrintf("CONTROL INFORMATION:\n");
    cmdPrintf("  rxtxdPool 0x%08X, timer 0x%08X, targetCount %u\n", addrOf(r.rxtxdPool),
              addrOf(r.timer), r.targetCount);
    // A flag other than 0 means that the task was in the middle of changing that queue, so the
    // count on the next line may not match its links.
    cmdPrintf("  change flags: waiting %u, in progress %u, draining %u\n", r.waitingChg,
              r.inProgChg, r.drainingChg);
    cmdPrintf("  queued: waiting %u, in progress %u, draining %u\n", r.waiting.queue.lcount,
              r.inProg.queue.lcount, r.draining.queue.lcount);
    cmdPrintf("VSOCK INFORMATION:\n");
    // buf can serve a second time because the state text above has already been printed.
    cmdPrintf("  name %s, type %u, state %s, handle 0x%08X\n", r.vsock.name, r.vsock.type,
              name(r.vsock.state, kSockStates, "[0x%03X]", buf), r.vsock.handle);
    cmdPrintf("  address flags %u, channel %u\n", r.vsock.addr.flags,
              r.vsock.addr.demuxAddr[0].demuxValue);
}

void slog_stalog(void *arg)
{
    int n = ringParam(static_cast<CMDLINE *>(arg));
    if (n < 0)
        return;
    Ctx c;
    if (!c.ok())
        return;
    const QZ_LOG_RING &r = c.log->qzLogRing[n];
    cmdPrintf("%s LOG State/Event Log:\n", qzLogPools[n].poolName);
    cmdPrintf("  Current State/Event Log | ERROR State/Event Log\n");
    bool any = false, anyErr = false;
    // One print may need four fallback texts at once, so each has its own buffer; a shared one
    // would show the last text in every column.
    char b1[16], b2[16], b3[16], b4[16];
    // Rows follow the slots, not time. Once a log has wrapped, its newest entry is the one just
    // before the empty slot and its oldest the one just after it.
    for (UINT32 i = 0; i < QZLOG_HISTORY; i++) {
        const QZ_LOG_STATECHG &a = r.stateLog.history[i];
        const QZ_LOG_STATECHG &e = r.stateError.history[i];
        // Event 0 is an unused slot or the end mark. The row is skipped only when both logs are
        // empty there, as the two need not end in the same slot.
        if (a.event == 0 && e.event == 0)
            continue;
        any |= a.event != 0;
        anyErr |= e.event != 0;
        cmdPrintf("  %s %s | %s %s\n", a.event ? name(a.event, kEvents, "[0x%08X]", b1) : "",
                  a.event ? name(a.new_state, kStates, "[0x%04X]", b2) : "",
                  e.event ? name(e.event, kEvents, "[0x%08X]", b3) : "",
                  e.event ? name(e.new_state, kStates, "[0x%04X]", b4) : "");
    }
    if (!any)
        cmdPrintf("No entries in state/event log!\n");
    if (!anyErr)
        cmdPrintf("No entries in ERROR state/event log!\n");
}

// One held message of ring n.
void showMessage(int n, const UINT8 *m, UINT32 len)
{
    // The ninth byte stays 0 and ends a task name that fills its 8 places; without a readable
    // header the name prints empty.
    char task[9] = {};
    QZLOG_HDR h;
    if (qzlogGetHdr(m, len, &h) != 0)
        memcpy(task, h.task_name, 8);
    QZLOG_ALARM_MSG a;
    QZLOG_PRINTF_MSG p;
    QZLOG_TRACE_MSG t;
    // The alarm must reach at least 10 bytes into its message field. A shorter one, or a printf or
    // trace that its decoder rejects, prints nothing.
    if (n == 0 && len >= QZLOG_ALARM_OFF_MESSAGE + 10) {
        // a short alarm reads as if its missing bytes were 0
        UINT8 whole[QZLOG_ALARM_MSG_LEN] = {};
        memcpy(whole, m, len < sizeof whole ? len : sizeof whole);
        qzlogGetAlarm(whole, sizeof whole, &a);
        UINT32 sev = a.severity;
        char buf[16];
        // sname may point to buf before buf is filled; the next statement writes the text for a
        // severity beyond the table.
        const char *sname = sev < QZLOG_SEVERITIES ? qzlogSeverityNames[sev] : buf;
        if (sev >= QZLOG_SEVERITIES)
            rko_snformat(buf, sizeof buf, "SEVER-%u", sev);
        char text[QZLOG_TEXT_LEN] = {};
        // The message starts with a name of QZLOG_ALARM_NAME_LEN bytes, which is skipped. Copying
        // 10 bytes less than the buffer holds leaves zeros at its end.
        memcpy(text, a.message + QZLOG_ALARM_NAME_LEN, QZLOG_TEXT_LEN - 10);
        cmdPrintf("%11s:(%u) %s, %s\n", sname, a.number, task, text);
    } else if (n == 1 && qzlogGetPrintf(m, len, &p) != 0) {
        // The extra byte ends a text that fills its field completely.
        char text[QZLOG_TEXT_LEN + 1] = {};
        memcpy(text, p.text, QZLOG_TEXT_LEN);
        cmdPrintf("%8s: %s\n", task, text);
    } else if (n == 2 && qzlogGetTrace(m, len, &t) != 0) {
        cmdPrintf("%8s - ID=0x%08X, type=0x%08X:\n", task, t.trace_id, t.trace_type);
        UINT32 dlen = qzlogTraceBytes(&t, len);
        const UINT8 *d = m + QZLOG_TRACE_OFF_DATA;
        // With 20 data bytes there are two rows: the second has 4 values, 12 blanks of the same
        // width, and then the text column.
        for (UINT32 off = 0; off < dlen; off += 16) {
            char line[100];
            // Only the low byte of the offset is shown, so the row at 256 reads 0x00 again.
            UINT32 k = rko_snformat(line, sizeof line, "0x%02X: ", (unsigned)(off & 0xFF));
            for (UINT32 j = 0; j < 16; j++)
                k += off + j < dlen ? rko_snformat(line + k, sizeof line - k, "%02X ", d[off + j])
                                    : rko_snformat(line + k, sizeof line - k, "   ");
            k += rko_snformat(line + k, sizeof line - k, "| ");
            for (UINT32 j = 0; j < 16 && k + 1 < sizeof line; j++) {
                // In the text column '@' fills the places past the end of the data, while a real
                // byte outside 0x20 to 0x7E shows as a dot.
                UINT8 ch = off + j < dlen ? d[off + j] : '@';
                line[k++] = off + j < dlen && (ch < 0x20 || ch > 0x7E) ? '.' : (char)ch;
            }
            line[k] = 0;
            cmdPrintf("%s\n", line);
        }
    }
}

// Follows a queue by board addresses, fetching each message and its data and releasing both before
// it goes on. n selects the message layout, and kind gets an s added in the texts.
void listQueue(int n, const GPLQOWN &q, UINT32 changing, const char *what, const char *kind)
{
    // The task sets this flag while it relinks the queue, when following the links could lead
    // astray.
    if (changing) {
        cmdPrintf("Cannot display %s %ss [queue changing]\n", what, kind);
        return;
    }
    if (q.queue.lcount == 0) {
        cmdPrintf("No %ss %s\n", kind, what);
        return;
    }
    RXTXD *r = static_cast<RXTXD *>(q.queue.head);
    // The limit ends the walk if changed or damaged links form a circle.
    for (UINT32 guard = 0; r != nullptr && guard < 2048; guard++) {
        RXTXD *copy = static_cast<RXTXD *>(cmdGetMem(r, sizeof(RXTXD)));
        const UINT8 *data = nullptr;
        // The length comes from the fetched message, so it is checked against the longest trace
        // before that many bytes are asked for.
        if (copy != nullptr && copy->pData != nullptr && copy->length <= QZLOG_TRACE_HDR_LEN + QZLOG_TRACE_MAX)
            data = static_cast<const UINT8 *>(cmdGetMem(copy->pData, copy->length));
        // The walk ends at the first message that cannot be read. If only its data failed, the
        // message itself still has to be released.
        if (copy == nullptr || data == nullptr) {
            cmdPrintf("Unable to access LOG data [RXTXD=0x%08X]!\n", addrOf(r));
            if (copy)
                cmdGetDone(copy);
            return;
        }
        showMessage(n, data, copy->length);
        // The link must be read before the message is released.
        RXTXD *next = static_cast<RXTXD *>(copy->userLinks.flink);
        cmdGetDone(const_cast<UINT8 *>(data));
        cmdGetDone(copy);
        r = next;
    }
}

void listRing(int n, const char *kind)
{
    Ctx c;
    if (!c.ok())
        return;
    // The queue headers and change flags are those fetched when Ctx was built, while the messages
    // are read one by one afterwards.
    const QZ_LOG_RING &r = c.log->qzLogRing[n];
    listQueue(n, r.waiting, r.waitingChg, "waiting", kind);
    listQueue(n, r.inProg, r.inProgChg, "in-progress", kind);
    listQueue(n, r.draining, r.drainingChg, "draining", kind);
}

// The fixed indexes 0, 1 and 2 must match those of ringParam and the layouts in showMessage.
void slog_alarm(void *) { listRing(0, "alarm"); }
void slog_printf(void *) { listRing(1, "printf"); }
void slog_trace(void *) { listRing(2, "trace"); }

// Help lines for the table below; a null pointer ends the list.
const CMD_DETAILS kHelpRing = {
    {"<ring_name> = name of logging ring (Alarm|Printf|Trace)", nullptr}};
const CMD_DETAILS kHelpStats = {{"<ring_name> = name of logging ring (Alarm|Printf|Trace)",
                                 "0           = zero statistics after display", nullptr}};

// The first row names the set, the KW_CMD rows tie a word to its handler, and the KW_END row
// closes the table, so new commands go before it.
CMD_KEYWORD slog_cmd_set[] = {
    {"slog", nullptr, KW_SET, 0, 0, nullptr, "System Log Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, slog_info, "Show the LOG control information.", nullptr},
    {"stats", "<ring_name> [0]", KW_CMD, 1, 0, slog_stats, "Show (and zero) a ring's statistics.",
     &kHelpStats},
    {"alarm", nullptr, KW_CMD, 0, 0, slog_alarm, "Show the alarms held on the board.", nullptr},
    {"printf", nullptr, KW_CMD, 0, 0, slog_printf, "Show the printf lines held on the board.",
     nullptr},
    {"trace", nullptr, KW_CMD, 0, 0, slog_trace, "Show the traces held on the board.", nullptr},
    {"ring", "<ring_name>", KW_CMD, 1, 0, slog_ring, "Show a ring's control information.",
     &kHelpRing},
    {"stalog", "<ring_name>", KW_CMD, 1, 0, slog_stalog, "Show a ring's state/event log.",
     &kHelpRing},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// tsk_log calls this after publishing the context, so the commands find one as soon as they can be
// typed.
extern "C" UINT32 slog_cmds(void)
{
    cmdAddSet(slog_cmd_set);
    return 0;
}
