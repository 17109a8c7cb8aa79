// The console's transports. Each received frame is one command line; each output line goes back
// as one frame to the transport and peer of the line being served, through an outbound queue
// drained from its head only, so output stays in order and waits out a full transmitter or a
// transport that is not enabled yet.
#include <stddef.h>
#include <string.h>

#include "contrans.h"
#include "rko/boardsvc.h"
#include "rko/fmt.h"
#include "rko/klog.h"
#include "rko/task.h"
#include "rko/timer.h"
#include "rko/vsock.h"

namespace {

struct TransportRow {
    UINT32 type;
    const char *resName;
    UINT32 channel;
};

/* The transport table; a row opens only when its resource type exists on this board. */
const TransportRow kRows[CON_T_COUNT] = {
    {RESTYPE_HBUS, "HBUS", QZCHAN_CONSOLE},
    {RESTYPE_UDP, "UDP", CON_UDP_PORT},
    {RESTYPE_SERIAL, "Serial", CON_SERIAL_CHANNEL},
};

TASK_VSOCK g_t[CON_T_COUNT];

// A transport whose resource is not there yet when the console starts (its server task is still
// starting: on a busy host, or a board clock faster than the host's, the console's start-up
// delay passes first) is looked for again, less and less often, as long as the console runs;
// otherwise the console would never be reachable on it.
constexpr UINT32 kRetryFirstMs = 500;
constexpr UINT32 kRetryMaxMs = 8000;
bool g_opened[CON_T_COUNT];
GPTIMER *g_retry;
UINT32 g_retry_ms;

const char *kFn = "con_vsock_notif";

void hold_self(void)
{
    rko_task_hold(nullptr, nullptr);
}

TASK_VSOCK *transport_of_key(UINT32 key)
{
    return key < CON_T_COUNT ? &g_t[key] : nullptr;
}

void free_frame(RXTXD *f)
{
    if (f)
        rxtxd_deallocate(f);
}

void open_one(CMD_CTL *ctl, UINT32 index)
{
    const TransportRow &row = kRows[index];
    TASK_VSOCK *t = &g_t[index];
    memset(t, 0, sizeof *t);
    t->index = index;
    t->type = row.type;
    t->addr.flags = RESA_SINGLEADDR;
    t->addr.demuxAddr[0].demuxValue = row.channel;
    t->addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
    t->lastrx = LAST_RX{row.channel, row.channel, 0, 0};
    rko_snformat(t->name, sizeof t->name, "%s_%s_%u", ctl->taskname, row.resName, row.channel);
    switch (row.type) {
    case RESTYPE_HBUS: ctl->hbus_vsock = t; break;
    case RESTYPE_UDP: ctl->udp_vsock = t; break;
    case RESTYPE_SERIAL: ctl->ser_vsock = t; break;
    default:
        rko_log("con_vsock_connect", "unknown resource type [0x%08X]", row.type);
        hold_self();
        return;
    }
    UINT32 st = vsockCreate(t->name, &t->handle, 0);
    if (st != 0) {
        rko_log("con_vsock_connect", "error [0x%08X] from vsockCreate", st);
        t->state = CON_TS_FAILED;
        return;
    }
    char resName[RES_NAME_LEN];
    rko_snformat(resName, sizeof resName, "%s", row.resName);
    st = vsockAttach(t->handle, row.type, resName, index, &t->addr, con_vsock_notif, 0);
    if (st != 0) {
        rko_log("con_vsock_connect", "error [0x%08X] from vsockAttach", st);
        t->state = CON_TS_FAILED;
        return;
    }
    t->state = CON_TS_ATTACHING;
}

/* Addressing of a reply: the last received frame's, turned around. */
void address_reply(const TASK_VSOCK *t, RXTXD *f)
{
    f->srcDemux = t->lastrx.dstDemux;
    f->srcDevice = t->lastrx.dstDevice;
    f->dstDemux = t->lastrx.srcDemux;
    f->dstDevice = t->lastrx.srcDevice;
}

RXTXD *line_frame(CMD_CTL *ctl, const TASK_VSOCK *t, const char *line)
{
    if (!ctl->buf_pool || !t)
        return nullptr;
    RXTXD *f = rxtxd_allocate(ctl->buf_pool);
    if (!f)
        return nullptr;  // a full pool drops output lines
    size_t n = strnlen(line, CON_LINE_MAX_CHARS);
    memcpy(f->pData, line, n);
    f->pData[n] = 0;
    f->length = (UINT32)n + 1;
    if (cmd_append_crlf((char *)f->pData))
        f->length++;
    f->userArea[CON_UA_MODE] = CON_MODE_NORM;
    f->userArea[CON_UA_TRANSPORT] = t->index;
    address_reply(t, f);
    return f;
}

void drain(CMD_CTL *ctl)
{
    while (RXTXD *f = (RXTXD *)del_head_own(&ctl->rxtxd_q, 0)) {
        TASK_VSOCK *t = f->userArea[CON_UA_MODE] == CON_MODE_NORM
                            ? transport_of_key(f->userArea[CON_UA_TRANSPORT])
                            : (TASK_VSOCK *)ctl->hbus_vsock;
        if (!t || t->state == CON_TS_FAILED || t->state == CON_TS_CREATED) {
            // Nowhere to go for good: a snapshot request fails at once, a line is dropped.
            if (f->userArea[CON_UA_MODE] == CON_MODE_SNAP)
                snap_tx_complete(f, VSOCK_ERR_STATE);
            else
                free_frame(f);
            continue;
        }
        if (t->state != CON_TS_ENABLED) {
            ins_head_own(f, &ctl->rxtxd_q, 0);  // leaves once the transport is enabled
            return;
        }
        UINT32 st = vsockTx(t->handle, f, 0);
        if (st == VSOCK_ERR_TX_FULL) {
            ins_head_own(f, &ctl->rxtxd_q, 0);
            return;
        }
        // Any other result: the layer has the frame and completes it with TX COMPLETE.
    }
}

void on_rx(CMD_CTL *ctl, TASK_VSOCK *t, RXTXD *f, UINT32 status)
{
    if (t->state != CON_TS_ENABLED) {
        rko_log(kFn, "[%s] invalid state (0x%08X) for RX notif", t->name, t->state);
        free_frame(f);
        return;
    }
    if (status != 0) {
        rko_log(kFn, "[%s] receive error [0x%08X]", t->name, status);
        free_frame(f);
        return;
    }
    if (!f)
        return;
    if (ctl->cmd_flags & CMD_FLAG_SNAPWAIT) {
        snap_rx_notif(t, f);
        return;
    }
    if (snap_is_stray_answer(t, f)) {
        free_frame(f);  // an answer nobody waits for is not a command line
        return;
    }
    char line[CON_RX_LINE_CHARS + 1];
    UINT32 n = f->length < CON_RX_LINE_CHARS ? f->length : CON_RX_LINE_CHARS;
    memcpy(line, f->pData, n);
    line[n] = '\0';
    switch (t->type) {
    case RESTYPE_UDP:
        cmd_remote_prompt(1);
        ctl->prompt_addr = f->dstDevice;
        break;
    case RESTYPE_HBUS:
    case RESTYPE_SERIAL:
        cmd_remote_prompt(0);
        break;
    default:
        rko_log(kFn, "unknown VSOCK type [0x%08X]", t->type);
        free_frame(f);
        hold_self();
        return;
    }
    ctl->curr_out = t;
    t->lastrx = LAST_RX{f->srcDemux, f->dstDemux, f->srcDevice, f->dstDevice};
    if (!cmd_line_busy())
        ctl->cmd_io.cmd_out_lines = 0;
    free_frame(f);
    cmd_proc(line);
}

void on_tx_complete(CMD_CTL *ctl, TASK_VSOCK *t, RXTXD *f, UINT32 status)
{
    if (t->state != CON_TS_ENABLED)
        rko_log(kFn, "[%s] invalid state (0x%08X) for TX COMPLETE notif", t->name, t->state);
    if (!f)
        return;
    UINT32 mode = f->userArea[CON_UA_MODE];
    if (mode == CON_MODE_NORM) {
        free_frame(f);
        drain(ctl);
    } else if (mode == CON_MODE_SNAP) {
        snap_tx_complete(f, status);
        drain(ctl);
    } else {
        rko_log(kFn, "[%s] unknown mode [0x%08X] on TX COMPLETE", t->name, mode);
        free_frame(f);
        hold_self();
    }
}

void send_line_op(CMD_CTL *, const char *line)
{
    vsock_sendline((char *)line);
}

const CMD_OUT_OPS kOutOps = {send_line_op};

}  // namespace

