// The boot options: one bit each in rkoctx.boot.boot_options, set at boot from the DIP switches
// (hws_read_dip) and read by the start-up and the console.
#pragma once

#define RKO_BOOT_OPT_RELAUNCH 0x00000001u          /* relaunch the full kernel */
#define RKO_BOOT_OPT_AUTOSTART 0x00000002u
#define RKO_BOOT_OPT_IPV6 0x00000010u              /* activate IPv6 */
#define RKO_BOOT_OPT_DARK_OFFICE 0x00000040u       /* LEDs dark */
#define RKO_BOOT_OPT_NO_OPTIONAL_TASKS 0x00000080u /* fall back: no "$framer", "$swi", "$load", "$info" */
#define RKO_BOOT_OPT_NO_BOOT_EEPROM 0x00000100u
#define RKO_BOOT_OPT_MANUFACTURING 0x00000200u
#define RKO_BOOT_OPT_IP_DISCOVERY 0x00000400u
#define RKO_BOOT_OPT_WATCHDOG 0x00000800u          /* on this board active when its switch is open */
#define RKO_BOOT_OPT_NO_AUTOSTART 0x00001000u
#define RKO_BOOT_OPT_NO_SW_RESET 0x00002000u
#define RKO_BOOT_OPT_NO_TEMP 0x00004000u
#define RKO_BOOT_OPT_ETH_LED_HEARTBEAT 0x00008000u
#define RKO_BOOT_OPT_ETH_LED_ERRORS 0x00010000u
#define RKO_BOOT_OPT_TRUNK_LED_ERRORS 0x00020000u
#define RKO_BOOT_OPT_BOOT_FROM_EEPROM 0x00040000u
#define RKO_BOOT_OPT_READ_ONLY_FLASH 0x00080000u
#define RKO_BOOT_OPT_BLOWER_OVERRIDE 0x00100000u
