// The console's view of the MTP1 event log: "mtp1log" (board-wide or one port, with the units
// decoded by layer and type) and "trigger" (what is armed, and arming, stopping and running).
#include <stdio.h>
#include <string.h>

#include "mtp1_cmdint.h"
#include "rko/mtp1info.h"
#include "rko/sysinfo.h"

using namespace mtp1cmd;

namespace {

// Every name is padded to four characters to keep the listing's columns aligned. Value 0 is a real
// entry here, so it is the null name, not the zero value, that marks the end of the table. Status
// values 6 and 7 have no row of their own.
const CMD_VALUEMAP kLssu[] = {
    {0xFFFFFFFFu, "?L%02X"}, {0, "SIO "}, {1, "SIN "}, {2, "SIE "}, {3, "SIOS"},
    {4, "SIPO"}, {5, "SIB "}, {0, nullptr},
};

// MTP3 management messages by heading code (H0 << 4 | H1).
const CMD_VALUEMAP kSnm[] = {
    {0xFFFFFFFFu, "?c%02X"},
    {0x11, "COO "}, {0x12, "COA "}, {0x15, "CBD "}, {0x16, "CBA "},
    {0x21, "ECO "}, {0x22, "ECA "},
    {0x31, "RCT "}, {0x32, "TFC "},
    {0x41, "TFP "}, {0x42, "TCP "}, {0x43, "TFR "}, {0x44, "TCR "}, {0x45, "TFA "}, {0x46, "TCA "},
    {0x51, "RST "}, {0x52, "RSR "},
    {0x61, "LIN "}, {0x62, "LUN "}, {0x63, "LIA "}, {0x64, "LUA "}, {0x65, "LID "},
    {0x66, "LFU "}, {0x67, "LLT "}, {0x68, "LRT "},
    {0x71, "TRA "}, {0x72, "TRW "},
    {0x81, "DLC "}, {0x82, "CSS "}, {0x83, "CNS "}, {0x84, "CNP "},
    {0xA1, "UPU "}, {0xA2, "UPI "},
    {0, nullptr},
};

// Keyed like kSnm, by the heading with its halves swapped: an octet of 0x21 in the unit becomes
// 0x12 and reads SLTA.
const CMD_VALUEMAP kTest[] = {
    {0xFFFFFFFFu, "?T%02X"}, {0x11, "SLTM"}, {0x12, "SLTA"}, {0, nullptr},
};

// Keyed by the plain message type octet in decimal, without the swap that the two heading tables
// need.
const CMD_VALUEMAP kIsup[] = {
    {0xFFFFFFFFu, "?M%02X"},
    {1, "IAM "}, {2, "SAM "}, {3, "INR "}, {4, "INF "}, {5, "COT "}, {6, "ACM "}, {9, "ANM "},
    {12, "RLS "}, {13, "SUS "}, {14, "RES "}, {16, "RLC "}, {17, "CCR "}, {18, "RSC "},
    {19, "BLO "}, {20, "UBL "}, {21, "BLA "}, {22, "UBA "}, {23, "GRS "}, {24, "CGB "},
    {25, "CGU "}, {26, "CGBA"}, {27, "CGUA"}, {36, "LBA "}, {40, "PAM "}, {41, "GRA "},
    {42, "CQM "}, {43, "CQR "}, {46, "UCIC"}, {235, "CVR "}, {236, "CVT "}, {237, "EXM "},
    {0, nullptr},
};

// Turns the command word into a value for mtp1_cmd_trigger. The MTP1_TRIG_ rows are condition bits
// that may be set together in log->trigger; clear, stop and run are actions, handled in their own
// switch cases and never stored there.
const CMD_VALUEMAP kTriggerTypes[] = {
    {0xFFFFFFFFu, "0x%X"},
    {MTP1_TRIG_MCODE, "mcode"}, {MTP1_TRIG_RXSIZE, "rxsize"}, {MTP1_TRIG_RXRECO, "rxreco"},
    {MTP1_TRIG_RXSIOS, "rxsios"}, {MTP1_TRIG_RKOLOG, "rkolog"}, {MTP1_TRIG_TXFLIBIB, "txflibib"},
    {MTP1_TRIG_RXFLIBIB, "rxflibib"}, {0x20000000u, "clear"}, {0x40000000u, "stop"},
    {0x80000000u, "run"}, {0, nullptr},
};

// Layer and type of a logged unit: "M2-FISU", "M3-COO ", "IS-IAM ", "!S02-    " and so on.
void classify(const MTP1_LOGENTRY *e, bool extsn, UINT32 label, char layer[8], char type[8])
{
    // Blanks go in first because several paths below return or finish without setting both fields.
    // An entry with no unit, such as a pure event, prints as blank columns.
    snprintf(layer, 8, "  ");
    snprintf(type, 8, "    ");
    // Length of a unit with nothing after its header: two sequence octets and a length octet in
    // the basic format, each doubled in the extended one.
    UINT32 fisu = extsn ? 6 : 3;
    if (e->len == 0 || e->rxtxd == nullptr)
        return;
    // Too short to hold even the header. A basic unit of 2 octets shows as "!S02" with a blank
    // type.
    if (e->len < fisu) {
        snprintf(layer, 8, "!S%02X", e->len);
        return;
    }
    if (e->len == fisu) {
        snprintf(layer, 8, "M2");
        snprintf(type, 8, "FISU");
        return;
    }
    const UINT8 *d = e->data;
    // One or two octets beyond the header make a link status unit, so lengths 4 and 5 in the basic
    // format, 7 and 8 in the extended one. The status is in the low three bits of the first octet.
    if (e->len <= fisu + 2) {
        snprintf(layer, 8, "M2");
        snprintf(type, 8, "%s", cmdValueName(d[0] & 7u, kLssu));
        return;
    }
    // The low half of the service octet selects the user part; the high half is ignored, so 0x85
    // and 0x05 are both ISUP.
    UINT32 si = d[0] & 0x0Fu;
    // octets of the unit after the SIO: the routing label, then the heading or the CIC
    UINT32 after = 1 + label;
    // Only the first octets of a unit are kept in the entry. With a long label the heading can lie
    // beyond them, and 0 is used then instead of reading past the array.
    UINT8 h = after < sizeof e->data ? d[after] : 0;
    // The heading octet has H0 in its low half and H1 in its high half, the reverse of the tables.
    // Octet 0x14 gives 0x40 | 0x1 = 0x41, which is TFP.
    UINT32 code = ((h & 0x0Fu) << 4) | (h >> 4);
    if (si == 0) {
        snprintf(layer, 8, "M3");
        snprintf(type, 8, "%s", cmdValueName(code, kSnm));
    } else if (si == 1 || si == 2) {
        snprintf(layer, 8, "TS");
        snprintf(type, 8, "%s", cmdValueName(code, kTest));
    } else if (si == 5) {
        snprintf(layer, 8, "IS");
        // The circuit code takes two octets after the label, so with a 4-octet label the message
        // type is at d[7]. The same bound applies as for the heading.
        UINT8 mt = after + 2 < sizeof e->data ? d[after + 2] : 0;
        snprintf(type, 8, "%s", cmdValueName(mt, kIsup));
    } else {
        snprintf(layer, 8, "??%02X", d[0]);
    }
}

void print_entry(const MTP1_LOGENTRY *e, const MTP1_LOG *log, SS7CPORT_TBL *tbl, bool param)
{
    bool extsn = false;
    // Basic format and a 4-octet label stand when the port's configuration can't be used: in a
    // snapshot, without a port table, for a channel outside 1 to SS7_PORTS, or for a port not in
    // use. The settings are those at the time of printing, so entries logged before a port was
    // reconfigured are decoded by its new format.
    UINT32 label = 4;
    if (!cmdIsSnapshot(0) && tbl != nullptr && e->channel >= 1 && e->channel <= SS7_PORTS) {
        const SS7CPORT *cp = &tbl->port[e->channel];
        if (cp->flags & SS7_CPORT_INUSE) {
            extsn = (cp->mtp1Cfg.flags & MTP1_EXTSN) != 0;
            if (cp->mtp1Cfg.mtp3LabelSize != 0)
                label = cp->mtp1Cfg.mtp3LabelSize;
        }
    }
    char layer[8], type[8];
    classify(e, extsn, label, layer, type);
    UINT32 bib, bsn, fib, fsn;
    // The indicator bit is the top bit of the sequence field. Basic: 0x85 prints as 1/5. Extended:
    // the number is the low 12 bits, so 0x8123 prints as 1/291.
    if (extsn) {
        bib = (e->bsn >> 15) & 1u, bsn = e->bsn & 0xFFFu;
        fib = (e->fsn >> 15) & 1u, fsn = e->fsn & 0xFFFu;
    } else {
        bib = (e->bsn >> 7) & 1u, bsn = e->bsn & 0x7Fu;
        fib = (e->fsn >> 7) & 1u, fsn = e->fsn & 0x7Fu;
    }
    // Stays blank if the entry has no descriptor or its memory can't be fetched. Otherwise the
    // name is cut or padded to exactly six characters, which keeps the columns that follow in
    // place.
    char bdxName[9] = "      ";
    if (e->bdx != nullptr) {
        // both extension kinds carry their name right after the id word
        const SS7_RXBDX *x = fetch<SS7_RXBDX>(e->bdx);
        if (x != nullptr) {
            snprintf(bdxName, sizeof bdxName, "%-6.6s", x->name);
            done(x);
        }
    }
    char tail[40];
    if (param)
        snprintf(tail, sizeof tail, "|%08X %08X %08X", e->param[1], e->param[2], e->param[3]);
    else
        snprintf(tail, sizeof tail, "$%08X", e->param[0]);
    // Times are printed relative to trigger_zmsecs, not as absolute clock values. '>' marks the
    // newest entry and '!' the one that set off a trigger.
    cmdPrintf("%c%c %8u|%2u %s|%s-%s %3u %1u/%4u %1u/%4u|%02X%02X|%s $%08X %s",
              (e->flags & MTP1_LOGF_NEWEST) ? '>' : ' ', (e->flags & MTP1_LOGF_TRIGGER) ? '!' : ' ',
              e->timestamp - log->trigger_zmsecs, e->channel, event_name(e->event), layer, type,
              e->len, bib, bsn, fib, fsn, e->data[0], e->data[1], bdxName, board(e->rxtxd), tail);
}

void print_ring(const MTP1_LOGENTRY *ring, UINT32 count, UINT32 next, const MTP1_LOG *log,
                SS7CPORT_TBL *tbl, bool param)
{
    // Finds the oldest entry. If the slot about to be written is already used, the ring has
    // wrapped and that slot is the oldest; otherwise the entries begin at slot 0. With 8 slots,
    // next at 3 and slot 3 in use, the order is 3 to 7, then 0 to 2. Event 0 means a slot never
    // filled.
    UINT32 start = ring[next % count].event != 0 ? next % count : 0;
    for (UINT32 i = 0; i < count; i++) {
        const MTP1_LOGENTRY *e = &ring[(start + i) % count];
        if (e->event == 0)
            continue;
        print_entry(e, log, tbl, param);
    }
}

}  // namespace

