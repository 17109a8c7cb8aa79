// The trunk layer's context and entry points: the board's T1/E1 context, the trunk states with
// their LEDs, the default configurations, and the t1e1_ functions through which the switch layer
// and task modules configure, command and query trunks.
#include <string.h>

#include "rko/framer.h"
#include "rko/gpmem.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/sysinfo.h"

// Null until the first t1e1_init has allocated and filled the context. t1e1_framer and
// t1e1_carrier_types test for that, so calls made earlier get a range error or an empty list.
RKOT1E1 *rkot1e1;

namespace {

// One trunk state: its printed name, the value given to rko_led_set and the carrier state stored
// in syncState.
struct StateRow {
    const char *name;
    UINT32 led;
    UINT32 sync;
};

// Indexed by the state number itself, so the rows must stay in the order of the state values; a
// row inserted in the middle would shift the name, LED and carrier state of those after it.
const StateRow kStates[] = {
    {"INIT", 0, CARRIER_NONE},
    {"DISABLED", 0, CARRIER_NONE},
    {"NO CONNECT", 0x80000002u, CARRIER_LOST},
    {"NO SYNC", 0x80000003u, CARRIER_NOSYNC},
    {"SYNC", 1, CARRIER_SYNC},
    {"IRQ OVERFLOW", 0x80000002u, CARRIER_LOST},
};

// Stricter than testing for T1E1_MODE_NONE: a mode value outside these three also counts as not
// configured.
bool configured_mode(UINT32 mode)
{
    return mode == T1E1_MODE_T1 || mode == T1E1_MODE_E1 || mode == T1E1_MODE_J1;
}

// May return null when there is no system information, so callers have to test it.
SYSLAYOUT *layout()
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? &si->layout : nullptr;
}

// What an entry point needs of the trunk's line mode.
enum ModeNeed { kAnyMode, kModeSet, kConfigured };

// The size, the trunk number, then its mode: the checks every entry point makes first.
UINT32 check(UINT32 size, UINT32 need, UINT32 framer_num, T1E1_FRAMER **f, ModeNeed mode = kAnyMode)
{
    if (size < need)
        return T1E1_ERR_SIZE;
    *f = t1e1_framer(framer_num);
    if (*f == nullptr)
        return T1E1_ERR_RANGE;
    // kModeSet refuses just an unset mode, kConfigured refuses whatever is not T1, E1 or J1, and
    // kAnyMode leaves the mode for the caller to judge. *f is filled in even when the mode is
    // refused.
    bool refused = mode == kModeSet ? (*f)->mode == T1E1_MODE_NONE
                                    : mode == kConfigured && !configured_mode((*f)->mode);
    return refused ? T1E1_ERR_MODE : 0;
}

// The rows are positional and must follow the order of the structure's members. The lambda is
// there because t1e1_carrier_types takes a void pointer and the table entry a byte pointer.
const HWSTREAM_FRAMER_OPS kStreamOps = {
    [](UINT8 *types, UINT32 size) -> UINT32 { return t1e1_carrier_types(types, size); },
    t1e1_set_fsc,
    framer_idle_on,
    framer_idle_off,
};

}  // namespace

extern "C" T1E1_FRAMER *t1e1_framer(UINT32 framer_num)
{
    // Trunk numbers count from 1. With four framers, 1 to 4 select records 0 to 3, while 0 and 5
    // give null.
    if (rkot1e1 == nullptr || framer_num == 0 || framer_num > rkot1e1->framer_count)
        return nullptr;
    return &rkot1e1->framer[framer_num - 1];
}

extern "C" const char *t1e1_state_name(UINT32 state)
{
    return state < sizeof kStates / sizeof kStates[0] ? kStates[state].name : "UNKNOWN";
}

