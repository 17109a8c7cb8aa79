// Streams and time slots between the switch's external numbering and the TSI's internal one.
// The four trunks' time slots are interleaved on one internal stream: slot t of trunk k (1-4)
// sits at internal slot 4 * t + (k - 1).
#include <string.h>

#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/sysinfo.h"

namespace {

const HWSTREAM_FRAMER_OPS kNoFramer = {};
// Never null, so callers test only the member they are about to call.
const HWSTREAM_FRAMER_OPS *g_framer = &kNoFramer;

const UINT32 kTrunks = 4;
// Lies outside the internal slots, which go up to 127 for E1 (trunk 4, slot 31) and 123 for T1
// (trunk 4, slot 23).
const UINT32 kNoSlot = 0xFF;
const UINT32 kCarrierE1 = 1;
const UINT32 kLayoutNoTrunkPath = 0x2;   // `pci` bit 1: the trunks are not on the TSI
const UINT32 kLayoutQeOnly = 0x4;
const UINT32 kLocalStreams = 4;

// Several external streams share one target, so a trip there and back need not return the same
// number: 72 and 73 both become internal stream 2, which converts back to 72, and trunk 1 is
// reached by 0, 1 and 80 but comes back as 0. The end row must stay last, as lookups stop there.
const SWIX_LS_MAP kMap[] = {
    {0, SWIX_ID_TRUNK, 1, 1, 0},   {1, SWIX_ID_TRUNK, 1, 1, 1},
    {4, SWIX_ID_TRUNK, 2, 1, 0},   {5, SWIX_ID_TRUNK, 2, 1, 1},
    {8, SWIX_ID_TRUNK, 3, 1, 0},   {9, SWIX_ID_TRUNK, 3, 1, 1},
    {12, SWIX_ID_TRUNK, 4, 1, 0},  {13, SWIX_ID_TRUNK, 4, 1, 1},
    {72, SWIX_ID_QE, 0, 2, 0},     {73, SWIX_ID_QE, 0, 2, 1},
    {74, SWIX_ID_QE, 0, 3, 0},     {75, SWIX_ID_QE, 0, 3, 1},
    {80, SWIX_ID_TRUNK, 1, 1, 2},  {81, SWIX_ID_TRUNK, 2, 1, 2},
    {82, SWIX_ID_TRUNK, 3, 1, 2},  {83, SWIX_ID_TRUNK, 4, 1, 2},
    {SWIX_LS_MAP_END, 0, 0, 0, 0},
};

// Each entry is 0 or 0xFF. The calls for a single slot accept stream 1 only; the other rows change
// just when idling is switched for all streams at once.
UINT8 g_idling[kLocalStreams][HWSTREAM_SLOTS];
UINT8 g_clearchan[kLocalStreams][HWSTREAM_SLOTS];

// External slot of trunk k (1-4) to internal slot, kNoSlot when it maps to nothing.
UINT32 e1_to_internal(UINT32 k, UINT32 t)
{
    // Slot 0 is not mapped. Trunk 2, slot 5 gives 4 * 5 + 1 = 21.
    return t >= 1 && t <= 31 ? 4 * t + (k - 1) : kNoSlot;
}

UINT32 t1_to_internal(UINT32 k, UINT32 t)
{
    // t + t / 3 leaves every fourth group of internal slots unused, spreading 24 slots over groups
    // 0 to 30. Trunk 2, slot 7 becomes group 7 + 2 = 9, so internal slot 4 * 9 + 1 = 37.
    return t <= 23 ? (k - 1) + 4 * (t + t / 3) : kNoSlot;
}

// Internal slot to {stream, slot}; {0, 0} for an unused slot.
void to_external(UINT32 s, bool e1, UINT32 *stream, UINT32 *slot)
{
    // The reverse of the two functions above. Internal slot 37 is trunk 2, group 9; for T1 that
    // gives stream 4 and slot 9 - 2 = 7. T1 groups 3, 7, 11 and so on are the unused ones.
    UINT32 k = s % 4 + 1, g = s / 4;
    *stream = 0;
    *slot = 0;
    if (e1) {
        if (g >= 1 && g <= 31) {
            *stream = 4 * (k - 1);
            *slot = g;
        }
    } else if (g % 4 != 3 && g - g / 4 <= 23) {
        *stream = 4 * (k - 1);
        *slot = g - g / 4;
    }
}

// The carrier type of trunk k; false when the framer part cannot say or has fewer trunks.
bool carrier_of(UINT32 k, UINT32 *type)
{
    UINT8 types[20];
    // Byte 0 is read as the number of trunks and bytes 4 to 7 as the types of trunks 1 to 4.
    // Zeroing first makes an unfilled buffer read as no trunks.
    memset(types, 0, sizeof types);
    if (g_framer->carrierTypes == nullptr || g_framer->carrierTypes(types, sizeof types) != 0)
        return false;
    if (k < 1 || k > kTrunks || types[0] < k)
        return false;
    *type = types[3 + k];
    return true;
}

UINT32 layout_pci(void)
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->layout.pci : 0;
}

