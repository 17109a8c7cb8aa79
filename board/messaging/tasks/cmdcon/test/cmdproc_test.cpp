// The command processor on a running kernel: "$console" (the real task entry, with a test
// transport standing in for the later ones) takes lines from a feeder task, runs each command in
// the task that owns its set, and hands the exact output frames and prompts to the transport.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmdtest.h"
#include "kfixture.h"
#include "plat/cpu.h"
#include "rko/cmd.h"
#define RKO_CMDOPT_NO_GETOPT
#include "rko/cmdopt.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"

namespace {

using Frames = std::vector<std::string>;

// ---- the board side of the test -----------------------------------------------------------------

struct Item {
    std::string text;               // a line for the console
    bool remote = false;            // as if it came over UDP, to this board address
    // Shown in the prompt of a remote line, highest byte first.
    UINT32 addr = 0;
    std::function<void()> action;   // or something the feeder task does itself
};

// The test body fills this queue and the feeder task empties it on its next tick, so a test has to
// advance the clock before anything happens.
std::deque<Item> g_items;
// Collects the frames of local and remote lines alike, in the order the console sends them.
cmdtest::Capture g_cap;
TCB *g_console;
TCB *g_slow;
SYSINFO g_sysinfo;

// The test transport inside "$console": what a transport does with a received line.
void console_rx(TCB *, void *payload)
{
    // The item was allocated in feeder_tick and belongs to this function, which deletes it at the
    // end.
    Item *it = static_cast<Item *>(payload);
    CMD_CTL *ctl = cmd_console();
    // Output and prompt settings are stored before cmd_proc, because the answer and the prompt of
    // this line depend on them. They are set again for each line, so a remote line does not leave
    // its address form to the next local one.
    ctl->out_ops = &cmdtest::capture_ops;
    ctl->curr_out = &g_cap;
    cmd_remote_prompt(it->remote);
    ctl->prompt_addr = it->addr;
    // This copy and the item are gone once the function returns, while a line that has to wait
    // runs later. Such a line therefore cannot rest on this memory.
    std::vector<char> buf(it->text.begin(), it->text.end());
    buf.push_back('\0');
    cmd_proc(buf.data());
    delete it;
}

void feeder_tick(void)
{
    // One tick drains the whole queue. Several items pushed before one clock step therefore reach
    // the console back to back, which the busy and waiting tests need.
    while (!g_items.empty()) {
        Item *it = new Item(std::move(g_items.front()));
        g_items.pop_front();
        // Actions run right here, so what they do counts as done by the feeder task; a set added
        // this way is owned by "feeder".
        if (it->action) {
            it->action();
            delete it;
        } else {
            // From here on the item belongs to console_rx.
            rko_send_msg(g_console, SQE_PRIO_STANDARD, SVCQ_USER, it);
        }
    }
}

// Names the context a command runs in, which is how the tests tell who executed it. The kernel is
// asked about first, so a command run there says "kernel" whatever the current task is.
const char *where()
{
    if (plat_cpu_in_kernel())
        return "kernel";
    TCB *t = rko_task_getcurr();
    return t ? t->taskname : "?";
}

CMDLINE *line_of(void *cmd)
{
    return static_cast<CMDLINE *>(cmd);
}

void c_tasks(void *) { cmdPrintf("tasks in %s", where()); }
void c_info(void *) { cmdPrintf("info in %s", where()); }
// Reads curr[1] without checking the count. The table row asks for one parameter, so the processor
// answers a bare "task" with the syntax error and does not call this.
void c_task(void *cmd) { cmdPrintf("task %s in %s", line_of(cmd)->curr[1].name, where()); }
void c_other(void *) { cmdPrintf("other tasks in %s", where()); }
void c_wait(void *) { cmdPrintf("wait in %s", where()); }
void c_hold(void *)
{
    cmdPrintf("holding %s", where());
    // Two nulls hold the calling task itself, in the middle of its command. The line after it must
    // not turn up in the output.
    rko_task_hold(nullptr, nullptr);
    cmdPrintf("never printed");
}
void c_hello(void *) { cmdPrintf("hello in %s", where()); }
void c_kcmd(void *) { cmdPrintf("kcmd in %s", where()); }
void c_self(void *) { cmdPrintf("self in %s", where()); }
void c_late(void *) { cmdPrintf("late in %s", where()); }
void c_args(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    // curr[0] is the command word and tok_cnt counts from there, so the last parameter is at
    // tok_cnt - 1 even when a "[set]" stood in front.
    cmdPrintf("%u tokens, last %s", cl->tok_cnt, cl->curr[cl->tok_cnt - 1].name);
}
void c_many(void *)
{
    // More lines than one command may print, so the limit is reached well before the loop ends.
    for (int i = 0; i < 1100; i++)
        cmdPrintf("many %d", i);
}
void c_echo(void *cmd)
{
    CMDLINE *cl = line_of(cmd);
    for (UINT32 i = 1; i < cl->tok_cnt; i++) {
        CMD_TOKEN *t = &cl->curr[i];
        UINT32 v = 0;
        // For a token without a value cmdTokenValue prints the error itself, so the command just
        // skips it.
        if (cmdTokenValue(cl->curr, t, &v) == 0)
            cmdPrintf("%s type %u = %u", t->name, t->type, v);
    }
}

// A null entry ends the list of help lines.
const CMD_DETAILS task_help = {{"help one", "help two", nullptr}};

// The first row names the set and the empty row ends it. KW_CON rows are also reachable from
// "con", KW_CMD rows just through their own set, and a KW_VALUE row gives a name to a number, so
// "fast" stands for 7 while this set is searched. The tables are not const because the code field
// of the rows is filled in with the owner during set-up.
CMD_KEYWORD task_set[] = {
    {"task", nullptr, KW_SET, 0, 0, nullptr, "Task Control Commands", nullptr},
    {"info", nullptr, KW_CMD, 0, 0, c_info, "Show top-level task control information.", nullptr},
    {"tasks", nullptr, KW_CON, 0, 0, c_tasks, "Show list of currently defined tasks.", nullptr},
    {"task", "<task name>", KW_CON, 1, 0, c_task,
     "Show detailed information about the named task.", &task_help},
    {"echo", "[values]", KW_CON, 0, 0, c_echo, "Show the parameters.", nullptr},
    {"args", nullptr, KW_CON, 1, 0, c_args, "Count the tokens.", nullptr},
    {"many", nullptr, KW_CMD, 0, 0, c_many, "Print too much.", nullptr},
    {"fast", nullptr, KW_VALUE, 0, 7, nullptr, nullptr, nullptr},
    {},
};
// Repeats the name "tasks" on purpose: in "con" the earlier set wins, and this one is reached as
// "[other] tasks".
CMD_KEYWORD other_set[] = {
    {"other", nullptr, KW_SET, 0, 0, nullptr, "Other Commands", nullptr},
    {"tasks", nullptr, KW_CON, 0, 0, c_other, "Another tasks.", nullptr},
    {},
};
// Owned by the least urgent task of the fixture, so the feeder can deliver more lines before a
// command from here gets to run.
CMD_KEYWORD slow_set[] = {
    {"slow", nullptr, KW_SET, 0, 0, nullptr, "Slow Commands", nullptr},
    {"wait", nullptr, KW_CON, 0, 0, c_wait, "Run in a task less urgent than the feeder.", nullptr},
    {"hold", nullptr, KW_CMD, 0, 0, c_hold, "Hold the own task.", nullptr},
    {},
};
// Registered before a task runs, so the set has no owner and its commands execute in the kernel.
CMD_KEYWORD boot_set[] = {
    {"boot", nullptr, KW_SET, 0, 0, nullptr, "Boot Commands", nullptr},
    {"hello", nullptr, KW_CON, 0, 0, c_hello, "Say hello.", nullptr},
    {"kcmd", nullptr, KW_CMD, 0, 0, c_kcmd, "Kernel command.", nullptr},
    {},
};
// Registered by "$console" itself, so its commands need no other task.
CMD_KEYWORD mycon_set[] = {
    {"mycon", nullptr, KW_SET, 0, 0, nullptr, "Console Own Commands", nullptr},
    {"self", nullptr, KW_CON, 0, 0, c_self, "Run in the console.", nullptr},
    {},
};
// Registered by a test after "con" has been put together, so it can be used by its set name but
// not from "con".
CMD_KEYWORD late_set[] = {
    {"late", nullptr, KW_SET, 0, 0, nullptr, "Late Commands", nullptr},
    {"late", nullptr, KW_CON, 0, 0, c_late, "Registered after con.", nullptr},
    {},
};

class Console : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        // The globals outlive a test, so the queue, the frames and the system information are
        // emptied before new tasks can use them. The registry must exist before the first
        // cmdAddSet.
        kfx::KernelTest::SetUp();
        g_items.clear();
        g_cap.frames.clear();
        memset(&g_sysinfo, 0, sizeof g_sysinfo);
        rkoctx.rkosysinfo = &g_sysinfo;
        ASSERT_EQ(cmd_init(), 0u);
        cmdAddSet(boot_set);  // kernel start-up: no owner
        g_console = kfx::spawn_fn("$console", 2, [] {
            // The receive handler and the console's own set have to be in place before
            // tsk_console, which takes over as the body of the task.
            rko_reguser_msg(console_rx);
            cmdAddSet(mycon_set);
            tsk_console();
        });
        kfx::spawn_fn("own", 10, [] {
            cmdAddSet(task_set);
            cmdAddSet(other_set);
        });
        // The priorities matter: the console at 2 is the most urgent, then "own" at 10, the feeder
        // at 20 and "slow" at 25. The sets are therefore registered in the order boot, mycon,
        // task, other, slow, which the help texts and set lists below repeat.
        kfx::spawn_fn("feeder", 20, [] { cmdtest_periodic(feeder_tick); });
        g_slow = kfx::spawn_fn("slow", 25, [] { cmdAddSet(slow_set); });
        kfx::run();
        // Sets registered before this delay ends become part of "con". A current set at the end
        // shows that the console has finished its start-up.
        kfx::advance_ms(500);  // the console's start-up delay
        ASSERT_NE(cmd_console(), nullptr);
        ASSERT_NE(cmd_console()->curr_set, nullptr) << kfx::log_dump();
    }

    Frames take()
    {
        // A moved-from vector is valid but its content is unspecified, hence the explicit clear.
        Frames f = std::move(g_cap.frames);
        g_cap.frames.clear();
        return f;
    }
    Frames send(const std::string &line, bool remote = false, UINT32 addr = 0)
    {
        g_items.push_back(Item{line, remote, addr, nullptr});
        // One millisecond covers the feeder's tick, the console and the owner's command. The
        // result holds whatever was sent since the last take, so frames left by an earlier step
        // would show up here.
        kfx::advance_ms(1);
        return take();
    }
    void act(std::function<void()> f)
    {
        // The empty text is not sent as a line, because an item with an action is handled by the
        // feeder alone.
        g_items.push_back(Item{"", false, 0, std::move(f)});
        kfx::advance_ms(1);
    }
};