TASK_VSOCK *con_transport(UINT32 index)
{
    return transport_of_key(index);
}

void con_send_to(TASK_VSOCK *t, const char *line)
{
    CMD_CTL *ctl = cmd_console();
    if (!ctl || !t)
        return;
    if (RXTXD *f = line_frame(ctl, t, line))
        queue_tx(f);
}

// Opens the rows not opened yet whose resource type exists; whether a row still waits.
bool open_found(CMD_CTL *ctl)
{
    bool waiting = false;
    for (UINT32 i = 0; i < CON_T_COUNT; i++) {
        if (g_opened[i])
            continue;
        if (findResourceByType(kRows[i].type)) {
            g_opened[i] = true;
            open_one(ctl, i);
        } else {
            waiting = true;
        }
    }
    return waiting;
}

void retry_fired(GPTIMER *timer, void *)
{
    CMD_CTL *ctl = cmd_console();
    if (ctl != nullptr && open_found(ctl)) {
        g_retry_ms = g_retry_ms * 2 < kRetryMaxMs ? g_retry_ms * 2 : kRetryMaxMs;
        timer_start(timer, g_retry_ms, GPT_ONESHOT);
        return;
    }
    timer_destroy(timer);
    g_retry = nullptr;
}

extern "C" void con_vsock_start(void)
{
    CMD_CTL *ctl = cmd_console();
    if (!ctl)
        return;
    POOLPARM parm;
    memset(&parm, 0, sizeof parm);
    parm.bufcnt = CON_LINE_POOL_FRAMES;
    char pool_name[] = "$console outlines";
    if (rxtxd_pool_create(&ctl->buf_pool, CON_LINE_PAYLOAD, &parm, pool_name) != 0 ||
        !ctl->buf_pool) {
        rko_log("con_vsock_start", "unable to create command buffer pool [0x%08X]",
                RXTXD_ERR_NO_MEMORY);
        hold_self();
        return;
    }
    ctl->out_ops = &kOutOps;
    memset(g_t, 0, sizeof g_t);
    memset(g_opened, 0, sizeof g_opened);
    g_retry = nullptr;  // a timer of an earlier start went with its board
    if (open_found(ctl)) {
        g_retry_ms = kRetryFirstMs;
        g_retry = timer_create(nullptr, retry_fired);
        if (g_retry != nullptr)
            timer_start(g_retry, g_retry_ms, GPT_ONESHOT);
    }
}

