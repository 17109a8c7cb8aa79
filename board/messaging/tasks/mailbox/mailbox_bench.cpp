// Mailbox benchmark (a program, not a test): frames bounced between two tasks' mailboxes,
// against the kernel's USER-message ping-pong between two tasks measured in the same run. What
// counts is the ratio of the time per frame to the time per message.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench_pingpong.h"
#include "rko/cmd.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mailbox.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/trap.h"
#include "rko/vsock.h"

namespace {

using bench::now_ns;
using bench::pingpong;

long g_frames;  // mailbox transfers
long g_moved, g_failed;
uint64_t g_mb_start, g_mb_ns;
TCB *g_mba;
UINT32 g_ha, g_hb;
int g_ready;

// after the ping-pong: the mailboxes' turn
void start_mailboxes(void) { rko_send_msg(g_mba, SQE_PRIO_STANDARD, SVCQ_USER, nullptr); }

// ---- the mailboxes --------------------------------------------------------------------------

// attachKey 1: task A's socket, 2: task B's. A received frame goes straight back to the other
// mailbox in the descriptor it arrived in; a completed one is freed.
void mb_notif(UINT32 key, UINT32 type, RXTXD *r, UINT32 status)
{
    switch (type) {
    case VSOCK_NOTIF_ENABLED:
        g_ready++;
        return;
    case VSOCK_NOTIF_TXCOMPLETE:
        if (status != 0)
            g_failed++;
        rxtxd_deallocate(r);
        return;
    case VSOCK_NOTIF_RX:
        if (++g_moved >= g_frames) {
            g_mb_ns = now_ns() - g_mb_start;
            rxtxd_deallocate(r);
            return;
        }
        r->dstDevice = key == 1 ? g_hb : g_ha;
        if (vsockTx(key == 1 ? g_ha : g_hb, r, 0) != 0)
            g_failed++;
        return;
    default:
        return;
    }
}

void open_mailbox(const char *name, UINT32 key, UINT32 *h)
{
    vsockCreate(const_cast<char *>(name), h, 0);
    vsockAttach(*h, RESTYPE_MAILBOX, const_cast<char *>(MAIL_RES_NAME), key, nullptr, mb_notif, 0);
    int want = g_ready + 1;
    while (vsock_from_handle(*h)->state != VSOCK_DISABLED)
        rko_svcq_rcvd(rko_svcq_read());
    vsockEnable(*h, 0);
    while (g_ready < want)
        rko_svcq_rcvd(rko_svcq_read());
}

void start_frames(TCB *, void *)
{
    void *pool = nullptr;
    rxtxd_pool_create(&pool, 256, nullptr, nullptr);
    RXTXD *r = rxtxd_allocate(pool);
    memset(r->pData, 0x5A, 64);
    r->length = 64;
    r->dstDevice = g_hb;
    g_mb_start = now_ns();
    if (vsockTx(g_ha, r, 0) != 0)
        g_failed++;
}

void mba_main(void)
{
    open_mailbox("BENCH_A", 1, &g_ha);
    rko_reguser_msg(start_frames);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

void mbb_main(void)
{
    open_mailbox("BENCH_B", 2, &g_hb);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

void init_main(void)
{
    vsockTaskInit();
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}

bool boot_kernel()
{
    UINT32 (*const steps[])(void) = {log_init, mrg_init,  cpu_init,  gpmem_init, cmd_init,
                                      nobj_init, isr_init, task_init, trap_init, vsock_init};
    if (!bench::boot_kernel(steps, sizeof steps / sizeof steps[0]))
        return false;
    rko_task_create("init", init_main, 0, 0, 0, nullptr);
    rko_task_create("$mailbox", tsk_mail, 3, 0, 0, nullptr);
    // the mailboxes open first (more urgent), then wait for the ping-pong to finish; both pairs
    // run at equal priorities, so that every hand-over is a real switch through the ready ring
    g_mba = rko_task_create("mba", mba_main, 8, 0, 0, nullptr);
    rko_task_create("mbb", mbb_main, 8, 0, 0, nullptr);
    pingpong.done = start_mailboxes;
    return bench::pingpong_create() && g_mba != nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    long rounds = argc > 1 ? atol(argv[1]) : 100000;
    if (rounds < 10)
        rounds = 10;
#if defined(__powerpc__)
    const char *arch = "ppc32";
#else
    const char *arch = "host";
#endif
    pingpong.rounds = rounds / 2;
    g_frames = rounds;
    if (!boot_kernel()) {
        fprintf(stderr, "mailbox bench: the kernel did not boot\n");
        return 1;
    }
    task_dispatch_start();  // returns when every task waits
    if (pingpong.replies != pingpong.rounds || g_moved != g_frames || g_failed != 0 ||
        rkoctx.rkolog->log_count != 0) {
        fprintf(stderr,
                "mailbox bench: the run went wrong (%ld of %ld replies, %ld of %ld frames, %ld "
                "failed, %u log entries)\n",
                pingpong.replies, pingpong.rounds, g_moved, g_frames, g_failed, rkoctx.rkolog->log_count);
        for (UINT32 i = 0; i < rkoctx.rkolog->log_count && i < RKOLOG_ENTRIES; i++)
            fprintf(stderr, "  %s: %s\n", rkoctx.rkolog->log_area[i].func_name,
                    rkoctx.rkolog->log_area[i].log_text);
        return 1;
    }
    double msg_ns = bench::pingpong_msg_ns();
    double frame_ns = (double)g_mb_ns / (double)g_frames;
    printf("mailbox (%s, %ld frames): USER message ping-pong %.0f messages/s (%.1f ns each)\n",
           arch, g_frames, 1e9 / msg_ns, msg_ns);
    printf("  mailbox frames between two tasks: %.0f frames/s (%.1f ns each), ratio %.2f\n",
           1e9 / frame_ns, frame_ns, frame_ns / msg_ns);
    cpu_ctx_release_all();
    plat_ram_unmap();
    return 0;
}