// The 0 is the board number from the zeroed system information; the bracket shows the current set.
const std::string P = "(0) [con] >";
const std::string PT = "(0) [task] >";

struct LineCase {
    std::string line;
    Frames want;
};

// One session, in order: the current set carries from line to line.
TEST_F(Console, Session)
{
    // The order of the rows matters. A set name alone, as in "[task]", changes the current set and
    // the prompt, and even "[task" without its bracket does so. A set name before a command counts
    // for that line: "[con] tasks" runs from "con" but the prompt stays at "[task]". An empty line
    // gets no answer, a blank or comment line just a prompt. Commands match in either case, and an
    // unknown one is echoed as typed, leading blanks included.
    const LineCase session[] = {
        {"", {}},
        {"     ", {P}},
        {"# a comment", {P}},
        {"  !another", {P}},
        {"\r", {P}},
        {"tasks", {"\n", "tasks in own\n", P}},
        {"TASKS", {"\n", "tasks in own\n", P}},
        {"tasks\x01garbage after a control character", {"\n", "tasks in own\n", P}},
        {"tas", {"[tas] Invalid command. Type \"?\" for command list.\n", P}},
        {"task", {"ERROR: Expecting: task <task name>\n", P}},
        {"task Own", {"\n", "task Own in own\n", P}},
        {"info", {"[info] Invalid command. Type \"?\" for command list.\n", P}},
        {"[task] info", {"\n", "info in own\n", P}},
        {"[other] tasks", {"\n", "other tasks in own\n", P}},
        {"hello", {"\n", "hello in kernel\n", P}},
        {"[boot] kcmd", {"\n", "kcmd in kernel\n", P}},
        {"self", {"\n", "self in $console\n", P}},
        {"wait", {"\n", "wait in slow\n", P}},
        {"nosuch a b", {"[nosuch a b] Invalid command. Type \"?\" for command list.\n", P}},
        {"  nosuch", {"[  nosuch] Invalid command. Type \"?\" for command list.\n", P}},
        {"echo AbC port=5 port=x $1F fast 07",
         {"\n", "ERROR: unknown parameter [AbC]\n", "ERROR: unknown parameter [port]\n",
          "ERROR: unknown parameter [port]\n", "$1F type 1 = 31\n",
          "ERROR: unknown parameter [fast]\n", "07 type 1 = 7\n", P}},
        {"[task] echo fast FAST", {"\n", "fast type 0 = 7\n", "FAST type 0 = 7\n", P}},
        {"[task]", {PT}},
        {"info", {"\n", "info in own\n", PT}},
        {"hello", {"\n", "hello in kernel\n", PT}},
        {"[con]", {P}},
        {"[task", {PT}},
        {"[con] tasks", {"\n", "tasks in own\n", PT}},
        {"[con]", {P}},
        {"[nosuch] x",
         {"Invalid command set. Choose from the following:\n", "[        boot] - Boot Commands\n",
          "[       mycon] - Console Own Commands\n", "[        task] - Task Control Commands\n",
          "[       other] - Other Commands\n", "[        slow] - Slow Commands\n",
          "[         cmd] - Console Task Commands\n",
          "[         con] - Operator Console Commands\n", P}},
        {"[?]",
         {"Currently defined command sets:\n", "[        boot] - Boot Commands\n",
          "[       mycon] - Console Own Commands\n", "[        task] - Task Control Commands\n",
          "[       other] - Other Commands\n", "[        slow] - Slow Commands\n",
          "[         cmd] - Console Task Commands\n",
          "[         con] - Operator Console Commands\n", P}},
        {"[", {"[[] Invalid command. Type \"?\" for command list.\n", P}},
    };
    for (const LineCase &c : session) {
        // A mismatch does not stop the loop, but a wrong current set then makes later rows fail
        // too, so the first failure is the one to look at.
        EXPECT_EQ(send(c.line), c.want) << "line [" << c.line << "]\n" << kfx::log_dump();
    }
}