extern "C" void mtp1_cmd_mtp1log(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    void *where = nullptr;
    // Besides the usable block this gives its address on the board, needed below to locate the
    // rings. From here on, each way out must release the block with done.
    MTP1INFO *in = info(&where);
    if (in == nullptr)
        return;
    bool param = false;
    UINT32 port = 0;
    if (cl->tok_cnt >= 2) {
        CMD_TOKEN *t = &cl->curr[1];
        if (t->type == CMD_TOK_WORD && strcmp(t->name, "param") == 0) {
            param = true;
        } else if (t->type == CMD_TOK_NUMBER && t->value >= 1 && t->value <= SS7_PORTS) {
            port = t->value;
        } else if (t->type == CMD_TOK_NUMBER) {
            cmdPrintf("SS7 Channel Number must be in range 1 to %u", SS7_PORTS);
            done(in);
            return;
        } else {
            cmdPrintf("Expecting SS7 Channel Number or word \"param\"");
            done(in);
            return;
        }
    }
    SS7CPORT_TBL *tbl = cports(in);
    // Two views of the same log: logHead reads the header fields from the block in hand, while
    // logBoard only forms board addresses to pass to fetch.
    MTP1_LOG *logHead = &in->log;
    MTP1_LOG *logBoard = static_cast<MTP1_LOG *>(static_cast<void *>(
        static_cast<char *>(where) + offsetof(MTP1INFO, log)));
    cmdPrintf("LT Timestmp|Ch Event   |LyrType Len BSN    FSN   |Data|BDX  RXTXD     Param    %s",
              param ? "Param2    Param3    Param4   " : "");
    if (port == 0) {
        MTP1_LOGENTRY *ring = fetch<MTP1_LOGENTRY>(logBoard->entry,
                                                   sizeof(MTP1_LOGENTRY) * MTP1_LOG_ENTRIES);
        if (ring != nullptr) {
            print_ring(ring, MTP1_LOG_ENTRIES, logHead->next, logHead, tbl, param);
            done(ring);
        }
    } else {
        // The channel's ring has its own write position, but times still count from the zero point
        // in the common log header. The port number indexes the array directly, without
        // subtracting 1.
        MTP1_CHANLOG *ch = fetch<MTP1_CHANLOG>(&logBoard->chan[port]);
        if (ch != nullptr) {
            print_ring(ch->entry, MTP1_CHANLOG_ENTRIES, ch->next, logHead, tbl, param);
            done(ch);
        }
    }
    done(tbl);
    done(in);
}

