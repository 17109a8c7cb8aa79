// The command processor: a received line becomes tokens, picks its set, finds its command and
// runs it in the task that owns the set; the collected output and a prompt go back when the
// command is done. One command is in progress at a time; lines that arrive meanwhile wait.
#include <string.h>

#include "cmdint.h"
#include "plat/ram.h"
#include "rko/fmt.h"
#include "rko/klog.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/task.h"

namespace {

constexpr UINT32 kConRows = 64;
// Bounds each walk over a set's rows, should the end row be absent.
constexpr UINT32 kMaxRows = 1024;

/* The general set "con": header, the rows gathered from the sets, end row. */
CMD_KEYWORD g_con_set[kConRows + 2];
// Runs parallel to the gathered rows: entry 0 is the owner of g_con_set[1], since row 0 is the
// header.
TCB *g_con_owner[kConRows];

bool is_digit_of(char c, UINT32 base)
{
    if (base == 2)
        return c == '0' || c == '1';
    if (c >= '0' && c <= '9')
        return true;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

UINT32 digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return (UINT32)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (UINT32)(c - 'a' + 10);
    return (UINT32)(c - 'A' + 10);
}

/* "$1F", "0x1f" hexadecimal, "%101" binary, otherwise decimal; false when a character is not a
 * digit of the base. No digits at all reads as 0. Values beyond 32 bits saturate. */
bool parse_number(const char *s, size_t n, UINT32 *out)
{
    UINT32 base = 10;
    size_t i = 0;
    if (n >= 1 && s[0] == '$') {
        base = 16;
        i = 1;
    } else if (n >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (n >= 1 && s[0] == '%') {
        base = 2;
        i = 1;
    }
    UINT32 v = 0;
    for (; i < n; i++) {
        if (!is_digit_of(s[i], base))
            return false;
        UINT32 d = digit_value(s[i]);
        v = v > (0xFFFFFFFFu - d) / base ? 0xFFFFFFFFu : v * base + d;
    }
    *out = v;
    return true;
}

// Splits one word at its first '=' and types it by what follows. "count=0x10" becomes name "count"
// with value 16, and "count=" gets 0. "mode=fast" becomes the plain word "mode" and its right side
// is not kept. s may be up to CMD_TOKEN_CHARS long.
void classify(CMD_TOKEN *t, const char *s, size_t n)
{
    const char *eq = (const char *)memchr(s, '=', n);
    size_t nl = eq ? (size_t)(eq - s) : n;
    memcpy(t->name, s, nl);
    t->name[nl] = '\0';
    const char *vp = eq ? eq + 1 : s;
    size_t vn = eq ? n - nl - 1 : n;
    UINT32 v = 0;
    if (parse_number(vp, vn, &v)) {
        t->type = eq ? CMD_TOK_NAMEVAL : CMD_TOK_NUMBER;
        t->value = v;
    } else {
        t->type = CMD_TOK_WORD;
        t->value = 0;
    }
    t->keyword = nullptr;
}

/* Steps 2 to 5 of a line; `first` receives the first token's whole text. */
UINT32 tokenize(char *in, CMDLINE *cl, char *first)
{
    memset(cl, 0, sizeof *cl);
    cl->curr = &cl->token[0];
    if (first)
        first[0] = '\0';
    if (!in)
        return 0;
    // The first control character ends the line, which strips a line end but also writes into the
    // caller's buffer. The unsigned cast keeps bytes from 0x80 up from counting as control
    // characters.
    for (char *p = in; *p; p++) {
        if ((unsigned char)*p < 0x20) {
            *p = '\0';
            break;
        }
    }
    const char *p = in;
    while (*p == ' ')
        p++;
    // Empty lines and those starting with '#' or '!' produce no tokens, so they run nothing.
    if (!*p || *p == '#' || *p == '!')
        return 0;
    UINT32 cnt = 0;
    while (*p && cnt < CMD_MAX_TOKENS) {
        const char *start = p;
        while (*p && *p != ' ')
            p++;
        size_t n = (size_t)(p - start);
        if (n > CMD_TOKEN_CHARS)
            n = CMD_TOKEN_CHARS;  // an overlong word is cut, its rest ignored
        // first keeps the word unsplit for the "[set]" check in cmd_run_line, as classify would
        // drop a part after '='. It needs CMD_TOKEN_CHARS + 1 bytes.
        if (cnt == 0 && first) {
            memcpy(first, start, n);
            first[n] = '\0';
        }
        classify(&cl->token[cnt++], start, n);
        while (*p == ' ')
            p++;
    }
    cl->tok_cnt = cnt;
    return cnt;
}

// Searches the rows first and the header last, so a row with the set's own name wins. The
// comparison is exact and lname arrives in lower case, so a row named with capitals is not found.
CMD_KEYWORD *find_row(CMD_KEYWORD *set, const char *lname)
{
    if (!set)
        return nullptr;
    for (UINT32 i = 1; i < kMaxRows && set[i].type != KW_END; i++) {
        if (set[i].name && strcmp(set[i].name, lname) == 0)
            return &set[i];
    }
    return set[0].name && strcmp(set[0].name, lname) == 0 ? &set[0] : nullptr;
}

/* Matches every word token against a set; answers whether the first token found a row. */
bool match_tokens(CMDLINE *cl, CMD_SET_INFO *set, bool replace_only)
{
    bool first = false;
    // Indexes from curr, so a leading "[set]" token that was stepped over stays out. With
    // replace_only a miss keeps the row matched earlier, which lets "con" add to a set's matches
    // without erasing them.
    for (UINT32 i = 0; set && i < cl->tok_cnt; i++) {
        CMD_TOKEN *t = &cl->curr[i];
        if (t->type != CMD_TOK_WORD)
            continue;
        char lname[sizeof t->name];
        cmdToLower(t->name, lname);
        CMD_KEYWORD *row = find_row(set->cmd_set_def, lname);
        if (row || !replace_only)
            t->keyword = row;
        if (i == 0)
            first = row != nullptr;
    }
    return first;
}

bool is_command(const CMD_KEYWORD *row)
{
    return row && row->cmdfunc && (row->type == KW_CMD || row->type == KW_CON);
}

const char *set_name_of(const CMD_SET_INFO *set)
{
    return set && set->cmd_set_def && set->cmd_set_def[0].name ? set->cmd_set_def[0].name : "";
}

void print_blank(void)
{
    cmdPrintf("%s", "");
}

void command_help(const CMD_KEYWORD *row, const CMD_SET_INFO *set)
{
    print_blank();
    if (row->desc)
        cmdPrintf("%s", row->desc);
    else
        cmdPrintf("[%s]:%s", set_name_of(set), row->name);
    if (row->params) {
        print_blank();
        cmdPrintf("SYNTAX: %s %s", row->name, row->params);
    }
    if (row->details && row->details->help_line[0]) {
        print_blank();
        for (UINT32 h = 0; h <= CMD_MAX_DETAILS && row->details->help_line[h]; h++)
            cmdPrintf("%s", row->details->help_line[h]);
    }
}

void set_help(const CMD_SET_INFO *set)
{
    if (!set || !set->cmd_set_def)
        return;
    const CMD_KEYWORD *rows = set->cmd_set_def;
    print_blank();
    cmdPrintf("[%s] (%s)", rows[0].name, rows[0].desc);
    print_blank();
    for (UINT32 i = 1; i < kMaxRows && rows[i].type != KW_END; i++) {
        // Value rows and others are left out of the list. Names over 12 characters show as "!" and
        // their last 11.
        if (rows[i].type == KW_CMD || rows[i].type == KW_CON)
            cmdPrintf("%12s - %s", rows[i].name, rows[i].desc);
    }
}

void list_sets(const char *header)
{
    cmdPrintf("%s", header);
    CMD_SET_DEFS *defs = cmd_registry();
    for (UINT32 i = 0; defs && i < defs->cmd_sets && i < CMD_MAX_SETS; i++) {
        const CMD_KEYWORD *s = defs->cmd_set[i].cmd_set_def;
        cmdPrintf("[%12s] - %s", s[0].name, s[0].desc);
    }
}

bool can_run(UINT32 state)
{
    // Only these four states rule a task out; in any other it counts as able to take the message
    // eventually.
    return state != TASK_HOLDING && state != TASK_STALLED && state != TASK_DESTROY &&
           state != TASK_COUPLED;
}

void complete(CMD_CTL *ctl)
{
    // Ends a command in one of two ways: by triggering the console's event when there is one, or
    // by sending the output at once through cmd_done_event.
    if (ctl->cmd_io.cmd_event)
        rko_trigger_event(ctl->cmd_io.cmd_event);
    else
        cmd_done_event(ctl);
}

/* Runs the matched command in the task that owns it (or at once, or in kernel context). */
void run_command(CMD_CTL *ctl, const CMD_KEYWORD *row, CMD_SET_INFO *mset)
{
    CMD_IO *io = &ctl->cmd_io;
    TCB *exec = nullptr;
    // Rows gathered into "con" come from many sets, so each has its own recorded owner. For other
    // rows the owner of the matched set counts, and it may be null.
    if (!cmd_con_owner(row, &exec))
        exec = mset ? mset->cmd_set_owner : nullptr;
    print_blank();
    io->cmd_func = row->cmdfunc;
    // In a snapshot, or when the owner is the console's own task, the function runs right here.
    // The state stays CMD_DONE, so cmd_run_line completes the command on return.
    if ((ctl->cmd_flags & CMD_FLAG_SNAPSHOT) || (exec && exec == io->cmd_tcb)) {
        io->cmd_func(&io->cmd_in);
        return;
    }
    if (!exec) {
        critical_function(io->cmd_func, &io->cmd_in);
        return;
    }
    // A task that will never take the message would leave the console waiting for good.
    UINT32 state = RKO_TCB_OF(exec)->tcbstate;
    if (!can_run(state)) {
        cmdPrintf("ERROR: task (%s) cannot run commands (state %u)", exec->taskname, state);
        return;
    }
    // Sequence number, task and state are all set before the message goes out, because the owner
    // may run as soon as it is sent and console_msghandler compares all three. The number travels
    // as the payload.
    io->cmd_seq++;
    io->cmd_exec = exec;
    io->cmd_state = CMD_RUNNING;
    UINT32 st = rko_send_msg(exec, SQE_PRIO_LOW, SVCQ_CONSOLE, (void *)(uintptr_t)io->cmd_seq);
    if (st != 0) {
        // With the state taken back from CMD_RUNNING, cmd_run_line completes the line and the
        // error reaches the operator.
        io->cmd_state = CMD_DONE;
        cmdPrintf("ERROR: unable to run command in task (%s) [0x%08X]", exec->taskname, st);
        return;
    }
    cmd_guard_start(ctl);
}

// Decides what a line with at least one token means. The given set is matched first, and "con"
// only when the first word is neither a command there nor a '?', so a set's own command wins over
// a console command of the same name. A matched command then shows its help, reports missing
// parameters or runs.
void dispatch(CMD_CTL *ctl, CMD_SET_INFO *set, const char *line)
{
    CMDLINE *cl = &ctl->cmd_io.cmd_in;
    CMD_TOKEN *t0 = cl->curr;
    CMD_SET_INFO *mset = set;
    bool question = t0->name[0] == '?';
    match_tokens(cl, set, false);
    if (!question && !is_command(t0->keyword)) {
        CMD_SET_INFO *con = cmd_find_set("con");
        if (con && con != set && match_tokens(cl, con, true))
            mset = con;
    }
    const CMD_KEYWORD *row = t0->keyword;
    if (is_command(row)) {
        if (cl->tok_cnt >= 2 && strcmp(cl->curr[1].name, "?") == 0 &&
            cl->curr[1].type == CMD_TOK_WORD) {
            command_help(row, mset);
        } else if (cl->tok_cnt - 1 < row->req_params) {
            if (row->params)
                cmdPrintf("ERROR: Expecting: %s %s", row->name, row->params);
            else
                cmdPrintf("ERROR: Expecting: %s", row->name);
        } else {
            run_command(ctl, row, mset);
        }
    } else if (question) {
        // "? name" describes that one command; a '?' alone, or with an unknown name, lists the
        // set.
        if (cl->tok_cnt >= 2 && is_command(cl->curr[1].keyword))
            command_help(cl->curr[1].keyword, set);
        else
            set_help(set);
    } else {
        cmdPrintf("[%s] Invalid command. Type \"?\" for command list.", line);
    }
}

void send_line(CMD_CTL *ctl, const char *line)
{
    if (ctl->out_ops && ctl->out_ops->sendline)
        ctl->out_ops->sendline(ctl, line);
}

__attribute__((format(printf, 3, 4))) void con_format(char *buf, size_t size, const char *fmt,
                                                      ...)
{
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat_mode(buf, size, RKO_FMT_CONSOLE, fmt, ap);
    va_end(ap);
}

void format_prompt(CMD_CTL *ctl, char *buf, size_t size)
{
    const char *set = ctl->curr_set ? set_name_of(ctl->curr_set) : "con";
    if (ctl->cmd_flags & CMD_FLAG_REMOTE) {
        UINT32 a = ctl->prompt_addr;
        // The final '^' marks the line as a prompt: cmd_append_crlf turns it into '>' and adds no
        // line end.
        con_format(buf, size, "(%3u.%3u.%3u.%3u) [%s] %c", a >> 24, (a >> 16) & 0xFF,
                   (a >> 8) & 0xFF, a & 0xFF, set, '^');
        return;
    }
    // The prompt adds no output line: a failed fetch shows as board 0, not as a message.
    UINT32 lines = ctl->cmd_io.cmd_out_lines;
    UINT32 cpnum = 0;
    volatile SYSINFO *si = cmdGetSysinfo();
    if (si) {
        cpnum = si->general.cpnum;
        cmdGetDone((void *)si);
    }
    ctl->cmd_io.cmd_out_lines = lines;
    con_format(buf, size, "(%u) [%s] %c", cpnum, set, '^');
}

/* Holds a line that arrived while a command is in progress; a full queue refuses it at once
 * on the transport it came from. The running command keeps its own transport. */
void hold_line(CMD_CTL *ctl, const char *in)
{
    CMD_IO *io = &ctl->cmd_io;
    if (ctl->pend_count >= CMD_PEND_LINES) {
        send_line(ctl, "ERROR: console busy, line ignored");
    } else {
        // The pending lines form a ring: the slot after the newest is head plus count, wrapped.
        CMD_PENDLINE *p = &ctl->pend[(ctl->pend_head + ctl->pend_count) % CMD_PEND_LINES];
        size_t n = strnlen(in, CMD_PEND_CHARS);
        memcpy(p->line, in, n);
        p->line[n] = '\0';
        p->out = ctl->curr_out;
        p->remote = ctl->cmd_flags & CMD_FLAG_REMOTE;
        p->prompt_addr = ctl->prompt_addr;
        ctl->pend_count++;
    }
    // The line just held may have switched the console to its own transport and prompt. The values
    // saved by cmd_run_line are put back, so the running command's output still goes to where it
    // was typed.
    ctl->curr_out = io->run_out;
    ctl->cmd_flags = (ctl->cmd_flags & ~CMD_FLAG_REMOTE) | io->run_remote;
    ctl->prompt_addr = io->run_addr;
}

}  // namespace

extern "C" UINT32 cmd_tokenize(char *in, CMDLINE *cmdline)
{
    return cmdline ? tokenize(in, cmdline, nullptr) : 0;
}

void cmd_run_line(CMD_CTL *ctl, char *line)
{
    CMD_IO *io = &ctl->cmd_io;
    // CMD_DONE is not CMD_IDLE, so a line arriving from here on is held by cmd_proc. Only
    // run_command raises it to CMD_RUNNING, when another task takes over.
    io->cmd_state = CMD_DONE;
    io->cmd_out_lines = 0;
    io->run_out = ctl->curr_out;
    io->run_remote = ctl->cmd_flags & CMD_FLAG_REMOTE;
    io->run_addr = ctl->prompt_addr;

    CMDLINE *cl = &io->cmd_in;
    char first[CMD_TOKEN_CHARS + 1];
    tokenize(line, cl, first);
    CMD_SET_INFO *set = ctl->curr_set;
    // A first word such as "[name]" selects a set; the closing bracket may be absent, but a lone
    // "[" is treated as an ordinary word. An unknown name lists the sets, and the zeroed count
    // keeps the rest of the line from running.
    if (cl->tok_cnt > 0 && first[0] == '[' && first[1] != '\0') {
        char *name = first + 1;
        size_t nl = strlen(name);
        if (nl > 0 && name[nl - 1] == ']')
            name[nl - 1] = '\0';
        CMD_SET_INFO *sel = cmd_find_set(name);
        if (!sel) {
            list_sets(strcmp(name, "?") == 0 ? "Currently defined command sets:"
                                             : "Invalid command set. Choose from the following:");
            cl->tok_cnt = 0;
        } else {
            set = sel;
            // Steps past the selection so that the command becomes token 0. Followed by a command,
            // the selection holds for this line only; on its own it changes the current set.
            cl->curr++;
            cl->tok_cnt--;
            if (cl->tok_cnt == 0)
                ctl->curr_set = sel;
        }
    }
    if (cl->tok_cnt > 0)
        dispatch(ctl, set, line);
    // A command handed to another task is completed later, by console_msghandler or
    // cmd_guard_check; everything else ends here.
    if (io->cmd_state != CMD_RUNNING)
        complete(ctl);
}

extern "C" void cmd_proc(char *in)
{
    if (!in || !*in)
        return;
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    if (ctl->cmd_io.cmd_state != CMD_IDLE) {
        hold_line(ctl, in);
        return;
    }
    cmd_run_line(ctl, in);
}

extern "C" void cmd_done_event(void *userkey)
{
    CMD_CTL *ctl = (CMD_CTL *)userkey;
    if (!ctl || ctl->id != CMD_CTL_ID)
        ctl = cmd_console();
    if (!ctl)
        return;
    CMD_IO *io = &ctl->cmd_io;
    if (io->cmd_state == CMD_RUNNING)
        return;  // the owner task's completion sends it all
    char prompt[CMD_WORK_CHARS];
    // Built before the line count is read, since fetching the board number may add lines that
    // format_prompt then takes back.
    format_prompt(ctl, prompt, sizeof prompt);
    UINT32 lines = io->cmd_out_lines < CMD_MAX_OUT_LINES ? io->cmd_out_lines : CMD_MAX_OUT_LINES;
    for (UINT32 i = 0; i < lines; i++)
        send_line(ctl, io->cmd_outln[i]);
    send_line(ctl, prompt);
    io->cmd_out_lines = 0;
    // Must be idle before the next pending line goes to cmd_proc, which would otherwise just hold
    // it again.
    io->cmd_state = CMD_IDLE;
    if (ctl->pend_count) {
        CMD_PENDLINE *p = &ctl->pend[ctl->pend_head];
        char line[CMD_PEND_CHARS + 1];
        // Copied out first, because the slot is given up before the line runs and a new arrival
        // could reuse it.
        memcpy(line, p->line, sizeof line);
        ctl->curr_out = p->out;
        ctl->cmd_flags = (ctl->cmd_flags & ~CMD_FLAG_REMOTE) | p->remote;
        ctl->prompt_addr = p->prompt_addr;
        ctl->pend_head = (ctl->pend_head + 1) % CMD_PEND_LINES;
        ctl->pend_count--;
        cmd_proc(line);
    }
}

extern "C" void console_msghandler(TCB *source_task, void *payload)
{
    (void)source_task;
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    CMD_IO *io = &ctl->cmd_io;
    // Only the command most recently handed to this very task runs; a stale message does not.
    if (io->cmd_state != CMD_RUNNING || (UINT32)(uintptr_t)payload != io->cmd_seq ||
        io->cmd_exec != rko_task_getcurr() || !io->cmd_func)
        return;
    io->cmd_func(&io->cmd_in);
    // Set before completing, as cmd_done_event returns without sending anything while the state is
    // CMD_RUNNING.
    io->cmd_state = CMD_DONE;
    complete(ctl);
}

// Looks at the task that holds the running command. If it can still run, the check is started
// again; if not, the command is ended with an error so that the console and its pending lines can
// move on.
void cmd_guard_check(CMD_CTL *ctl)
{
    CMD_IO *io = &ctl->cmd_io;
    if (io->cmd_state != CMD_RUNNING || !io->cmd_exec)
        return;
    UINT32 state = RKO_TCB_OF(io->cmd_exec)->tcbstate;
    if (can_run(state)) {
        cmd_guard_start(ctl);  // busy, not stuck: keep waiting
        return;
    }
    // Held or stopped before it finished: the console goes on; the sequence number keeps the
    // task from running this command later.
    cmdPrintf("ERROR: task (%s) stopped before finishing the command (state %u)",
              io->cmd_exec->taskname, state);
    io->cmd_seq++;
    io->cmd_state = CMD_DONE;
    complete(ctl);
}

extern "C" UINT32 cmd_line_busy(void)
{
    CMD_CTL *ctl = cmd_console();
    // Also true for a finished command whose output has not been sent yet.
    return ctl && ctl->cmd_io.cmd_state != CMD_IDLE;
}

extern "C" void console_flush(void)
{
    // Sends the collected lines and a prompt through the usual completion; cmd_done_event ignores
    // it while another task runs the command.
    if (CMD_CTL *ctl = cmd_console())
        complete(ctl);
}

extern "C" void cmd_remote_prompt(UINT32 bool_remote)
{
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    if (bool_remote)
        ctl->cmd_flags |= CMD_FLAG_REMOTE;
    else
        ctl->cmd_flags &= ~CMD_FLAG_REMOTE;
}

extern "C" UINT32 cmd_append_crlf(char *line)
{
    // Works in place, so line needs one spare byte beyond its terminator. Text ending in '^' is a
    // prompt: the mark becomes '>' and the result is 0. Any other line gets '\n' and the result is
    // 1.
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '^') {
        line[n - 1] = '>';
        return 0;
    }
    line[n] = '\n';
    line[n + 1] = '\0';
    return 1;
}

