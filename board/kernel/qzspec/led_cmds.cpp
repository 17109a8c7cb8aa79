// The "led" console set: shows and changes the virtual LEDs' modes and states, maps the
// diagnostic LEDs to the face plate, and lights everything for a lamp test.
#include <string.h>

#include "rko/cmd.h"
#include "rko/led.h"
#include "rko/rkoctx.h"

namespace {

// Row 0 is not an LED but the text of accepted words for a failed match. The numbers have gaps (0
// and 24 to 31 have no name), and the null name, not the value 0, ends the table.
const CMD_VALUEMAP led_name[] = {
    {0xFFFFFFFFu, "<vled name (see names)>|*"},
    {1, "heartbeat"}, {2, "timertick"}, {3, "trap"}, {4, "critical"}, {5, "interrupt"},
    {6, "snapshot"}, {7, "memfull"}, {8, "pcierr"}, {9, "logerr"}, {10, "exception"},
    {11, "allok"}, {12, "booting"}, {13, "problem"}, {14, "monthresh"}, {15, "flashing"},
    {16, "trunk1"}, {17, "trunk2"}, {18, "trunk3"}, {19, "trunk4"}, {20, "trunk5"},
    {21, "trunk6"}, {22, "trunk7"}, {23, "trunk8"},
    {32, "eth1speed"}, {33, "eth1activ"}, {34, "eth2speed"}, {35, "eth2activ"},
    {0, nullptr},
};

// These are the words typed for "all" and "set"; the padded texts that listings print are in
// led_state_shown.
const CMD_VALUEMAP led_state_name[] = {
    {0xFFFFFFFFu, "OFF|ON|SLOW|FAST"},
    {LED_OFF, "off"}, {LED_ON, "on"}, {LED_SLOW, "slow"}, {LED_FAST, "fast"},
    {0, nullptr},
};

const CMD_VALUEMAP led_mode_name[] = {
    {0xFFFFFFFFu, "NOT|STD|DARK|EXT"},
    {LED_MODE_NOT, "not"}, {LED_MODE_STD, "std"}, {LED_MODE_DARK, "dark"}, {LED_MODE_EXT, "ext"},
    {0, nullptr},
};

const CMD_VALUEMAP led_map_set[] = {
    {0xFFFFFFFFu, "HB|ERRORS"},
    {LED_MAP_HB, "hb"}, {LED_MAP_ERRORS, "errors"},
    {0, nullptr},
};

// The word "unmap" passes LED_MAP_NONE to rko_led_map as a target like the other two, so taking a
// mapping away needs no separate call.
const CMD_VALUEMAP led_map_target[] = {
    {0xFFFFFFFFu, "ETH|TRUNK|UNMAP"},
    {LED_MAP_ETH, "eth"}, {LED_MAP_TRUNK, "trunk"}, {LED_MAP_NONE, "unmap"},
    {0, nullptr},
};

// How the listings show states and modes.
const CMD_VALUEMAP led_state_shown[] = {
    {0xFFFFFFFFu, "[0x%X]"},
    {LED_OFF, "OFF       "}, {LED_ON, "ON        "}, {LED_SLOW, "BLINK SLOW"}, {LED_FAST, "BLINK FAST"},
    {0, nullptr},
};

// Here row 0 is a format for a mode without a row. The names are padded to one width so that they
// fill the same column.
const CMD_VALUEMAP led_mode_shown[] = {
    {0xFFFFFFFFu, "[0x%X]"},
    {LED_MODE_NOT, "NOT USED   "}, {LED_MODE_STD, "STANDARD   "}, {LED_MODE_DARK, "DARK OFFICE"},
    {LED_MODE_EXT, "EXTERNAL   "},
    {0, nullptr},
};

// Declared ahead because the handlers hand the set to cmdShowExpect for their usage text, while
// the set itself names the handlers.
extern CMD_KEYWORD led_cmd_set[];

// Searches from row 1, past the help text. A nullptr means the number is a gap, and the commands
// use that as their test for whether an LED exists.
const char *vled_name(UINT32 vled)
{
    for (const CMD_VALUEMAP *m = led_name + 1; m->name; m++)
        if (m->value == vled)
            return m->name;
    return nullptr;
}

// The LEDs a "<vled|*>" word selects: [*low, *high]; false after an error message.
bool select_range(const CMD_TOKEN *tok, UINT32 *low, UINT32 *high)
{
    if (strcmp(tok->name, "*") == 0) {
        *low = 0;
        *high = LED_NUM_VLEDS - 1;
        // The "*" range includes the unnamed numbers, so callers that walk it test vled_name for
        // each number.
        return true;
    }
    UINT32 v = 0;
    if (cmdMatchName("vled", tok->name, led_name, &v) != 0)
        return false;
    *low = *high = v;
    // A single LED becomes a range of one, so the callers need just one loop for both forms.
    return true;
}

// The LED context, live or from the snapshot; NULL after the message.
const RKOLED *get_context(void *(*fetched)[2])
{
    (*fetched)[0] = (*fetched)[1] = nullptr;
    // Two fetches are needed: the LED block's address is known only once the root context has been
    // read. Both results go into the caller's slots even when the second fetch fails, so
    // put_context can give back the first.
    const RKOCTX *ctx = (const RKOCTX *)cmdGetRkoctx();
    const RKOLED *led = nullptr;
    if (ctx != nullptr && ctx->rkoled != nullptr)
        led = (const RKOLED *)cmdGetMem(ctx->rkoled, sizeof(RKOLED));
    (*fetched)[0] = (void *)ctx;
    (*fetched)[1] = (void *)led;
    if (led == nullptr)
        cmdPrintf("Unable to access LED control context!");
    return led;
}

// Gives the blocks back in the reverse order of fetching and skips empty slots, so it must also be
// called after get_context has returned null.
void put_context(void *(*fetched)[2])
{
    if ((*fetched)[1])
        cmdGetDone((*fetched)[1]);
    if ((*fetched)[0])
        cmdGetDone((*fetched)[0]);
}

void show_table(UINT32 low, UINT32 high, bool modes)
{
    void *fetched[2];
    const RKOLED *led = get_context(&fetched);
    if (led == nullptr) {
        // The root context may have been fetched even though the LED block was not, so the release
        // is needed here too.
        put_context(&fetched);
        return;
    }
    cmdPrintf(modes ? "LED Name   Mode" : "LED Name   State");
    cmdPrintf("=========  ================");
    for (UINT32 n = low; n <= high; n++) {
        const char *name = vled_name(n);
        if (name == nullptr)
            continue;
        // A state is stripped of its other bits with LED_STATE_MASK before the lookup, since they
        // would keep it from matching a row. The mode is looked up as it is.
        const char *shown = modes ? cmdValueName(led->led[n].mode, led_mode_shown)
                                  : cmdValueName(led->led[n].state & LED_STATE_MASK, led_state_shown);
        cmdPrintf("%-9s  %s", name, shown);
    }
    put_context(&fetched);
}

void led_all(void *arg)
{
    CMDLINE *cl = (CMDLINE *)arg;
    if (cmdIsSnapshot(1))
        return;
    // The count includes the command word itself, so 2 means "all" and one state.
    if (cl->tok_cnt != 2) {
        cmdShowExpect(led_cmd_set, "all");
        return;
    }
    UINT32 state = 0;
    if (cmdMatchName("state", cl->curr[1].name, led_state_name, &state) != 0)
        return;
    // The standard mode comes first because an earlier "all" leaves the LEDs in the mode that
    // ignores changes. Unnamed numbers are included here, unlike in "mode" and "set".
    for (UINT32 n = 0; n < LED_NUM_VLEDS; n++) {
        rko_led_mode(n, LED_MODE_STD);
        rko_led_set(n, state);
        rko_led_mode(n, LED_MODE_NOT);  // the LEDs ignore changes until a mode is set again
    }
    // Only a steady "on" puts 255 in both values; off, slow and fast all put 0 there.
    if (state == LED_ON)
        rko_led_log(255, 255);
    else
        rko_led_log(0, 0);
}

void led_mode_cmd(void *arg)
{
    CMDLINE *cl = (CMDLINE *)arg;
    if (cl->tok_cnt < 2 || cl->tok_cnt > 3) {
        cmdShowExpect(led_cmd_set, "mode");
        return;
    }
    UINT32 low = 0, high = 0;
    if (!select_range(&cl->curr[1], &low, &high))
        return;
    // Showing comes before the snapshot test, so a snapshot's modes can be listed but not changed.
    if (cl->tok_cnt == 2) {
        show_table(low, high, true);
        return;
    }
    UINT32 mode = 0;
    if (cmdMatchName("mode", cl->curr[2].name, led_mode_name, &mode) != 0)
        return;
    if (cmdIsSnapshot(1))
        return;
    // Unnamed numbers inside a "*" range are skipped; for a single LED low equals high and the
    // loop runs once.
    for (UINT32 n = low; n <= high; n++)
        if (vled_name(n))
            rko_led_mode(n, mode);
}

void led_map_cmd(void *arg)
{
    CMDLINE *cl = (CMDLINE *)arg;
    if (cl->tok_cnt != 3) {
        cmdShowExpect(led_cmd_set, "map");
        return;
    }
    UINT32 set = 0, target = 0;
    // The second word is not looked at when the first fails to match, so one bad line gives one
    // match error.
    if (cmdMatchName("ledSet", cl->curr[1].name, led_map_set, &set) != 0 ||
        cmdMatchName("target", cl->curr[2].name, led_map_target, &target) != 0)
        return;
    if (cmdIsSnapshot(1))
        return;
    UINT32 status = rko_led_map(set, target);
    if (status != 0)
        cmdPrintf("ERROR 0x%08X mapping diagnostic LEDs to externally visible target", status);
}

// With one word it lists states, with two it sets them. After "led all" the LEDs are in
// LED_MODE_NOT, so a state set here has no effect until "led mode" gives them another mode.
void led_set_cmd(void *arg)
{
    CMDLINE *cl = (CMDLINE *)arg;
    if (cl->tok_cnt < 2 || cl->tok_cnt > 3) {
        cmdShowExpect(led_cmd_set, "set");
        return;
    }
    UINT32 low = 0, high = 0;
    if (!select_range(&cl->curr[1], &low, &high))
        return;
    if (cl->tok_cnt == 2) {
        show_table(low, high, false);
        return;
    }
    UINT32 state = 0;
    if (cmdMatchName("state", cl->curr[2].name, led_state_name, &state) != 0)
        return;
    // The state word is matched before this test, so a misspelt state is reported first on a
    // snapshot as well.
    if (cmdIsSnapshot(1))
        return;
    for (UINT32 n = low; n <= high; n++)
        if (vled_name(n))
            rko_led_set(n, state);
}

void led_names_cmd(void *)
{
    cmdPrintf("Names of all Virtual LEDs");
    cmdBanner('=');
    // Walking the numbers rather than the table lists the LEDs in numeric order whatever the order
    // of the rows.
    for (UINT32 n = 0; n < LED_NUM_VLEDS; n++) {
        const char *name = vled_name(n);
        if (name)
            cmdPrintf("%3u  %s", n, name);
    }
}

// The handlers check tok_cnt themselves, since "mode" and "set" take an optional last word. The
// KW_END row closes the set.
CMD_KEYWORD led_cmd_set[] = {
    {"led", nullptr, KW_SET, 0, 0, nullptr, "LED Control Commands", nullptr},
    {"all", "OFF|ON|SLOW|FAST", KW_CMD, 1, 0, led_all, "Set value of all LEDs", nullptr},
    {"mode", "<vled|*> [NOT|STD|DARK|EXT]", KW_CMD, 1, 0, led_mode_cmd,
     "Show (or set) LED operating mode.", nullptr},
    {"map", "HB|ERRORS ETH|TRUNK|UNMAP", KW_CMD, 2, 0, led_map_cmd,
     "Map internal LEDs to face plate.", nullptr},
    {"set", "<vled|*> [OFF|ON|SLOW|FAST]", KW_CMD, 1, 0, led_set_cmd,
     "Show (or change) current LED setting.", nullptr},
    {"names", nullptr, KW_CMD, 0, 0, led_names_cmd, "Show names of LEDs.", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 led_cmds(void)
{
    cmdAddSet(led_cmd_set);
    return 0;
}