// The middle argument is ignored. A trunk without a mode is refused with nothing changed.
extern "C" UINT32 t1e1_state_change(T1E1_FRAMER *framer, UINT32, UINT32 new_state)
{
    if (framer->mode == T1E1_MODE_NONE)
        return T1E1_ERR_UNCONFIGURED;
    // The state is stored before it is looked up, so an unknown value is kept and logged while the
    // LED and syncState stay as they were. The result is 0 either way.
    framer->status.state = new_state;
    if (new_state < sizeof kStates / sizeof kStates[0]) {
        rko_led_set(framer->led, kStates[new_state].led);
        framer->status.syncState = kStates[new_state].sync;
    } else {
        rko_log("t1e1_state_change", "unknown trunk state [0x%08X] for trunk number %u",
                new_state, framer->lframer_num);
    }
    return 0;
}

extern "C" void t1e1_config_dflt(UINT32 device_type, void *cfg)
{
    QzT1E1ConfigEx *c = (QzT1E1ConfigEx *)cfg;
    memset(c, 0, sizeof *c);
    // An unknown type leaves the record all zero. For the known types the std part also stays
    // zero, so framing and coding must come from the caller.
    if (device_type != T1E1_MODE_E1 && device_type != T1E1_MODE_T1 && device_type != T1E1_MODE_J1)
        return;
    memset(c->txPulseMask, 0xFF, sizeof c->txPulseMask);
    c->rxInputThresh = 2;
    c->rxSlicerThresh = 2;
    c->pulseDetect = 0x0A;
    c->pulseRecovery = 0x15;
    c->idle = 0x55;
    if (device_type == T1E1_MODE_E1) {
        c->alarmDetect = 0x0A;
        c->autoEnable = 0x71;
        c->spareBits = 0x0F;
        c->spareNational = 0x1F;
    } else if (device_type == T1E1_MODE_T1) {
        c->autoEnable = 0x19;
        c->selectSync = 0;
    } else {
        c->alarmDetect = 0x40;
        c->selectSync = 3;
    }
}

// The record's framing belongs to the mode it is for: one that does not is refused before the
// framer is touched, so that the line runs on as it was.
static bool valid_framing(UINT32 device_type, UINT8 fm)
{
    // The range test depends on the four E1 framing values being consecutive, from CCS to CASCRC.
    if (device_type == T1E1_MODE_E1)
        return fm >= T1E1_FRAME_CCS && fm <= T1E1_FRAME_CASCRC;
    // J1 is held to the same framings as T1.
    return fm == T1E1_FRAME_D4 || fm == T1E1_FRAME_ESF || fm == T1E1_FRAME_F4 || fm == T1E1_FRAME_F72;
}

