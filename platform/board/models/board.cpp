// The qzk9 board's models as one set, and the LED panel they light.
#include <mutex>
#include <stdio.h>

#include "duart_int.h"
#include "models_int.h"
#include "plat/qe_line.h"
#include "plat/cpu.h"
#include "plat/models.h"
#include "plat/board_devices.h"
#include "plat/regmap/qz9_cpld.h"

namespace {

// Builds the board's models as one set and tears them down again. plat_models_create makes the
// models, registers their address ranges, opens the serial line, wires the interrupts, then adds
// the board devices, Ethernet and entropy. Many plat_ calls just forward to a model in g_board and
// do nothing while it is absent. The LED panel is derived state: panel_update recomputes it from
// the guts and CPLD registers plus the Ethernet port signals, and records changes under the
// panel's own mutex.
struct Board {
    CpldState *cpld;
    PicState *pic;
    GutsState *guts;
    L2State *l2;
    FlashState *flash;
    DuartState *duart;
    DuartLine *serial_line;
    QeState *qe;
    PexState *pex;
    FramerState *framer;
    TsiState *tsi;
    EtsecState *etsec[2];
    EntropyState *entropy;
};

// Kept apart from Board, so the last panel and its history stay readable after destroy_all. mu
// guards the other three fields.
struct Panel {
    std::mutex mu;
    PLAT_LED_PANEL now;
    std::vector<PLAT_LED_PANEL> history;
    uint8_t eth_signals;
};

Board g_board;

// Lives outside Board, so a hook installed before plat_models_create survives the destroy_all that
// call starts with.
struct HostIntHook {
    void (*fn)(void *ctx, unsigned intx);
    void *ctx;
} g_host_int;

// Reports the PIC's output pin as intx 0; host_int_from_window reports 1, so one hook can tell the
// two sources apart.
void host_int_from_pin(void *, unsigned)
{
    if (g_host_int.fn != nullptr)
        g_host_int.fn(g_host_int.ctx, 0);
}

void host_int_from_window(void *, unsigned)
{
    if (g_host_int.fn != nullptr)
        g_host_int.fn(g_host_int.ctx, 1);
}

Panel &panel()
{
    static Panel *p = new Panel;  // never destroyed: may be read after the models are gone
    return *p;
}

bool same(const PLAT_LED_PANEL &a, const PLAT_LED_PANEL &b)
{
    return a.sys == b.sys && a.eth == b.eth && a.trunk == b.trunk;
}

// Leaves the lamps of an absent model dark. Takes no lock itself: panel_update calls it with the
// panel's mutex held.
PLAT_LED_PANEL compute(uint8_t eth_signals)
{
    PLAT_LED_PANEL p{};
    if (g_board.guts)
        p.sys = guts_portf_low_outputs(g_board.guts) & QZ9_SYSLED_ALL;
    if (g_board.cpld) {
        uint8_t eth = cpld_eth_led(g_board.cpld);
        uint8_t trunk = cpld_trunk_led(g_board.cpld);
        for (unsigned n = 0; n < QZ9_NUM_ETHLED; n++) {
            uint8_t handover = n < 4 ? QZ9_ETHLED_HANDOVER_0_3 : QZ9_ETHLED_HANDOVER_4_5;
            // With its handover bit set an LED follows the port signal, otherwise its own register
            // bit. For n = 2 under handover, eth_signals 0x04 gives (0x04 >> 2) & 1 = 1, so bit 2
            // of p.eth is set.
            bool lit = (eth & handover) ? ((eth_signals >> n) & 1) : (eth & qz9_ethled_bit(n)) != 0;
            if (lit)
                p.eth |= (uint8_t)(1u << n);
        }
        // Trunk bits are active low: a clear register bit is a lit LED. LEDs count from 1 but
        // panel bits from 0, so LED 3 sets 0x04.
        for (unsigned n = 1; n <= QZ9_NUM_TRUNKLED; n++)
            if (!(trunk & qz9_trunkled_bit(n)))
                p.trunk |= (uint8_t)(1u << (n - 1));
    }
    return p;
}

void destroy_etsecs()
{
    for (EtsecState *&e : g_board.etsec) {
        if (e == nullptr)
            continue;
        const PLAT_DEV *devs[2];
        unsigned n = etsec_devs(e, devs);
        for (unsigned i = 0; i < n; i++)
            plat_dev_remove(devs[i]);
        etsec_free(e);
        e = nullptr;
    }
}

// Also cleans up a partly built board: absent models are skipped, and plat_dev_remove may be given
// a device that was never added. Each model's range is removed before its memory is freed, so no
// access is routed to a freed model.
void destroy_all()
{
    destroy_etsecs();
    if (g_board.entropy) {
        plat_dev_remove(entropy_dev(g_board.entropy));
        entropy_free(g_board.entropy);
    }
    plat_board_devices_destroy();
    if (g_board.pic) {
        pic_detach(g_board.pic);
        plat_dev_remove(pic_dev(g_board.pic));
        pic_free(g_board.pic);
    }
    // The CPLD forwards some register accesses to board_tsi(), so it has to go before the TSI
    // model is freed.
    if (g_board.cpld) {
        plat_dev_remove(cpld_dev(g_board.cpld));
        cpld_free(g_board.cpld);
    }
    if (g_board.guts) {
        plat_dev_remove(guts_dev(g_board.guts));
        guts_free(g_board.guts);
    }
    if (g_board.pex) {
        plat_dev_remove(pex_dma_dev(g_board.pex));
        plat_dev_remove(pex_out_dev(g_board.pex));
        pex_free(g_board.pex);
        g_board.pex = nullptr;
    }
    if (g_board.l2) {
        plat_dev_remove(l2_dev(g_board.l2));
        l2_free(g_board.l2);
    }
    if (g_board.flash) {
        plat_dev_remove(flash_dev(g_board.flash));
        flash_free(g_board.flash);
    }
    if (g_board.qe) {
        plat_dev_remove(qe_dev(g_board.qe));
        qe_free(g_board.qe);
    }
    if (g_board.tsi) {
        plat_dev_remove(tsi_dev(g_board.tsi));
        tsi_free(g_board.tsi);
    }
    if (g_board.framer) {
        plat_dev_remove(framer_dev(g_board.framer));
        framer_free(g_board.framer);
    }
    duart_line_close(g_board.serial_line);  // its reader thread feeds the DUART: stop it first
    if (g_board.duart) {
        plat_dev_remove(duart_dev(g_board.duart));
        duart_free(g_board.duart);
    }
    // Clears the remaining pointers, so a second destroy finds no model to free.
    g_board = Board{};
}

bool add(const PLAT_DEV *dev)
{
    if (plat_dev_add(dev) == 0)
        return true;
    fprintf(stderr, "platform: the %s model's range 0x%08X-0x%08X is taken\n", dev->name, dev->base,
            dev->base + dev->size - 1);
    return false;
}

}  // namespace

