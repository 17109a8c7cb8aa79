// The board process: one simulated board. Reads its board file and options, prints the platform
// banner and boots the kernel image it is part of.
#include <stdio.h>
#include <string.h>

#include <string>

#include "plat/board_config.h"
#include "plat/boot.h"
#include "plat/duart_line.h"
#include "plat/hostlink.h"
#include "plat/ram.h"
#include "rko/boardsvc.h"

// The kernel's entry from the boot loader (rko/boot.h, whose other declarations need the
// kernel's own include paths).
extern "C" void qz7start(void);

namespace {

void usage(const char *prog)
{
    fprintf(stderr,
            "usage: %s [--board FILE] [--memory TOP] [--dip N] [--eeprom FILE] [--clock real|virtual]\n"
            "          [--serial none|stdio|pty|pty:LINK]\n",
            prog);
}

// What the kernel asks of this process.
const RKO_BOARD_SERVICES kServices = {plat_hostlink_present, plat_serial_present,
                                      plat_hostlink_restart};

const char *arch_name()
{
#if defined(__powerpc__)
    return "ppc32 big-endian";
#else
    return "host-native";
#endif
}

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    PLAT_BOARD_CFG cfg;
    std::string err;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(argv[0]);
            return 0;
        }
        if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
            usage(argv[0]);
            return 2;
        }
        std::string key = a.substr(2), value = argv[++i];
        bool ok = key == "board" ? plat_board_cfg_load(&cfg, value, &err)
                                 : plat_board_cfg_set(&cfg, key, value, &err);
        if (!ok) {
            fprintf(stderr, "%s: %s\n", argv[0], err.c_str());
            return 2;
        }
    }
    printf("rkok9 board platform (%s): board \"%s\", memory 0x%08X-0x%08X, DIP switches 0x%04X, "
           "%s clock\n",
           arch_name(), cfg.name.c_str(), plat_ram_low_for_image(), cfg.ram_top, cfg.dip,
           cfg.virtual_clock ? "virtual" : "real");
    plat_hostlink_args(argv);
    rko_board_services_install(&kServices);
    rko_image_compose();
    return plat_boot(cfg, qz7start);
}