extern "C" const RKO_CONSOLE_TRANSPORTS rko_vsock_console_transports = {snap_init,
                                                                         con_vsock_start};

extern "C" void vsock_sendline(char *line)
{
    CMD_CTL *ctl = cmd_console();
    if (!ctl || !line)
        return;
    // Lines from before the first received line have nowhere to go.
    TASK_VSOCK *t = (TASK_VSOCK *)ctl->curr_out;
    if (!t || t < &g_t[0] || t >= &g_t[CON_T_COUNT])
        return;
    if (RXTXD *f = line_frame(ctl, t, line))
        queue_tx(f);
}

extern "C" void queue_tx(RXTXD *rxtxd)
{
    CMD_CTL *ctl = cmd_console();
    if (!ctl || !rxtxd)
        return;
    ins_tail_own(rxtxd, &ctl->rxtxd_q, 0);
    drain(ctl);
}

extern "C" void con_vsock_notif(UINT32 attachKey, UINT32 notifType, RXTXD *f, UINT32 status)
{
    CMD_CTL *ctl = cmd_console();
    TASK_VSOCK *t = transport_of_key(attachKey);
    if (!ctl || !t) {
        rko_log(kFn, "unknown transport [0x%08X]", attachKey);
        free_frame(f);
        return;
    }
    switch (notifType) {
    case VSOCK_NOTIF_RX:
        on_rx(ctl, t, f, status);
        return;
    case VSOCK_NOTIF_TXCOMPLETE:
        on_tx_complete(ctl, t, f, status);
        return;
    case VSOCK_NOTIF_ENABLED:
        if (t->state != CON_TS_ENABLING) {
            rko_log(kFn, "[%s] invalid state (0x%08X) for ENABLED notif", t->name, t->state);
        } else if (status == 0) {
            t->state = CON_TS_ENABLED;
            drain(ctl);
        } else {
            t->state = CON_TS_FAILED;
            rko_log(kFn, "[%s] failed to enable [0x%08X]", t->name, status);
        }
        break;
    case VSOCK_NOTIF_ATTACHED:
        if (t->state != CON_TS_ATTACHING) {
            rko_log(kFn, "[%s] invalid state (0x%08X) for ATTACH notif", t->name, t->state);
        } else if (status == 0) {
            UINT32 st = vsockEnable(t->handle, 0);
            if (st == 0) {
                t->state = CON_TS_ENABLING;
            } else {
                t->state = CON_TS_FAILED;
                rko_log(kFn, "[%s] error [0x%08X] from vsockEnable", t->name, st);
            }
        } else {
            t->state = CON_TS_FAILED;
            rko_log(kFn, "[%s] failed to attach [0x%08X]", t->name, status);
        }
        break;
    case VSOCK_NOTIF_DISABLED:
        rko_log(kFn, "[%s] DISABLE notification", t->name);
        free_frame(f);
        hold_self();
        return;
    case VSOCK_NOTIF_DETACHED:
        rko_log(kFn, "[%s] DETACH notification", t->name);
        free_frame(f);
        hold_self();
        return;
    default:
        rko_log(kFn, "[%s] unknown notification type [0x%08X]", t->name, notifType);
        break;
    }
    free_frame(f);
}