CpldState *board_cpld(void)
{
    return g_board.cpld;
}

TsiState *board_tsi(void)
{
    return g_board.tsi;
}

// Adds a history entry only when the lamps differ from the last panel. An empty history forces an
// entry, so a new board records its starting state even if it equals the previous board's.
void panel_update(void)
{
    Panel &p = panel();
    std::lock_guard<std::mutex> l(p.mu);
    PLAT_LED_PANEL n = compute(p.eth_signals);
    if (same(n, p.now) && !p.history.empty())
        return;
    p.now = n;
    p.history.push_back(n);
}

int plat_models_create(const PLAT_BOARD_CFG &cfg)
{
    destroy_all();
    {
        Panel &p = panel();
        std::lock_guard<std::mutex> l(p.mu);
        p.history.clear();
        p.eth_signals = 0;
    }
    g_board.cpld = cpld_create(cfg);
    g_board.pic = pic_create();
    g_board.guts = guts_create();
    g_board.l2 = l2_create();
    g_board.flash = flash_create(cfg);
    if (!g_board.flash) {
        fprintf(stderr, "platform: the flash model cannot be created\n");
        destroy_all();
        return -1;
    }
    g_board.duart = duart_create();
    g_board.qe = qe_create();
    g_board.pex = pex_create();
    g_board.framer = framer_create();
    g_board.tsi = tsi_create();
    if (!g_board.framer || !g_board.tsi || !g_board.cpld || !g_board.pic || !g_board.guts || !g_board.l2 || !g_board.duart ||
        !g_board.qe || !g_board.pex) {
        fprintf(stderr, "platform: no memory for the board's models\n");
        destroy_all();
        return -1;
    }
    plat_qe_tdm_loop((int)cfg.qe_loop);  // the board file's loop of the QE stream
    // The chain stops at the first refused range, so one conflict is reported and the later models
    // are not added.
    bool ok = add(cpld_dev(g_board.cpld));
    ok = ok && add(pic_dev(g_board.pic));
    ok = ok && add(guts_dev(g_board.guts));
    ok = ok && add(l2_dev(g_board.l2));
    ok = ok && add(flash_dev(g_board.flash));
    ok = ok && add(qe_dev(g_board.qe));
    ok = ok && add(framer_dev(g_board.framer));
    ok = ok && add(tsi_dev(g_board.tsi));
    ok = ok && add(duart_dev(g_board.duart));
    ok = ok && add(pex_dma_dev(g_board.pex)) && add(pex_out_dev(g_board.pex));
    if (ok) {
        std::string err;
        // Opening can change the terminal's settings or create a link on disk, so it waits until
        // the ranges above are accepted.
        g_board.serial_line = duart_line_open(cfg.serial, &err);
        if (!g_board.serial_line)
            fprintf(stderr, "platform: %s\n", err.c_str());
        ok = g_board.serial_line != nullptr;
    }
    if (!ok) {
        destroy_all();
        return -1;
    }
    pic_attach(g_board.pic);
    pic_set_out_pin(g_board.pic, host_int_from_pin, nullptr);
    pex_set_host_int(g_board.pex, host_int_from_window, nullptr);
    // The reader thread pushes into the DUART from its first byte, so it starts last, once the
    // UART knows its line.
    duart_connect(g_board.duart, g_board.serial_line);
    duart_line_start(g_board.serial_line, g_board.duart);
    panel_update();
    if (cfg.board_devices && plat_board_devices_create(cfg) != 0) {
        destroy_all();
        return -1;
    }
    for (unsigned port = 0; port < 2; port++) {
        g_board.etsec[port] = etsec_create(port);
        const PLAT_DEV *devs[2];
        // A failed create counts as zero devices, which makes ok false and tears the board down.
        unsigned n = g_board.etsec[port] ? etsec_devs(g_board.etsec[port], devs) : 0;
        ok = n > 0;
        for (unsigned i = 0; i < n; i++)
            ok = ok && add(devs[i]);
        if (!ok) {
            destroy_all();
            return -1;
        }
    }
    g_board.entropy = entropy_create();
    if (!add(entropy_dev(g_board.entropy))) {
        destroy_all();
        return -1;
    }
    return 0;
}