TEST_F(Console, Help)
{
    // The syntax line is built from the name and the parameter text of the row, and the help lines
    // come last.
    const Frames task_help_frames = {"\n",
                                     "Show detailed information about the named task.\n",
                                     "\n",
                                     "SYNTAX: task <task name>\n",
                                     "\n",
                                     "help one\n",
                                     "help two\n",
                                     P};
    // Rows appear in the order their sets were registered. Both "tasks" rows are listed, although
    // the first one answers the command.
    const Frames con_help = {"\n",
                             "[con] (Operator Console Commands)\n",
                             "\n",
                             "       hello - Say hello.\n",
                             "        self - Run in the console.\n",
                             "       tasks - Show list of currently defined tasks.\n",
                             "        task - Show detailed information about the named task.\n",
                             "        echo - Show the parameters.\n",
                             "        args - Count the tokens.\n",
                             "       tasks - Another tasks.\n",
                             "        wait - Run in a task less urgent than the feeder.\n",
                             "         log - Displays the kernel log\n",
                             "        dump - Dumps memory in hex and text\n",
                             P};
    // The question mark works before or after the command. A name that is not found, or one
    // written without a blank as in "?tasks", falls back to the list of the whole set.
    EXPECT_EQ(send("? task"), task_help_frames);
    EXPECT_EQ(send("task ?"), task_help_frames);
    EXPECT_EQ(send("?"), con_help);
    EXPECT_EQ(send("? nosuch"), con_help);
    EXPECT_EQ(send("?tasks"), con_help);
    EXPECT_EQ(send("hello ?"), (Frames{"\n", "Say hello.\n", P}));
    // The set's own list includes its KW_CMD rows, but not the value "fast", which is no command.
    const Frames task_set_help = {"\n",
                                  "[task] (Task Control Commands)\n",
                                  "\n",
                                  "        info - Show top-level task control information.\n",
                                  "       tasks - Show list of currently defined tasks.\n",
                                  "        task - Show detailed information about the named task.\n",
                                  "        echo - Show the parameters.\n",
                                  "        args - Count the tokens.\n",
                                  "        many - Print too much.\n",
                                  P};
    EXPECT_EQ(send("[task] ?"), task_set_help);
}