bool valid_network(UINT32 network)
{
    // Networks count from 1. True also means that sysinfoGet() gave a record, which the two clock
    // setters rely on when they use it unchecked.
    SYSINFO *si = sysinfoGet();
    return si != nullptr && network != 0 && network <= si->layout.networks;
}

UINT32 program_fsc(UINT32 network)
{
    return g_framer->setFsc != nullptr ? g_framer->setFsc(network) : HWSTREAM_ERR_STREAM;
}

bool check_slot(const char *fn, UINT32 local_stream, UINT32 timeslot)
{
    if (local_stream != 1) {
        rko_log(fn, "invalid local stream (%u)", local_stream);
        return false;
    }
    if (timeslot >= HWSTREAM_SLOTS) {
        rko_log(fn, "invalid timeslot (%u)", timeslot);
        return false;
    }
    return true;
}

}  // namespace

extern "C" void hwstream_framer_ops_install(const HWSTREAM_FRAMER_OPS *ops)
{
    // The pointer is kept, not a copy, so the table must outlive its use. Null goes back to the
    // empty one.
    g_framer = ops != nullptr ? ops : &kNoFramer;
}

extern "C" UINT32 hwstream_getcount(void) { return 3; }
extern "C" UINT32 hwstream_framer(UINT32) { return 1; }
extern "C" UINT32 hwstream_getlref(UINT32) { return 0; }
extern "C" UINT32 hwstream_phytolog(UINT32 pframer_num) { return pframer_num; }

extern "C" UINT32 hwstream_timeslot(UINT32 network, UINT32 timeslot)
{
    return 4 * timeslot + network - 1;
}

extern "C" UINT32 hwstream_getMaxTS(UINT32 internalStream)
{
    return internalStream == 2 || internalStream == 3 ? 127 : 31;
}

extern "C" const SWIX_LS_MAP *hwstream_get_lsmap(UINT32 external_stream)
{
    // This value asks for the whole table: the caller gets the first row and can walk on to
    // SWIX_LS_MAP_END.
    if (external_stream == 0xFFFFFFFFu)
        return &kMap[0];
    for (const SWIX_LS_MAP *r = kMap; r->external_stream != SWIX_LS_MAP_END; r++)
        if (r->external_stream == external_stream)
            return r;
    return nullptr;
}

extern "C" UINT32 hwstream_terminus_2internal(SWI_TERMINUS *terminus)
{
    if (terminus == nullptr)
        return HWSTREAM_ERR_STREAM;
    // The limit also keeps 0xFFFFFFFF away from the lookup, which would answer it with the first
    // row as if it were a match for trunk 1.
    const SWIX_LS_MAP *row =
        terminus->stream <= 95 ? hwstream_get_lsmap(terminus->stream) : nullptr;
    if (row == nullptr)
        return HWSTREAM_ERR_STREAM;
    if (row->external_id != SWIX_ID_TRUNK) {
        if (terminus->timeslot > 127)
            return HWSTREAM_ERR_TIMESLOT;
        terminus->stream = row->internal_stream;
        return 0;
    }
    if (terminus->timeslot > 31)
        return HWSTREAM_ERR_TIMESLOT;
    UINT32 type = 0;
    if (!carrier_of(row->trunk_number, &type))
        return HWSTREAM_ERR_STREAM;
    if (layout_pci() & kLayoutNoTrunkPath)
        return HWSTREAM_ERR_LAYOUT;
    UINT32 k = row->trunk_number;
    // With stream 4 (trunk 2), E1 slot 5 becomes stream 0, slot 21, and T1 slot 7 becomes stream
    // 0, slot 37. The terminus is changed only once all checks have passed.
    UINT32 slot = type == kCarrierE1 ? e1_to_internal(k, terminus->timeslot)
                                     : t1_to_internal(k, terminus->timeslot);
    if (slot == kNoSlot)
        return HWSTREAM_ERR_TIMESLOT;
    terminus->stream = 0;
    terminus->timeslot = slot;
    return 0;
}

