// line_peer: a test model of the line interfaces in a board process of its own. It reads a board
// file, makes the board's line connections and, on the first trunk with a cable, sends its line
// state and, every time the peer comes, a session of units numbered 0..N-1 (MTP2 message units
// carrying the number), each written to the board's capture. What it sees is printed a line
// each: "up", "down", "state 0xS", "unit K".
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "plat/be.h"
#include "plat/board_config.h"
#include "plat/lines.h"

namespace {

std::mutex g_lock;
std::condition_variable g_cv;
unsigned g_sessions = 0;  // peers that came
std::atomic<bool> g_up{false};
unsigned g_trunk = 0;

// An MTP2 message unit: BSN/BIB, FSN/FIB, length indicator, SIO, then the number.
size_t make_unit(uint32_t k, uint8_t *u)
{
    u[0] = 0x80;                          // BSN 0, BIB 1
    u[1] = (uint8_t)(0x80 | (k & 0x7F));  // FSN, FIB 1
    u[2] = 5;                             // LI: SIO and four octets
    u[3] = 0x03;                          // SIO: national-less, SCCP user part
    be_put32(u + 4, k);
    return 8;
}

void on_receive(void *, PLAT_CABLE *, const PLAT_LINE_MSG *m)
{
    if (m->type == PLAT_LINE_MSG_STATE)
        printf("state 0x%X\n", m->state);
    else if (m->type == PLAT_LINE_MSG_UNIT && m->len == 8) {
        plat_pcap_unit(plat_lines_pcap(), 0, (uint16_t)g_trunk, m->data, m->len);
        printf("unit %u\n", be_get32(m->data + 4));
    }
}

void on_link(void *, PLAT_CABLE *, int up)
{
    printf("%s\n", up ? "up" : "down");
    std::lock_guard<std::mutex> g(g_lock);
    g_up = up != 0;
    if (up)
        g_sessions++;
    g_cv.notify_all();
}

const PLAT_CABLE_OPS kOps = {on_receive, on_link};

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    PLAT_BOARD_CFG cfg;
    std::string err;
    uint32_t units = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--board" && !plat_board_cfg_load(&cfg, argv[i + 1], &err)) {
            fprintf(stderr, "line_peer: %s\n", err.c_str());
            return 2;
        }
        if (a == "--send")
            units = (uint32_t)strtoul(argv[i + 1], nullptr, 0);
    }
    if (cfg.cables.empty()) {
        fprintf(stderr, "line_peer: the board file names no cable\n");
        return 2;
    }
    g_trunk = cfg.cables[0].trunk;
    plat_trunk_attach(g_trunk, &kOps, nullptr);
    if (plat_lines_start(&cfg) != 0)
        return 1;
    unsigned done = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(g_lock);
            g_cv.wait(g, [&] { return g_sessions != done; });
            done = g_sessions;
        }
        for (uint32_t k = 0; k < units && g_up; k++) {
            PLAT_LINE_MSG m;
            memset(&m, 0, sizeof m);
            m.type = PLAT_LINE_MSG_UNIT;
            m.slots = 1u << 16;
            m.len = (uint16_t)make_unit(k, m.data);
            if (plat_trunk_send(g_trunk, &m) != 0)
                break;  // the peer went: the next session starts again
            plat_pcap_unit(plat_lines_pcap(), 1, (uint16_t)g_trunk, m.data, m.len);
        }
    }
}
