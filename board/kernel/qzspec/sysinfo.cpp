// The system information block: built once at boot with its IP records, published as the named
// memory object "System Information"; and the qzk9's own values in it.
#include <stdio.h>
#include <string.h>

#include "plat/be.h"
#include "rko/boardsvc.h"
#include "rko/cpu.h"
#include "rko/gptim.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"

// Allocates the zeroed system information block and its IP records, then fills it in passes where
// a later pass may replace what an earlier one wrote. hws_sysinit gives board defaults, and the
// EEPROM pass then overrides several of them. The EEPROM pass copies from qzk9_eeprom, so what
// that holds when the pass runs decides the board's identity. rkoctx.rkosysinfo is set only once
// every pass has returned 0, so sysinfoGet returns null until then.
QZK9_EEPROM qzk9_eeprom;

// The EEPROM parts are copied as raw bytes and then read by field name, so a shifted field would
// silently yield wrong values.
static_assert(sizeof(EEPROM_BOARD_STD) == 20 && sizeof(EEPROM_QZK9_SPEC) == 64 &&
                  sizeof(QZK9_EEPROM) == QZK9_EEPROM_BYTES && sizeof(QZK7_EEPROM) == 116 &&
                  offsetof(QZK9_EEPROM, qz9_specific) == EEPROM_SPEC_OFFSET &&
                  offsetof(EEPROM_QZK9_SPEC, L1ClockDiv) == 48 &&
                  offsetof(EEPROM_QZK9_SPEC, EthAddr1) == 18 &&
                  offsetof(EEPROM_QZK7_SPEC, BusType) == 49 && sizeof(SYSEEPROM) == 192,
              "board EEPROM layouts");
// The block contains pointers, so its size is only checked where they are 4 bytes wide; a 64-bit
// host build is exempt.
static_assert(sizeof(void *) != 4 || sizeof(SYSINFO) == SYSINFO_BOARD_BYTES,
              "SYSINFO is 2588 bytes on the board");
static_assert(sizeof(void *) != 4 || sizeof(SYSIP) == 1168, "SYSIP is 1168 bytes on the board");

namespace {

const char *const kFn = "sysi_init";

struct IpRecords {
    const char *pattern;
    const char *what;
    UINT32 count;
    UINT32 bytes;
    size_t offset;  // of the pointer array in SYSINFO
};

const IpRecords kIp[] = {
    {"SYSIP UDP[%u]", "UDP", SYSIP_NUM_UDP, SYSIP_UDP_BYTES, offsetof(SYSINFO, ip.udp)},
    {"SYSIP PROTO[%u]", "PROTO", SYSIP_NUM_PROTO, SYSIP_PROTO_BYTES, offsetof(SYSINFO, ip.proto)},
    {"SYSIP ROUTE[%u]", "ROUTE", SYSIP_NUM_ROUTE, QZIP_ROUTE_BYTES, offsetof(SYSINFO, ip.route)},
    {"SYSIP IFACE[%u]", "IFACE", SYSIP_NUM_IFACE, SYSIP_IFACE_BYTES, offsetof(SYSINFO, ip.iface)},
    {"SYSIP ETH[%u]", "ETH", SYSIP_NUM_ETH, SYSIP_ETH_BYTES, offsetof(SYSINFO, ip.eth)},
    {"SYSIP PING[%u]", "PING", SYSIP_NUM_PING, SYSIP_PING_BYTES, offsetof(SYSINFO, ip.ping)},
};

// Returns a zero-filled static region, or null if it cannot be created; the caller must check.
void *static_region(UINT32 bytes, const char *name)
{
    void *p = rko_memory_create(bytes, MEM_TYPE_GENERAL, RGD_FLAG_STATIC, name);
    if (p != nullptr)
        memset(p, 0, bytes);
    return p;
}

}  // namespace

extern "C" SYSINFO *sysinfoGet(void)
{
    return rkoctx.rkosysinfo;
}