// Checks size, trunk, mode and framing in that order, all before the lock is taken. A size above
// the extended record is accepted, but no more than QZT1E1_CONFIGEX_BYTES is read.
extern "C" UINT32 t1e1_config(UINT32 framer_num, UINT32 device_type, const void *cfg, UINT32 size)
{
    // Only the two record sizes: anything between would be read past the caller's data.
    if (size < QZT1E1_CONFIG_BYTES || (size > QZT1E1_CONFIG_BYTES && size < QZT1E1_CONFIGEX_BYTES))
        return T1E1_ERR_SIZE;
    T1E1_FRAMER *f = t1e1_framer(framer_num);
    if (f == nullptr) {
        SYSLAYOUT *l = layout();
        // True when bit 0x02 is set and bit 0x04 clear: 0x02 and 0x03 match, 0x06 does not.
        // t1e1_init skips the chips on the same test, so a trunk number the board's layout does
        // have gets this more precise error.
        if (l != nullptr && (l->pci & 0x06) == 0x02 && framer_num != 0 && framer_num <= l->networks)
            return T1E1_ERR_NO_REAR_IO;
        return T1E1_ERR_RANGE;
    }
    if (!configured_mode(device_type))
        return T1E1_ERR_MODE;  // refused before anything is stored
    QzT1E1ConfigEx c;
    if (size == QZT1E1_CONFIG_BYTES) {
        // The defaults go in first because t1e1_config_dflt clears the whole record; the short
        // record then overlays the std part and the extended fields keep their defaults.
        t1e1_config_dflt(device_type, &c);
        memcpy(&c, cfg, QZT1E1_CONFIG_BYTES);
    } else {
        memcpy(&c, cfg, QZT1E1_CONFIGEX_BYTES);
    }
    if (!valid_framing(device_type, c.std.frameMode)) {
        rko_log("t1e1_config", "framing mode %u is not one of the %s modes", c.std.frameMode,
                device_type == T1E1_MODE_E1 ? "E1" : "T1");
        return T1E1_ERR_PARAM;
    }
    // Held across the store, the programming and any rollback, so another holder of the lock does
    // not meet a half-changed trunk.
    framer_lock(f);
    const QzT1E1ConfigEx was = f->config;
    const UINT32 wasMode = f->mode;
    f->config = c;
    f->mode = device_type;
    // The configure routines are handed no record, just the framer, so config and mode must be
    // stored before the call. J1 takes the T1 routine.
    UINT32 st = device_type == T1E1_MODE_E1 ? framer_config_e1(f, 0) : framer_config_t1(f, 0);
    if (st != 0 && configured_mode(wasMode)) {
        // refused part-way (a value the framer checks as it goes): the line as it was
        f->config = was;
        f->mode = wasMode;
        // The old mode picks the routine that puts the old line back. The outcome of this second
        // attempt is not reported; st still carries the error that refused the new settings.
        if ((wasMode == T1E1_MODE_E1 ? framer_config_e1(f, 0) : framer_config_t1(f, 0)) == 0)
            framer_syncstate(f, nullptr);
    } else if (st == 0) {
        framer_syncstate(f, nullptr);
    }
    framer_unlock(f);
    return st;
}

extern "C" UINT32 t1e1_ctrl(UINT32 framer_num, UINT32, const void *ctlcar, UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, sizeof(QzT1E1_ControlCarrier), framer_num, &f, kConfigured);
    if (st != 0)
        return st;
    const QzT1E1_ControlCarrier *cc = (const QzT1E1_ControlCarrier *)ctlcar;
    framer_lock(f);
    st = f->mode == T1E1_MODE_E1 ? framer_ctrl_e1(f, cc) : framer_ctrl_t1(f, cc);
    framer_unlock(f);
    return st;
}

extern "C" UINT32 t1e1_cmd(UINT32 framer_num, UINT32, const void *cmd, UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, sizeof(QzT1E1Cmd), framer_num, &f, kConfigured);
    if (st != 0)
        return st;
    // Passed on without taking the lock here, unlike t1e1_ctrl.
    return framer_cmd(f, (const QzT1E1Cmd *)cmd);
}

extern "C" UINT32 t1e1_status(UINT32 framer_num, UINT32, UINT32 clr_counts, void *cstat,
                              UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, QZT1E1_CSTAT_BYTES, framer_num, &f, kModeSet);
    if (st != 0)
        return st;
    return framer_carrier_status(f, clr_counts, (UINT8 *)cstat);
}

extern "C" UINT32 t1e1_perf(UINT32 framer_num, UINT32, UINT32 clr_counts, void *perf, UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, QZT1E1_PERF_BYTES, framer_num, &f, kModeSet);
    if (st != 0)
        return st;
    return framer_perf_report(f, clr_counts, (UINT8 *)perf);
}

extern "C" UINT32 t1e1_ch_cfg(UINT32 framer_num, UINT32, const void *cfgchan, UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, sizeof(QzT1E1_ConfigChannel), framer_num, &f);
    if (st != 0)
        return st;
    // E1 is sent off before the mode test and without the lock; for T1 and J1 the lock is taken
    // here.
    if (f->mode == T1E1_MODE_E1)
        return framer_ch_cfg_e1(f, (const QzT1E1_ConfigChannel *)cfgchan);
    if (!configured_mode(f->mode))
        return T1E1_ERR_MODE;
    framer_lock(f);
    st = framer_ch_cfg_t1(f, (const QzT1E1_ConfigChannel *)cfgchan);
    framer_unlock(f);
    return st;
}