TEST_F(Console, PromptForms)
{
    // A blank line brings back the prompt alone. The address is printed byte by byte in three
    // columns each: 0x0A, 0x00, 0x01, 0x02 give 10, 0, 1 and 2.
    EXPECT_EQ(send("   ", true, 0x0A000102), Frames{"( 10.  0.  1.  2) [con] >"});
    // Changed while the console is running, so the new number shows that the prompt reads it
    // afresh.
    g_sysinfo.general.cpnum = 7;
    EXPECT_EQ(send("   "), Frames{"(7) [con] >"});
}

TEST_F(Console, TokenLimits)
{
    std::string line = "args";
    for (int i = 1; i <= 40; i++)
        line += " t" + std::to_string(i);
    // Of the 41 words the first 32 count: "args" and t1 to t31.
    EXPECT_EQ(send(line), (Frames{"\n", "32 tokens, last t31\n", P}));

    std::string big = "args";
    for (int i = 0; i < 31; i++)
        big += " " + std::string(32, (char)('a' + i % 26));
    // Both limits at once: "args" and 31 words of 32 characters, a line of 1027. The last word has
    // index 30, and 30 % 26 = 4 makes it a row of "e".
    EXPECT_EQ(send(big), (Frames{"\n", "32 tokens, last " + std::string(32, 'a' + 30 % 26) + "\n", P}));

    std::string longline(3000, 'z');
    Frames f = send(longline);
    ASSERT_EQ(f.size(), 2u);
    // The echoed line is cut to 80 characters, the bracket and 79 of the 3000, so the rest of the
    // message is lost, but the line feed remains.
    EXPECT_EQ(f[0], "[" + std::string(79, 'z') + "\n");
    EXPECT_EQ(f[1], P);
}

TEST_F(Console, OutputIsLimitedButThePromptAlwaysComes)
{
    Frames f = send("[task] many");
    // The blank first line counts towards the limit, so "many k" stands at index k + 1 and the
    // last one kept is 1022. The prompt comes on top of the limit.
    ASSERT_EQ(f.size(), (size_t)CMD_MAX_OUT_LINES + 1);
    EXPECT_EQ(f[0], "\n");
    EXPECT_EQ(f[CMD_MAX_OUT_LINES - 1], "many 1022\n");
    EXPECT_EQ(f.back(), P);
}