namespace {

CMD_KEYWORD *copycon(CMD_KEYWORD *dest, UINT32 max, TCB **owners)
{
    CMD_SET_DEFS *defs = cmd_registry();
    UINT32 n = 0;
    for (UINT32 s = 0; defs && s < defs->cmd_sets && s < CMD_MAX_SETS; s++) {
        CMD_KEYWORD *rows = defs->cmd_set[s].cmd_set_def;
        TCB *owner = defs->cmd_set[s].cmd_set_owner;
        // The gathered set is itself in the registry once added; copying from it would duplicate
        // its rows.
        if (rows == g_con_set)
            continue;
        for (UINT32 i = 1; i < kMaxRows && rows[i].type != KW_END; i++) {
            if (rows[i].type != KW_CON)
                continue;
            if (n >= max)
                return dest + n;
            // The owner's board address goes into the registered row itself, and the copy made
            // next carries it along.
            rows[i].code = plat_ram_addr(owner);
            dest[n] = rows[i];
            if (owners)
                owners[n] = owner;
            n++;
        }
    }
    // Points just past the last copied row, so the caller can tell how many there are; rows beyond
    // max are dropped without notice.
    return dest + n;
}

}  // namespace

extern "C" CMD_KEYWORD *cmd_copycon(CMD_KEYWORD *dest, UINT32 max)
{
    return dest ? copycon(dest, max, nullptr) : nullptr;
}

bool cmd_con_owner(const CMD_KEYWORD *row, TCB **owner)
{
    // Goes by the row's address, not its name, so the same command reached through its own set
    // answers false. Row 1 maps to owner 0.
    if (row < &g_con_set[1] || row >= &g_con_set[1 + kConRows])
        return false;
    *owner = g_con_owner[row - &g_con_set[1]];
    return true;
}

extern "C" void cmd_console_ready(CMD_CTL *ctl)
{
    // The set is gathered only once, so console commands of sets registered later do not join it.
    // The array has two rows more than kConRows, which leaves a zeroed end row even when every
    // slot is used.
    if (!cmd_find_set("con")) {
        memset(g_con_set, 0, sizeof g_con_set);
        memset(g_con_owner, 0, sizeof g_con_owner);
        g_con_set[0].name = "con";
        g_con_set[0].type = KW_SET;
        g_con_set[0].desc = "Operator Console Commands";
        copycon(&g_con_set[1], kConRows, g_con_owner);
        cmdAddSet(g_con_set);
    }
    // Runs on each call, so a repeated call returns the operator to "con".
    if (ctl)
        ctl->curr_set = cmd_find_set("con");
}