extern "C" UINT32 t1e1_ch_status(UINT32 framer_num, UINT32, void *chanstat, UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, QZT1E1_CHSTAT_BYTES, framer_num, &f);
    if (st != 0)
        return st;
    if (f->mode == T1E1_MODE_E1)
        return framer_ch_status_e1(f, (UINT8 *)chanstat);
    if (!configured_mode(f->mode))
        return T1E1_ERR_MODE;
    return framer_ch_status_t1(f, (UINT8 *)chanstat);
}

extern "C" UINT32 t1e1_supervise(UINT32 framer_num, UINT32, const void *, UINT32 size)
{
    T1E1_FRAMER *f;
    UINT32 st = check(size, sizeof(QzT1E1_SupvCarrier), framer_num, &f);
    if (st != 0)
        return st;
    // The supervision record is not read: a configured trunk answers that the service is not
    // offered, an unconfigured one that the mode is wrong.
    return configured_mode(f->mode) ? T1E1_ERR_NOT_OFFERED : T1E1_ERR_MODE;
}

extern "C" UINT32 t1e1_carrier_types(void *types, UINT32 size)
{
    if (size < sizeof(QzT1E1Types))
        return T1E1_ERR_SIZE;
    QzT1E1Types *t = (QzT1E1Types *)types;
    memset(t, 0, sizeof *t);
    UINT32 n = rkot1e1 != nullptr ? rkot1e1->framer_count : 0;
    t->count = (UINT8)n;
    // The loop stops at the end of the mode array even if there are more framers. Without a
    // context the count is 0 and the call still succeeds.
    for (UINT32 i = 0; i < n && i < sizeof t->mode; i++)
        t->mode[i] = (UINT8)rkot1e1->framer[i].mode;
    return 0;
}

extern "C" UINT32 t1e1_set_fsc(UINT32 framer_num)
{
    T1E1_FRAMER *f = t1e1_framer(framer_num);
    if (f == nullptr)
        return T1E1_ERR_RANGE;
    return framer_set_fsc(f);
}

extern "C" UINT32 t1e1_init(RKOCOMP *component)
{
    SYSLAYOUT *l = layout();
    UINT32 pci = l != nullptr ? l->pci : 0;
    // A missing layout counts as pci 0, which lets just the component with index 0 go on.
    if (component->index != 0 && !(pci & 0x02))
        return 0;  // a second chip only on boards with the rear I/O module
    rko_led_log(10, 1);
    // Runs for each component, but the first one to get here builds the context and later ones
    // share it.
    if (rkot1e1 == nullptr) {
        rko_led_log(10, 2);
        RKOT1E1 *c = (RKOT1E1 *)mem_alloc_z(sizeof(RKOT1E1), 0);
        if (c == nullptr)
            return T1E1_ERR_TOO_MANY;
        c->t1e1_id = T1E1_ID;
        c->t1e1_endid = T1E1_ENDID;
        rko_led_log(10, 3);
        // Links the entries into a circle: the modulo makes the last entry point back to the
        // first.
        for (UINT32 i = 0; i < T1E1_RING_ENTRIES; i++)
            c->shared.ring[i].next = &c->shared.ring[(i + 1) % T1E1_RING_ENTRIES];
        rko_led_log(10, 4);
        // Published after the identifiers and the ring are in place, so code that finds a non-null
        // context also finds those filled.
        rkoctx.rkot1e1 = c;
        rkot1e1 = c;
        hwstream_framer_ops_install(&kStreamOps);
    }
    // Placed after the context is built, so without rear I/O the entry points still work and can
    // answer with errors, while framer_init is not run.
    if ((pci & 0x06) == 0x02)
        return 0;  // rear I/O trunks not detected: no chip to touch
    rko_led_log(10, 9);
    UINT32 st = framer_init(component, rkot1e1);
    rko_led_log(10, 15);
    return st;
}