void plat_models_destroy(void)
{
    destroy_all();
}

PLAT_LED_PANEL plat_led_panel(void)
{
    Panel &p = panel();
    std::lock_guard<std::mutex> l(p.mu);
    return p.now;
}

std::vector<PLAT_LED_PANEL> plat_led_panel_history(void)
{
    Panel &p = panel();
    std::lock_guard<std::mutex> l(p.mu);
    return p.history;
}

void plat_led_panel_clear_history(void)
{
    Panel &p = panel();
    std::lock_guard<std::mutex> l(p.mu);
    // Keeps the current panel as the one entry, so an unchanged update afterwards adds nothing.
    p.history.assign(1, p.now);
}

void plat_led_panel_set_eth_signals(uint8_t lit)
{
    {
        // This scope releases the mutex before panel_update locks it again; std::mutex is not
        // recursive, so holding it would deadlock.
        Panel &p = panel();
        std::lock_guard<std::mutex> l(p.mu);
        p.eth_signals = lit;
    }
    panel_update();
}

// The values go into the registers as given, where an on switch reads 0: sw1 = 0xFE means switch 1
// alone is on. The configuration's dip word has the opposite sense.
void plat_cpld_set_dip(uint8_t sw1, uint8_t sw2)
{
    if (g_board.cpld)
        cpld_set_dip(g_board.cpld, sw1, sw2);
}

void plat_cpld_set_host_int_mode(uint8_t mode)
{
    if (g_board.cpld)
        cpld_set_host_int_mode(g_board.cpld, mode);
}

void plat_guts_set_porpllsr(uint32_t value)
{
    if (g_board.guts)
        guts_set_porpllsr(g_board.guts, value);
}

void plat_pic_msi_signal(unsigned reg, uint32_t bits)
{
    if (g_board.pic)
        pic_msi_signal(g_board.pic, reg, bits);
}

void plat_host_interrupt_hook(void (*fn)(void *ctx, unsigned intx), void *ctx)
{
    g_host_int = HostIntHook{fn, ctx};
}

int plat_pic_output(void)
{
    return g_board.pic ? pic_output(g_board.pic) : 0;
}

int plat_pic_critical_output(void)
{
    return g_board.pic ? pic_critical_output(g_board.pic) : 0;
}

void plat_flash_inject_error(uint8_t status_bits, int on_erase)
{
    if (g_board.flash)
        flash_inject_error(g_board.flash, status_bits, on_erase != 0);
}

void plat_flash_set_stuck_busy(int stuck)
{
    if (g_board.flash)
        flash_set_stuck_busy(g_board.flash, stuck != 0);
}

void plat_flash_load(uint32_t offset, const void *data, uint32_t length)
{
    if (g_board.flash)
        flash_load(g_board.flash, offset, data, length);
}

void plat_flash_peek(uint32_t offset, void *data, uint32_t length)
{
    if (g_board.flash)
        flash_peek(g_board.flash, offset, data, length);
}

PLAT_FLASH_COUNTS plat_flash_counts(void)
{
    return g_board.flash ? flash_counts(g_board.flash) : PLAT_FLASH_COUNTS{};
}

int plat_flash_configure(const PLAT_BOARD_CFG &cfg)
{
    // Created before the old model is touched, so a failure here leaves the old flash in service.
    FlashState *n = flash_create(cfg);
    if (!n)
        return -1;
    if (g_board.flash) {
        plat_dev_remove(flash_dev(g_board.flash));
        flash_free(g_board.flash);
    }
    g_board.flash = n;
    if (!add(flash_dev(n))) {
        // The old model is already gone, so the board is left without flash and the other flash
        // calls do nothing.
        flash_free(n);
        g_board.flash = nullptr;
        return -1;
    }
    return 0;
}