// A line that arrives while a command runs in a less urgent task waits for it; its own answer
// and prompt go to its own transport, the running command's to the first one.
TEST_F(Console, LineDuringACommandWaitsItsTurn)
{
    // Both lines leave in one feeder tick. The "slow" task is less urgent than the feeder, so the
    // second line arrives while the first command is still open.
    g_items.push_back(Item{"wait", false, 0, nullptr});
    g_items.push_back(Item{"tasks", true, 0xC0A80001, nullptr});
    kfx::advance_ms(1);
    // The second prompt shows 0xC0A80001 as its address, while the first stays local: the settings
    // of the waiting line must not reach the running command.
    EXPECT_EQ(take(), (Frames{"\n", "wait in slow\n", P, "\n", "tasks in own\n",
                              "(192.168.  0.  1) [con] >"}));
}

TEST_F(Console, TooManyWaitingLinesAreRefused)
{
    g_items.push_back(Item{"wait", false, 0, nullptr});
    // Two lines more than the waiting room holds.
    for (int i = 0; i < CMD_PEND_LINES + 2; i++)
        g_items.push_back(Item{"hello", false, 0, nullptr});
    kfx::advance_ms(1);
    // Refusals are sent at once, while "wait" is still pending, so they come before its output and
    // without a prompt of their own.
    Frames want = {"ERROR: console busy, line ignored\n", "ERROR: console busy, line ignored\n",
                   "\n", "wait in slow\n", P};
    for (int i = 0; i < CMD_PEND_LINES; i++)
        want.insert(want.end(), {"\n", "hello in kernel\n", P});
    EXPECT_EQ(take(), want);
    // The waiting lines have been used up and no command is left open.
    EXPECT_EQ(cmd_line_busy(), 0u);
}

TEST_F(Console, HeldOwnerTaskIsReportedNotAwaited)
{
    act([] { rko_task_hold(g_slow, nullptr); });
    EXPECT_EQ(kfx::state_of("slow"), (UINT32)TASK_HOLDING);
    // The owner's state is checked before the command is handed over, so the answer comes in the
    // same step and no waiting begins.
    EXPECT_EQ(send("wait"), (Frames{"\n", "ERROR: task (slow) cannot run commands (state 6)\n", P}));
    // A held owner blocks its own commands alone; those of other tasks still run.
    EXPECT_EQ(send("tasks"), (Frames{"\n", "tasks in own\n", P}));
}

// A task held in the middle of a command: the console notices on its next check, answers, and
// takes the next line; a held line waits for it meanwhile.
TEST_F(Console, OwnerHeldDuringTheCommandIsGivenUp)
{
    g_items.push_back(Item{"[slow] hold", false, 0, nullptr});
    g_items.push_back(Item{"tasks", false, 0, nullptr});
    kfx::advance_ms(2);
    // The command has printed a line by now, but its output is kept back until the command ends or
    // is given up.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(cmd_line_busy(), 1u);
    // The next check finds the owner held. What the command had printed is delivered first, then
    // the error, then the prompt, and after that the waiting line gets its turn.
    kfx::advance_ms(CMD_EXEC_CHECK_MS);
    EXPECT_EQ(take(), (Frames{"\n", "holding slow\n",
                              "ERROR: task (slow) stopped before finishing the command (state 6)\n",
                              P, "\n", "tasks in own\n", P}));
    EXPECT_EQ(cmd_line_busy(), 0u);
}

TEST_F(Console, LinesPrintedOutsideACommand)
{
    act([] {
        // No line has come in yet, so the console has no transport and the flushed text is
        // dropped.
        cmdPrintf("before any line: nowhere to go");
        console_flush();
    });
    EXPECT_TRUE(take().empty());
    // This line gives the console a transport, which the flush below then uses.
    EXPECT_EQ(send("   "), Frames{P});
    act([] {
        cmdPrintf("async line");
        console_flush();
    });
    EXPECT_EQ(take(), (Frames{"async line\n", P}));
    // Without a flush the text stays in the buffer, and the next command starts with an empty one.
    // Its answer must not contain the stale line.
    act([] { cmdPrintf("stale line"); });
    EXPECT_EQ(send("tasks"), (Frames{"\n", "tasks in own\n", P}));
}

TEST_F(Console, SnapshotModeRunsEverythingInTheConsole)
{
    // In this mode neither the owner task nor the kernel is used: both the "own" command and the
    // one without an owner run in "$console".
    act([] { cmd_console()->cmd_flags |= CMD_FLAG_SNAPSHOT; });
    EXPECT_EQ(send("tasks"), (Frames{"\n", "tasks in $console\n", P}));
    EXPECT_EQ(send("hello"), (Frames{"\n", "hello in $console\n", P}));
    // The flag is looked at for each command, so clearing it brings the kernel back at once.
    act([] { cmd_console()->cmd_flags &= ~CMD_FLAG_SNAPSHOT; });
    EXPECT_EQ(send("hello"), (Frames{"\n", "hello in kernel\n", P}));
}