extern "C" UINT32 sysi_init(void)
{
    // Cleared first, so a run that fails below leaves null and not a pointer to an older block.
    rkoctx.rkosysinfo = nullptr;
    SYSINFO *si = (SYSINFO *)static_region(sizeof(SYSINFO), "SYSINFO");
    if (si == nullptr) {
        rko_log_exc(kFn, "Unable to allocate System Information block");
        return SYSI_ERR_NO_MEMORY;
    }
    si->sysinfo_id = SYSINFO_ID;

    for (const IpRecords &r : kIp) {
        // The byte offset from the table lets one loop fill each of the pointer arrays.
        void **slot = (void **)((UINT8 *)si + r.offset);
        for (UINT32 i = 0; i < r.count; i++) {
            // The longest case just fits: 12 characters of "SYSIP ROUTE[", 10 digits, the bracket
            // and the terminator make 24.
            char name[24];
            snprintf(name, sizeof name, r.pattern, i);
            slot[i] = static_region(r.bytes, name);
            if (slot[i] == nullptr) {
                rko_log_exc(kFn, "Unable to allocate SYSIP %s[%u]", r.what, i);
                return SYSI_ERR_NO_MEMORY;
            }
        }
    }

    // The zeroed block would hold month 0 and day 0, so the clock starts from a real date.
    si->time.systime.year = 2000;
    si->time.systime.month = 1;
    si->time.systime.day = 1;

    UINT32 status = nobj_create(NOBJ_MEMORY, si, SYSINFO_NAME);
    if (status != 0)
        return status;

    status = cpu_sysinfo_init(si);
    // Must run before the EEPROM pass, whose values replace these defaults.
    if (status == 0)
        status = hws_sysinit(si);
    // The board's identity from its EEPROM from the start (the first PHY start-up repeats it).
    if (status == 0)
        status = hws_sysinit_load_eeprom(si);
    if (status != 0)
        return status;

    rkoctx.rkosysinfo = si;
    // Registering console commands is optional, and comes after the pointer is set because the
    // commands work on the block.
    if (RKO_SET_FUNC set = rko_console_sets()->sysi)
        set();
    return 0;
}

extern "C" UINT32 hws_sysinit(SYSINFO *si)
{
    si->general.sys_id = QZK9_SYS_ID;
    si->general.sdram_size = 512;
    si->general.num_ss7_links = 128;
    si->general.eth_count = 3;
    si->general.blower = 0xFF;
    si->layout.pci = 8;
    si->layout.networks = 4;
    si->layout.ls_framers = 2;
    // Both ends are included, so 16 signals are set.
    for (UINT32 n = 5; n <= 20; n++) {
        si->clock.signal[n].sig_dir = 0;
        si->clock.signal[n].speed = 2048000;
    }
    return 0;
}

extern "C" UINT32 hws_sysinit_eeprom(SYSINFO *si)
{
    const QZK9_EEPROM *e = &si->eeprom.qzk9;
    const EEPROM_QZK9_SPEC *b = &e->qz9_specific;
    si->general.serial_num = be_get32(e->plvStandard.SerialNum);
    si->general.num_ss7_links = b->NumSS7Links;
    // A count above 2 is ignored and the earlier value stays: 2 gives 2, while 0xFF leaves the
    // default of 3.
    if (b->NumEthernet <= 2)
        si->general.eth_count = b->NumEthernet;
    memcpy(si->general.eth[0].eth_addr, b->EthAddr1, 6);
    memcpy(si->general.eth[1].eth_addr, b->EthAddr2, 6);
    memcpy(si->general.eth[2].eth_addr, b->EthAddr3, 6);
    // Replaces the general system ID from hws_sysinit in either case.
    si->general.sys_id = b->L1ClockDiv == 0 ? QZK9_SYS_ID_VARIANT0 : QZK9_SYS_ID_VARIANT1;
    return 0;
}

extern "C" UINT32 hws_sysinit_load_eeprom(SYSINFO *si)
{
    // The block keeps its own copy, and the values are derived from that copy. Running this again
    // simply overwrites the same fields.
    memcpy(&si->eeprom.qzk9.plvStandard, &qzk9_eeprom.plvStandard, sizeof(EEPROM_BOARD_STD));
    memcpy(&si->eeprom.qzk9.qz9_specific, &qzk9_eeprom.qz9_specific, sizeof(EEPROM_QZK9_SPEC));
    return hws_sysinit_eeprom(si);
}