extern "C" UINT32 hwstream_terminus_2external(SWI_TERMINUS *terminus)
{
    if (terminus == nullptr)
        return HWSTREAM_ERR_STREAM;
    switch (terminus->stream) {
    case 2:
        terminus->stream = 72;
        return 0;
    case 3:
        terminus->stream = 74;
        return 0;
    case 0: {
        if (layout_pci() & kLayoutNoTrunkPath)
            return HWSTREAM_ERR_LAYOUT;
        if (terminus->timeslot >= HWSTREAM_SLOTS)
            return HWSTREAM_ERR_TIMESLOT;
        UINT32 type = 0;
        if (!carrier_of(terminus->timeslot % 4 + 1, &type))
            return HWSTREAM_ERR_STREAM;
        // The slot goes in by value, so it is safe for the outputs to point into the same
        // terminus.
        to_external(terminus->timeslot, type == kCarrierE1, &terminus->stream, &terminus->timeslot);
        return 0;
    }
    default:
        // Other streams count as success and are left unchanged.
        return 0;
    }
}

extern "C" void hwstream_getinfo(UINT32 local_stream, SWIX_LOCAL_INFO *info)
{
    if (info == nullptr)
        return;
    memset(info, 0, sizeof *info);
    info->ls_number = local_stream;
    info->connection = SWIX_CONN_UNUSED;
    if (local_stream == 2) {
        info->connection = SWIX_CONN_QE;
        info->device_cnt = 1;
        info->device[0] = SWIX_LOCAL_USAGE{0, 32, 0, 1};
        return;
    }
    if (local_stream > 1)
        return;
    UINT32 pci = layout_pci();
    if ((pci & kLayoutNoTrunkPath) && !(pci & kLayoutQeOnly))
        return;
    info->connection = SWIX_CONN_FRAMER;
    info->device_cnt = 4;
    // For stream 1 the entries start with 1, 2, 3 and 4, and their third value runs from 0 to 3
    // beside a fixed 4, matching the interleave of four trunks.
    for (UINT32 i = 0; i < 4; i++)
        info->device[i] = SWIX_LOCAL_USAGE{4 * local_stream - 3 + i, 32, i, 4};
}

extern "C" UINT8 hwstream_clearchan(UINT32 local_stream, UINT32 timeslot)
{
    return check_slot("hwstream_clearchan", local_stream, timeslot)
               ? g_clearchan[local_stream][timeslot] : 0;
}

extern "C" UINT8 hwstream_idling(UINT32 local_stream, UINT32 timeslot)
{
    return check_slot("hwstream_idling", local_stream, timeslot)
               ? g_idling[local_stream][timeslot] : 0;
}

extern "C" void hwstream_clearchan_on(UINT32 local_stream, UINT32 timeslot)
{
    if (check_slot("hwstream_clearchan_on", local_stream, timeslot))
        g_clearchan[local_stream][timeslot] = 0xFF;
}

extern "C" void hwstream_idle_on(UINT32 local_stream, UINT32 timeslot)
{
    // Switches all streams in the tables only; the framer part is not called.
    if (local_stream == 0xFFFFFFFFu) {
        memset(g_idling, 0xFF, sizeof g_idling);
        memset(g_clearchan, 0, sizeof g_clearchan);
        return;
    }
    if (local_stream != 1) {
        rko_log("hwstream_idle_on", "invalid local stream (%u)", local_stream);
        return;
    }
    if (timeslot >= HWSTREAM_SLOTS)
        return;
    // Idling a slot also ends its clear channel setting, and hwstream_idle_off does not bring that
    // back.
    g_idling[1][timeslot] = 0xFF;
    g_clearchan[1][timeslot] = 0;
    // The trunk follows from the interleave: internal slot 21 is passed on as trunk 2 together
    // with slot 21 itself.
    if (g_framer->idleOn != nullptr)
        g_framer->idleOn(timeslot % 4 + 1, timeslot);
}