TEST_F(Console, SetsRegisteredLaterStayOutOfCon)
{
    act([] { cmdAddSet(late_set); });
    EXPECT_EQ(send("late"), (Frames{"[late] Invalid command. Type \"?\" for command list.\n", P}));
    // The owner is the task that called cmdAddSet, here the feeder that ran the action.
    EXPECT_EQ(send("[late] late"), (Frames{"\n", "late in feeder\n", P}));
}

TEST_F(Console, ConRowsCarryTheirOwner)
{
    CMD_SET_INFO *con = cmd_find_set("con");
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->cmd_set_owner, g_console);
    // The code field of a KW_CON row holds the board address of its owner task, which is how a
    // command from the mixed "con" set still finds the right task. It is 0 for rows without an
    // owner.
    EXPECT_NE(task_set[2].code, 0u);
    EXPECT_EQ(task_set[2].code, plat_ram_addr(kfx::task("own")));
    EXPECT_EQ(boot_set[1].code, 0u);
    EXPECT_EQ(slow_set[1].code, plat_ram_addr(g_slow));
    // Row 0 is the header; hello, self, tasks, task, echo, args and the second tasks take rows 1
    // to 7, so "wait" is row 8.
    EXPECT_EQ(std::string(con->cmd_set_def[8].name), "wait");
    // the console's own set "cmd" comes last, its rows run in the console
    EXPECT_EQ(std::string(con->cmd_set_def[9].name), "log");
    EXPECT_EQ(std::string(con->cmd_set_def[10].name), "dump");
    EXPECT_EQ(con->cmd_set_def[11].type, KW_END);

    CMD_KEYWORD rows[3];
    // The answer points behind the last row written. With room for three, no header and no end row
    // are stored, just the first three commands.
    EXPECT_EQ(cmd_copycon(rows, 3), rows + 3);  // stops at its room
    EXPECT_EQ(std::string(rows[0].name) + rows[1].name + rows[2].name, "helloselftasks");
}

// Thousands of random lines: each one answers with its output and a prompt, nothing crashes.
TEST_F(Console, RandomLinesAlwaysAnswer)
{
    std::mt19937 rng(0x5EED);
    const std::vector<std::string> parts = {
        "tasks", "task", "TASK", "echo", "args", "hello", "self", "?", "[", "]", "[task]", "[con]",
        "[?]", "[boot", "=", "$", "%", "0x", "#", "!", "fast", "$FFFFFFFFF", "%10", "port=",
        "=9", "\t", "\x7f", "\xff", "kcmd", "info", "[nosuch]", "  ", "many"};
    size_t nonempty = 0, prompts = 0;
    for (int batch = 0; batch < 600; batch++) {
        for (int k = 0; k < 5; k++) {
            std::string line;
            int n = (int)(rng() % 12);
            for (int i = 0; i < n; i++) {
                if (rng() % 4 == 0) {
                    char c = (char)(rng() % 256);
                    line += c == '^' ? '_' : c;  // a line ending in "^" is sent as a prompt
                } else {
                    line += parts[rng() % parts.size()];
                    line += rng() % 3 ? " " : "";
                }
                // Now and then a run of up to 199 equal letters makes the line pass the word and
                // output limits.
                if (rng() % 50 == 0)
                    line += std::string(rng() % 200, (char)('a' + rng() % 26));
            }
            // The console sees a line up to its first zero byte, so the test cuts it there too;
            // otherwise a line that is empty to the console would be counted.
            size_t nul = line.find('\0');
            if (nul != std::string::npos)
                line.resize(nul);
            // An empty line is not answered, and each other one must bring exactly one prompt.
            nonempty += !line.empty();
            g_items.push_back(Item{line, false, 0, nullptr});
        }
        // Goes back to "con", so a random "[task]" does not carry over into the next batch.
        g_items.push_back(Item{"[con]", false, 0, nullptr});
        nonempty++;
        kfx::advance_ms(1);
        for (const std::string &f : take()) {
            ASSERT_LE(f.size(), (size_t)CMD_OUT_LINE_CHARS + 1) << f;
            // Prompts are the frames that end in ">"; output frames end in a line feed.
            if (f.back() == '>')
                prompts++;
        }
    }
    EXPECT_EQ(prompts, nonempty);
    EXPECT_EQ(kfx::log_count("hold"), 0) << kfx::log_dump();
}

// ---- registration -------------------------------------------------------------------------------

class Registry : public kfx::KernelTest {
protected:
    // Starts no tasks, so sets added straight from a test body have no owner.
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        ASSERT_EQ(cmd_init(), 0u);
    }
};

struct BadSet {
    const char *what;
    // A vector, because cmdAddSet needs writable rows and the tests have no tables of fixed
    // length.
    std::vector<CMD_KEYWORD> rows;
    const char *log;
};

