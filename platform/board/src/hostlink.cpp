// The board process's host link: window file over board memory, and the bell carried between the
// driver daemon and the board's models.
#include "plat/hostlink.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plat/cpu.h"
#include "plat/hostwin.h"
#include "plat/models.h"
#include "plat/ram.h"
#include "plat/spin.h"
#include "plat/regmap/qz9_cpld.h"

namespace {

struct HostLink {
    HOSTBELL bell;
    HOSTWIN_MAP window;
    bool present;
    char **argv;
    int wake[2]; // the core tells the bell thread that a bell waits for room in the socket
    std::atomic<unsigned> held{0}; // interrupts raised while the core was busy: 1 MSI, 2 INTx
};

HostLink g_link;

// Before GO: the CPLD registers the host wrote while the board was held. Only the host interrupt
// mode means anything to a board that has not started yet.
void regw_before_go(void *, uint32_t space, uint32_t offset, uint32_t value)
{
    if (space == HOSTBELL_CPLD && offset == QZ9_CPLD_OFF(hostIntMode))
        plat_cpld_set_host_int_mode((uint8_t)value);
}

void bell_interrupt(unsigned intx)
{
    // Never waits: one the socket cannot take yet goes with the bell thread once it can.
    hostwin_trace(g_link.window.base, HOSTWIN_TRACE_BOARD, HOSTWIN_HOP_BOARD_INTR, 0);
    int r = hostbell_send(&g_link.bell, HOSTBELL_INTR, intx, 0);
    if (r == 0 && hostbell_queued(&g_link.bell) > 0) {
        char b = 'w';
        (void)!write(g_link.wake[1], &b, 1); // a full pipe: the thread is woken already
    }
}

// The endpoint's interrupt moderation: what the core raises while it works goes as one interrupt
// when it goes idle (at once for a lone message, whose work ends there) or at its next tick.
void send_interrupt(void *, unsigned intx)
{
    g_link.held.fetch_or(intx ? 2u : 1u, std::memory_order_acq_rel);
}

void send_held(void)
{
    unsigned held = g_link.held.exchange(0, std::memory_order_acq_rel);
    if (held & 1u)
        bell_interrupt(0);
    if (held & 2u)
        bell_interrupt(1);
}

// The host reset the processor: the board process starts again from the beginning, as the board
// would (a daemon that owns the process restarts it itself and never sends this).
[[noreturn]] void processor_reset()
{
    printf("platform: processor reset by the host\n");
    fflush(stdout);
    hostbell_close(&g_link.bell);
    if (g_link.argv != nullptr) {
        execv("/proc/self/exe", g_link.argv);
#if defined(__powerpc__)
        // Under qemu-ppc the host cannot run the board's image by itself: through the emulator.
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (errno == ENOEXEC && n > 0) {
            exe[n] = 0;
            std::vector<char *> args{const_cast<char *>("qemu-ppc"), exe};
            for (char **a = g_link.argv + 1; *a != nullptr; a++)
                args.push_back(*a);
            args.push_back(nullptr);
            execvp("qemu-ppc", args.data());
        }
#endif
    }
    fprintf(stderr, "platform: cannot restart the board process (%s)\n", strerror(errno));
    _exit(3);
}

void bell_message(const HOSTBELL_MSG &m)
{
    if (m.kind != HOSTBELL_REGW)
        return;
    uint32_t space = HOSTBELL_REGW_SPACE(m.a), offset = HOSTBELL_REGW_OFFSET(m.a);
    if (space == HOSTBELL_CCSR && offset == HOSTBELL_MSIIR) {
        if (m.b == HOSTBELL_MSIIR_DOORBELL)
            hostwin_trace(g_link.window.base, HOSTWIN_TRACE_BOARD, HOSTWIN_HOP_BOARD_BELL, 0);
        if (m.b == HOSTBELL_MSIIR_NMI) {
            printf("platform: NMI request from the host\n");
            fflush(stdout);
        }
        plat_pic_msi_signal(m.b >> 29, 1u << ((m.b >> 24) & 31));
    } else if (space == HOSTBELL_CPLD && offset == QZ9_CPLD_OFF(mpcReset) &&
               (m.b & QZ9_MPCRESET_RESET)) {
        processor_reset();
    }
}

// Register writes from the host as they come, and the core's interrupts the socket could not
// take at once as soon as it has room.
void bell_loop()
{
    PLAT_SPIN spin = PLAT_SPIN_INIT;
    for (;;) {
        pollfd p[2] = {{hostbell_fd(&g_link.bell), hostbell_events(&g_link.bell), 0},
                       {g_link.wake[0], POLLIN, 0}};
        // While the host is busy with the board its next bell is looked for a little while
        // before the thread sleeps (the core is woken by it that much sooner).
        int n = plat_spin_poll(&spin, p, 2, -1, 0);
        if (n < 0 && errno != EINTR)
            p[0].revents = POLLERR;
        if (p[1].revents & POLLIN) {
            char buf[64];
            while (read(g_link.wake[0], buf, sizeof buf) > 0) {
            }
        }
        int r = hostbell_flush(&g_link.bell) == -EPIPE ? -EPIPE : 0;
        while (r == 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            HOSTBELL_MSG m;
            r = hostbell_recv(&g_link.bell, &m, 0);
            if (r > 0) {
                bell_message(m);
                r = 0;
            } else if (r == 0) {
                break;
            }
        }
        if (r < 0) {
            // The driver has gone: a board without its host bus stops.
            printf("platform: the host driver has gone; the board stops\n");
            fflush(stdout);
            _exit(0);
        }
    }
}

}  // namespace

