// Boot loader stand-in.
#include "plat/boot.h"

#include <stdio.h>
#include <string.h>
#include <vector>

#include "plat/clock.h"
#include "plat/cpu.h"
#include "plat/file.h"
#include "plat/hostlink.h"
#include "plat/lines.h"
#include "plat/mcc_line.h"
#include "plat/models.h"
#include "plat/ram.h"
#include "plat/tsi_model.h"

int plat_boot(const PLAT_BOARD_CFG &cfg, void (*entry)(void))
{
    plat_clock_use_virtual(cfg.virtual_clock);
    plat_clock_set_rate(cfg.clock_rate);
    plat_cpu_reset();
    if (plat_ram_map(plat_ram_low_for_image(), cfg.ram_top) != 0)
        return 1;
    if (plat_models_create(cfg) != 0)
        return 1;
    if (plat_hostlink_start(cfg.hostwin.c_str(), cfg.hostbell.c_str()) != 0)
        return 1;
    if (plat_lines_start(&cfg) != 0)
        return 1;
    if (!cfg.bus.empty())
        plat_tsi_bus_clocks_start();   // the CT clocks this board drives reach the chassis
    plat_mcc_line_start();

    static std::vector<uint8_t> elf;  // the boot loader's copy, kept for the kernel's symbols
    if (!plat_read_file("/proc/self/exe", &elf))
        fprintf(stderr, "platform: cannot read the kernel's own image; no exported symbols\n");

    // The parameter block sits at the start of the reserved area below the managed memory.
    RKO_PARMS *parms = (RKO_PARMS *)plat_ram_ptr(plat_ram_start());
    memset(parms, 0, sizeof *parms);
    parms->kernelElf = elf.empty() ? nullptr : elf.data();
    parms->kernelElfSize = (uint32_t)elf.size();
    if (!cfg.eeprom.empty()) {
        std::vector<uint8_t> img;
        if (!plat_read_file(cfg.eeprom, &img)) {
            fprintf(stderr, "platform: EEPROM file %s cannot be read\n", cfg.eeprom.c_str());
            return 1;
        }
        memcpy(parms->eeprom, img.data(), img.size() < RKO_EEPROM_BYTES ? img.size() : RKO_EEPROM_BYTES);
    }
    if (cfg.eth_mac_set) {
        // the three Ethernet addresses of the copy (offsets 54, 60, 66), consecutive
        for (unsigned i = 0; i < 3; i++) {
            memcpy(parms->eeprom + 54 + 6 * i, cfg.eth_mac, 6);
            parms->eeprom[54 + 6 * i + 5] = (uint8_t)(cfg.eth_mac[5] + i);
        }
    }
    plat_spr_set(PLAT_SPR_SPRG0, plat_ram_start());

    if (entry == nullptr) {
        printf("platform: this image has no kernel entry; stopping\n");
        return 0;
    }
    entry();
    printf("platform: the kernel entry returned; stopping\n");
    return 0;
}