namespace {

void show_triggers(const MTP1_LOG *log)
{
    UINT32 t = log->trigger;
    if (t & MTP1_TRIG_MCODE)
        cmdPrintf("TRIGGER [ MCODE]: Microcode event interval of %d msecs or more",
                  (int)log->mcode_interval);
    if (t & MTP1_TRIG_RKOLOG)
        cmdPrintf("TRIGGER [RKOLOG]: $mtp1 generates RKO log entry");
    if (t & MTP1_TRIG_RXSIZE)
        cmdPrintf("TRIGGER [RXSIZE]: Receive message from microcode with %d byte length",
                  (int)log->rxsize);
    if (t & MTP1_TRIG_RXSIOS)
        cmdPrintf("TRIGGER [RXSIOS]: Receive SIOS");
    if (t & MTP1_TRIG_TXFLIBIB)
        cmdPrintf("TRIGGER [TXFLIBIB]: Transmit Flipped BIB");
    if (t & MTP1_TRIG_RXFLIBIB)
        cmdPrintf("TRIGGER [RXFLIBIB]: Receive Flipped BIB");
    if (t & MTP1_TRIG_RXRECO) {
        cmdPrintf("TRIGGER [RXRECO]: Receive success after receive error");
        cmdPrintf("                  state %u (%s)", log->rxreco,
                  log->rxreco == MTP1_RXRECO_CLEAN    ? "no receive error seen"
                  : log->rxreco == MTP1_RXRECO_ERRORS ? "errors occurring"
                  : log->rxreco == MTP1_RXRECO_SUCCESS ? "success after errors"
                                                       : "unknown");
    }
    if (t != 0)
        cmdPrintf("Will capture %d events after trigger occurs", (int)log->post_count);
    else
        cmdPrintf("No TRIGGERs");
    // Fired conditions are kept apart from armed ones, so a trigger that has occurred is still
    // reported after "clear" has disarmed it.
    static const struct {
        UINT32 bit;
        const char *name;
    } kFired[] = {{MTP1_TRIG_MCODE, " MCODE"}, {MTP1_TRIG_RKOLOG, "RKOLOG"},
                  {MTP1_TRIG_RXSIZE, "RXSIZE"}, {MTP1_TRIG_RXSIOS, "RXSIOS"},
                  {MTP1_TRIG_TXFLIBIB, "TXFLIBIB"}, {MTP1_TRIG_RXFLIBIB, "RXFLIBIB"},
                  {MTP1_TRIG_RXRECO, "RXRECO"}};
    for (const auto &f : kFired)
        if (log->occurred & f.bit)
            cmdPrintf("TRIGGER [%s]: !!! OCCURRED !!!", f.name);
    char name[24];
    if (log->stopped == 0)
        cmdPrintf("Log active");
    else if (log->stopinfo[0] != '\0')
        cmdPrintf("Log stopped [%s] [%s]", stop_name(log->stopped, name, sizeof name), log->stopinfo);
    else
        cmdPrintf("Log stopped [%s] [NO FURTHER INFO]", stop_name(log->stopped, name, sizeof name));
    // Shown only between the trigger and the stop, while the entries after the trigger are still
    // being collected.
    if (log->stopped == 0 && log->occurred != 0 && log->post_remaining != 0)
        cmdPrintf("%d events to be captured before logging is stopped", (int)log->post_remaining);
}

// The value word: a number, or "-" for none. 1 number, 0 none, -1 neither.
int value_of(CMD_TOKEN *t, UINT32 *v)
{
    if (t->type == CMD_TOK_NUMBER) {
        *v = t->value;
        return 1;
    }
    // For "-" the caller's variable is left alone, so its default stands.
    return strcmp(t->name, "-") == 0 ? 0 : -1;
}

}  // namespace