TEST_F(Registry, RefusedSetsAreLoggedAndLeftOut)
{
    static const CMD_DETAILS empty = {{nullptr}};
    static CMD_DETAILS too_many, just_enough;
    // One line more than allowed, so no terminator is found within the limit.
    for (int i = 0; i < CMD_MAX_DETAILS + 1; i++)
        too_many.help_line[i] = "line";
    for (int i = 0; i < CMD_MAX_DETAILS; i++)
        just_enough.help_line[i] = "line";
    // The largest list that must be accepted: full, with the null in the place right after it.
    just_enough.help_line[CMD_MAX_DETAILS] = nullptr;
    auto head = [](const char *n) { return CMD_KEYWORD{n, nullptr, KW_SET, 0, 0, nullptr, "Set", nullptr}; };
    std::vector<BadSet> bad = {
        {"no name", {{nullptr, nullptr, KW_SET, 0, 0, nullptr, "x", nullptr}, {}},
         "NULL command set provided"},
        {"command header",
         {{"hdr", nullptr, KW_CMD, 0, 0, c_info, "x", nullptr}, {}},
         "[hdr] command set does not begin with KW_SET"},
        {"null row name", {head("nn"), {nullptr, nullptr, KW_CMD, 0, 0, c_info, "d", nullptr}, {}},
         "[nn] command set includes NULL name"},
        {"no description", {head("nd"), {"cmd", nullptr, KW_CMD, 0, 0, c_info, nullptr, nullptr}, {}},
         "[nd] command set missing description for cmd"},
        {"nested", {head("ns"), head("inner"), {}}, "[ns] command set includes nested set [inner]"},
        {"no function", {head("nf"), {"cmd", nullptr, KW_CON, 0, 0, nullptr, "d", nullptr}, {}},
         "[nf] command set has NULL command function for cmd"},
        {"unknown type", {head("ut"), {"cmd", nullptr, 9, 0, 0, c_info, "d", nullptr}, {}},
         "[ut] command set has unknown type [0x00000009] for cmd"},
        {"empty details", {head("ed"), {"cmd", nullptr, KW_CMD, 0, 0, c_info, "d", &empty}, {}},
         "[ed] command set has empty details for cmd"},
        {"25 help lines", {head("tm"), {"cmd", nullptr, KW_CMD, 0, 0, c_info, "d", &too_many}, {}},
         "[tm] command set has too many details for cmd"},
    };
    for (BadSet &b : bad)
        cmdAddSet(b.rows.data());
    for (const BadSet &b : bad) {
        // Exactly one entry per bad set shows that checking stops at the first fault and that the
        // text names the set and the row.
        EXPECT_EQ(kfx::log_count(b.log, "cmdAddSet"), 1) << b.what << "\n" << kfx::log_dump();
    }
    cmdAddSet(nullptr);
    // A null pointer gives the same text as the set without a name, which makes two entries.
    EXPECT_EQ(kfx::log_count("NULL command set provided", "cmdAddSet"), 2);
    EXPECT_EQ(cmd_registry()->cmd_sets, 0u);

    std::vector<CMD_KEYWORD> ok = {head("ok"),
                                   {"cmd", nullptr, KW_CMD, 0, 0, c_info, "d", &just_enough},
                                   {"val", nullptr, KW_VALUE, 0, 3, nullptr, nullptr, nullptr},
                                   {}};
    cmdAddSet(ok.data());
    EXPECT_EQ(cmd_registry()->cmd_sets, 1u);
    // The registry keeps the caller's pointer and makes no copy, so the rows must live as long as
    // the set is registered.
    EXPECT_EQ(cmd_find_set("ok")->cmd_set_def, ok.data());
    EXPECT_EQ(cmd_find_set("ok")->cmd_set_owner, nullptr);
}

TEST_F(Registry, FirstRegistrationWinsAndTheTableIsBounded)
{
    // Static, because the registry keeps pointers to the rows, and the rows point into the names.
    static std::vector<std::string> names;
    static std::vector<std::vector<CMD_KEYWORD>> sets;
    names.clear();
    sets.clear();
    for (int i = 0; i < CMD_MAX_SETS + 1; i++)
        names.push_back("set" + std::to_string(i));
    // Runs after the names are complete. A growing vector moves its strings, and a short string
    // holds its text inside itself, so pointers taken earlier would dangle.
    for (int i = 0; i < CMD_MAX_SETS + 1; i++)
        sets.push_back({{names[i].c_str(), nullptr, KW_SET, 0, 0, nullptr, "Set", nullptr}, {}});
    cmdAddSet(sets[0].data());
    std::vector<CMD_KEYWORD> again = sets[0];
    cmdAddSet(again.data());
    EXPECT_EQ(kfx::log_count("[set0] command set defined twice... 2nd define ignored"), 1);
    // The pointer still leads to the first table, although the second has the same content.
    EXPECT_EQ(cmd_find_set("set0")->cmd_set_def, sets[0].data());
    // With set0 already in, set1 to set255 fill the table and set256 finds no room.
    for (int i = 1; i < CMD_MAX_SETS + 1; i++)
        cmdAddSet(sets[i].data());
    EXPECT_EQ(cmd_registry()->cmd_sets, (UINT32)CMD_MAX_SETS);
    EXPECT_EQ(kfx::log_count("could not add [set256] command set"), 1) << kfx::log_dump();
}