extern "C" void hwstream_idle_off(UINT32 local_stream, UINT32 timeslot)
{
    if (local_stream == 0xFFFFFFFFu) {
        memset(g_idling, 0, sizeof g_idling);
        return;
    }
    if (local_stream != 1) {
        rko_log("hwstream_idle_off", "invalid local stream (%u)", local_stream);
        return;
    }
    if (timeslot >= HWSTREAM_SLOTS)
        return;
    g_idling[1][timeslot] = 0;
    if (g_framer->idleOff != nullptr)
        g_framer->idleOff(timeslot % 4 + 1, timeslot);
}

extern "C" UINT32 hwstream_setmainfsc(UINT32 network)
{
    if (!valid_network(network))
        return HWSTREAM_ERR_NETWORK;
    SYSCLOCK &clk = sysinfoGet()->clock;
    if (clk.main_fsc == network)
        return 0;
    // The clock record is changed only after the framer part accepts, so a failure leaves the old
    // values standing.
    UINT32 st = program_fsc(network);
    if (st != 0)
        return st;
    // the network reference follows the main frame sync
    if (clk.netref_fsc != 0 && clk.netref_fsc != network)
        clk.netref_fsc = network;
    clk.main_fsc = network;
    return 0;
}

extern "C" UINT32 hwstream_setnetreffsc(UINT32 network)
{
    if (!valid_network(network))
        return HWSTREAM_ERR_NETWORK;
    SYSCLOCK &clk = sysinfoGet()->clock;
    if (clk.netref_fsc == network)
        return 0;
    // A main frame sync that is already set wins over the request: with main 2 and a request for
    // 3, network 2 is programmed and recorded, and the call returns 0.
    UINT32 use = clk.main_fsc != 0 && clk.main_fsc != network ? clk.main_fsc : network;
    UINT32 st = program_fsc(use);
    if (st != 0)
        return st;
    clk.netref_fsc = use;
    return 0;
}

namespace {
const UINT8 kE1Shape[4] = {0x15, 0x15, 0x00, 0x00};
const UINT8 kT1Long[4][4] = {{0x00, 0x00, 0x00, 0x00}, {0x0C, 0x0C, 0x00, 0x00},
                              {0x0C, 0x0C, 0x04, 0x02}, {0x07, 0x08, 0x00, 0x00}};
const UINT8 kT1Short[5][4] = {{0x17, 0x16, 0x08, 0x02}, {0x1B, 0x18, 0x0A, 0x03},
                              {0x1D, 0x19, 0x0C, 0x02}, {0x1F, 0x19, 0x14, 0x02},
                              {0x1F, 0x19, 0x19, 0x03}};
const UINT8 kT1ShortTrunk3Row0[4] = {0x18, 0x17, 0x08, 0x02};
}  // namespace

extern "C" const UINT8 *hwe1_pulse_shape(void)
{
    return kE1Shape;
}

extern "C" const UINT8 *hwt1_pulse_shape(UINT32 trunkNum, UINT32 rxControl, UINT32 lineBldOut)
{
    // Bit 0 picks the table. A build-out past its end uses the last row, so 9 gives row 3 here and
    // row 4 in the short table. Only the short table has a special row for trunk 3.
    if (rxControl & 1)
        return kT1Long[lineBldOut > 3 ? 3 : lineBldOut];
    UINT32 len = lineBldOut > 4 ? 4 : lineBldOut;
    if (trunkNum == 3 && len == 0)
        return kT1ShortTrunk3Row0;
    return kT1Short[len];
}

// The trunk types as the framer part gives them, for the line interfaces (the time-slot
// assigner and the SS7 level-1 driver); 0x0E000015 while no framer part says.
extern "C" UINT32 hwstream_carrier_types(UINT8 *types, UINT32 size)
{
    // carrier_of calls the framer table directly, so this fallback value does not reach the slot
    // conversions.
    if (g_framer->carrierTypes == nullptr)
        return 0x0E000015u;
    return g_framer->carrierTypes(types, size);
}