extern "C" int plat_hostlink_present(void)
{
    return g_link.present ? 1 : 0;
}

extern "C" void plat_hostlink_restart(void)
{
    processor_reset();
}

extern "C" void plat_hostlink_args(char **argv)
{
    g_link.argv = argv;
}

extern "C" int plat_hostlink_start(const char *win, const char *bell)
{
    if ((win == nullptr || *win == 0) && (bell == nullptr || *bell == 0))
        return 0;
    if (win == nullptr || bell == nullptr || *win == 0 || *bell == 0) {
        fprintf(stderr, "platform: hostwin and hostbell are given together\n");
        return -1;
    }
    if (!plat_ram_contains(PLAT_HOSTLINK_WINDOW_ADDR, HOSTWIN_SIZE)) {
        fprintf(stderr, "platform: board memory ends below the host window (0x%08X-0x%08X)\n",
                PLAT_HOSTLINK_WINDOW_ADDR, PLAT_HOSTLINK_WINDOW_ADDR + HOSTWIN_SIZE - 1);
        return -1;
    }
    hostbell_init(&g_link.bell);
    int r = hostbell_board_start(&g_link.bell, bell, 0, -1, regw_before_go, nullptr);
    if (r != 0) {
        fprintf(stderr, "platform: no host driver at %s (%s)\n", bell, strerror(-r));
        return -1;
    }
    // The window replaces the board memory it covers.
    void *at = plat_ram_ptr(PLAT_HOSTLINK_WINDOW_ADDR);
    munmap(at, HOSTWIN_SIZE);
    r = hostwin_map_at(&g_link.window, win, 0, at);
    if (r != 0) {
        fprintf(stderr, "platform: cannot map the host window %s (%s)\n", win, strerror(-r));
        return -1;
    }
    if (pipe2(g_link.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "platform: cannot create the bell's wake-up pipe (%s)\n", strerror(errno));
        return -1;
    }
    g_link.present = true;
    plat_host_interrupt_hook(send_interrupt, nullptr);
    plat_cpu_set_quiet_hook(send_held);
    std::thread(bell_loop).detach();
    printf("platform: host window %s, bell %s\n", win, bell);
    return 0;
}