TEST_F(Registry, WithoutRegistryNothingIsAdded)
{
    // Takes the registry away, so both the set and the command line must be turned down without
    // touching it.
    rkoctx.rkocmd = nullptr;
    CMD_KEYWORD set[] = {{"x", nullptr, KW_SET, 0, 0, nullptr, "X", nullptr}, {}};
    cmdAddSet(set);
    EXPECT_EQ(kfx::log_count("could not add [x] command set"), 1);
    char line[] = "tasks";
    cmd_proc(line);  // no console: ignored
}

TEST_F(Registry, FieldRowsThatShowNothingAreLogged)
{
    UINT32 word = 0;
    // A row that ends a field table and a row of an unknown type show nothing; each leaves a log
    // entry instead.
    const CMD_FIELD done = {CMD_FIELD_DONE, CMD_FMT_HEX, 0, nullptr, "end", "end"};
    const CMD_FIELD odd = {7, CMD_FMT_HEX, 0, nullptr, "odd", "odd"};
    cmdShowField(&word, 0, &done);
    cmdShowField(&word, 0, &odd);
    EXPECT_EQ(kfx::log_count("CMD_FIELD_DONE", "cmdShowField"), 1);
    EXPECT_EQ(kfx::log_count("unknown field type [0x7]", "cmdShowField"), 1) << kfx::log_dump();
}

// ---- getopt ---------------------------------------------------------------------------------------

struct OptCase {
    const char *args;
    // A colon after a letter means that the option takes an argument.
    const char *ostr;
    std::vector<std::string> want;  // "c" or "c=arg" per option, then "end"
    const char *log;                // expected log text, or nullptr
};

std::vector<std::string> parse_all(const char *args, const char *ostr)
{
    std::vector<std::string> out;
    // The handle carries the parser's position from call to call. It has to start at 0, and a
    // finished parse sets it back to 0, which "end" in the results confirms.
    UINT32 handle = 0, val = 0;
    char copy[300];
    strncpy(copy, args, sizeof copy - 1);
    // strncpy leaves no terminator when the source fills the space, as the 1003-character input
    // does.
    copy[sizeof copy - 1] = '\0';
    // The limit keeps a parser that does not reach its end from hanging the test; "no end" then
    // shows up in the result.
    for (int guard = 0; guard < 20; guard++) {
        int c = cmd_getopt(copy, ostr, &val, &handle);
        if (c == -1) {
            out.push_back(handle == 0 ? "end" : "end, handle kept");
            return out;
        }
        std::string s(1, (char)c);
        // A nonzero val stands for an argument, and getopt_arg turns it into text.
        if (val)
            s += "=" + std::string(getopt_arg(val));
        out.push_back(s);
    }
    out.push_back("no end");
    return out;
}

TEST_F(Registry, GetoptParsesOneOptionPerCall)
{
    // Parsing stops at the first word that is no option, so "file -v" gives nothing. An argument
    // may follow directly, as in "-pfoo", or after a blank; blanks alone do not count as one.
    // Errors end the parse and are logged with the text that was left.
    const OptCase cases[] = {
        {"-v -p 4 -x", "vp:x", {"v", "p=4", "x", "end"}, nullptr},
        {"   -v", "v", {"v", "end"}, nullptr},
        {"file -v", "v", {"end"}, nullptr},
        {"", "v", {"end"}, nullptr},
        {"-q", "v", {"end"}, "-q: illegal option -- q"},
        {"-:", "v:", {"end"}, "-:: illegal option -- :"},
        {"-p", "p:", {"end"}, "-p: option p requires an argument."},
        {"-p    ", "p:", {"end"}, "-p    : option p requires an argument."},
        {"-pfoo -v", "p:v", {"p=foo", "v", "end"}, nullptr},
        {"-", "v", {"end"}, nullptr},
    };
    std::vector<std::vector<std::string>> got(std::size(cases));
    // The parser runs inside a task and the results are compared after kfx::run, so the captured
    // locals are still alive while the task works.
    kfx::spawn_fn("opts", 12, [&] {
        for (size_t i = 0; i < std::size(cases); i++)
            got[i] = parse_all(cases[i].args, cases[i].ostr);
        std::string huge(1000, 'a');
        // Added behind the table's results, so the loop below, which runs over the cases, does not
        // meet it.
        got.push_back(parse_all(("-v " + huge).c_str(), "v"));
    });
    kfx::run();
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(got[i], cases[i].want) << cases[i].args;
        if (cases[i].log) {
            EXPECT_EQ(kfx::log_count(cases[i].log, "getopt"), 1) << kfx::log_dump();
        }
    }
    // The word of letters is no option, so the parse ends after "v" despite its length.
    EXPECT_EQ(got.back(), (std::vector<std::string>{"v", "end"}));
}

}  // namespace