// The null pointer ends the list. The default of 32 given in the text must agree with the initial
// post count in mtp1_cmd_trigger.
const CMD_DETAILS mtp1_trigger_help = {{
    "where",
    "  <type> = mcode  - trigger on greater than <value> msecs btw microcode events",
    "         = rxsize - trigger on receive of message with <value> byte length",
    "         = rxreco - trigger on successful receive after error receives",
    "         = rxsios - trigger on receive of SIOS",
    "",
    "         = clear  - clear all triggers",
    "         = stop   - manually trigger logging to stop immediately",
    "         = run    - start logging (resetting all stop/trigger information)",
    "",
    "         = rxflibib - trigger on receive of flipped BIB",
    "         = txflibib - trigger on transmit of flipped BIB",
    "",
    "  <value> = value associated with trigger type",
    "  <post count> = number of events to capture after trigger [DEFAULT: 32]",
    "",
    "  NOTE: trigger with no parameters displays current trigger information",
    nullptr,
}};

extern "C" void mtp1_cmd_trigger(void *cmd)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    MTP1INFO *in = info();
    if (in == nullptr)
        return;
    if (cl->tok_cnt < 2) {
        show_triggers(&in->log);
        done(in);
        return;
    }
    // Display needs only the fetched block, but changes must reach the log in use, so the block is
    // released here and the live one is taken once a snapshot has been ruled out.
    done(in);
    if (cmdIsSnapshot(0)) {
        cmdPrintf("Cannot modify triggers when analyzing snapshot.");
        return;
    }
    MTP1INFO *live = mtp1InfoGet();
    MTP1_LOG *log = &live->log;
    UINT32 type;
    if (cmdMatchName("trigger type", cl->curr[1].name, kTriggerTypes, &type) != 0)
        return;
    UINT32 value = 0, post = 32;
    int hasValue = 0;
    UINT32 next = 2;
    // Only these two conditions compare against a number. For the two flipped BIB types the value
    // word is taken as the post count.
    bool needsValue = type == MTP1_TRIG_MCODE || type == MTP1_TRIG_RXSIZE;
    bool bibType = type == MTP1_TRIG_TXFLIBIB || type == MTP1_TRIG_RXFLIBIB;
    if (cl->tok_cnt > next) {
        hasValue = value_of(&cl->curr[next], &value);
        // Types without a value accept only "-" in this position, as a placeholder before the post
        // count: "trigger rxsios - 10" is accepted, "trigger rxsios 10" is refused.
        if (hasValue < 0 || (!needsValue && !bibType && hasValue > 0)) {
            cmdPrintf(hasValue < 0 && needsValue
                          ? (type == MTP1_TRIG_MCODE ? "Expecting: trigger mcode <interval in msecs>"
                                                     : "Expecting: trigger rxsize <rx message size>")
                          : "ERROR: No value expected for trigger type.");
            return;
        }
        next++;
    }
    // Catches both a missing value and "-", neither of which gives a limit to compare with.
    if (needsValue && hasValue <= 0) {
        cmdPrintf(type == MTP1_TRIG_MCODE ? "Expecting: trigger mcode <interval in msecs>"
                                          : "Expecting: trigger rxsize <rx message size>");
        return;
    }
    if (cl->tok_cnt > next) {
        if (cl->curr[next].type != CMD_TOK_NUMBER) {
            cmdPrintf("Expecting: numeric <post count>");
            return;
        }
        post = cl->curr[next].value;
    }
    // "trigger rxflibib 50" captures 50 events after the trigger; with no number it is 32.
    if (bibType)
        post = hasValue > 0 ? value : 32;
    switch (type) {
    case 0x20000000u:
        log->trigger = 0;
        break;
    // Returns at once, without the trigger display that follows the other commands. The result of
    // mtp1LogStop tells whether this command stopped the log or it was stopped before.
    case 0x40000000u:
        cmdPrintf(mtp1LogStop(MTP1_STOP_OPERATOR, nullptr) ? "Log stopped due to operator command."
                                                            : "Log already stopped.");
        return;
    case 0x80000000u:
        mtp1LogRun();
        break;
    // The condition's parameter and the post count are stored before its bit is set, so the
    // trigger isn't armed with old settings. The bit is added to those already armed, but the post
    // count is shared: the last trigger armed decides it for all of them.
    default:
        if (type == MTP1_TRIG_MCODE)
            log->mcode_interval = value;
        if (type == MTP1_TRIG_RXSIZE)
            log->rxsize = value;
        // Recovery tracking starts again from "no receive error seen", so errors noted before
        // arming don't count.
        if (type == MTP1_TRIG_RXRECO)
            log->rxreco = MTP1_RXRECO_CLEAN;
        log->post_count = post;
        log->trigger |= type;
        break;
    }
    show_triggers(log);
}
