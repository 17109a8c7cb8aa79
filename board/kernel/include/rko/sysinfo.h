// The system information block: the board's one shared record of identity, time, load, layout,
// flash, EEPROM contents, clocking, IP state and monitored values. Each field has one writer;
// everyone else reads it directly (kernel code through sysinfoGet, console commands and task
// modules through cmdGetSysinfo). On the board it is 2588 bytes; a host reading it takes the
// board's layout (32-bit pointers, big-endian words).
#pragma once
#include "rko/gptim.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SYSINFO_ID RKO_ID('S', 'Y', 'S', 'I')
#define SYSINFO_NAME "System Information"
#define SYSINFO_BOARD_BYTES 2588u

#define SYSI_ERR_NO_MEMORY RKO_STATUS(0x0A, 0x01)

#define SYSCPU_IDLE_DELAY 0x800000u

/* SYSTIME, SYSTIMESTAMP and SYSUTIL: rko/gptim.h (the tick writes them). */

typedef struct SYSCPU {
    UINT32 idle_delay;       /* idle-loop passes per toggle of the idle LED */
    UINT32 tclk_speed;
    UINT32 extranious_int;
    UINT32 curr_temp;
    UINT32 fan_state;
    UINT32 comm_barrier;
    UINT32 eth_barrier;
    UINT32 avail[1];
} SYSCPU;

typedef struct SYSADDRETH {
    UINT32 eth_restype;
    UINT8 eth_addr[6];
    UINT8 eth_avail[2];
} SYSADDRETH;

typedef struct SYSGENERAL {
    UINT32 cpnum;            /* board number assigned by the host */
    UINT32 sys_id;           /* board type reported to the host */
    UINT32 serial_num;
    UINT32 sdram_size;       /* MiB */
    UINT32 num_ss7_links;
    UINT32 eth_count;
    SYSADDRETH eth[4];
    UINT8 blower;
    UINT8 avail8[3];
    UINT32 avail[5];
} SYSGENERAL;

typedef struct SYSKERNEL {
    UINT16 kernel_ver;
    UINT16 kernel_rev;
    UINT32 avail[3];
} SYSKERNEL;

struct QZFLASH_TOC;
typedef struct SYSFLASH {
    UINT32 type;
    UINT32 algorithm;
    UINT32 size;
    UINT32 base_addr;
    struct QZFLASH_TOC *flash_toc;
    UINT32 toc_source;
    UINT32 avail[8];
} SYSFLASH;

/* ---- board information EEPROM records: byte images as stored (read their multi-byte fields
 * with be_get16 / be_get32; the older family's with little-endian reads) ------------------- */

typedef struct EEPROM_BOARD_STD {
    UINT8 Family[2];
    UINT8 TestLevel[2];
    UINT8 TestLevelRev;
    UINT8 SoftwareComp;
    UINT8 available[2];
    UINT8 MFGYear[2];
    UINT8 MFGWeek;
    UINT8 ATETestBit;
    UINT8 SerialNum[4];
    UINT8 reserved[4];
} EEPROM_BOARD_STD;

typedef struct EEPROM_QZK9_SPEC {
    UINT8 AssemblyLevel[2];
    UINT8 AssemblyRev[2];
    UINT8 AssemblyYear[2];
    UINT8 AssemblyWeek;
    UINT8 reserved;
    UINT8 FlashSize;
    UINT8 NumEthernet;
    UINT8 CPUSpeed[2];
    UINT8 NumTrunks;
    UINT8 NumSS7Links;
    UINT8 MemBusSpeed[2];
    UINT8 reserved1[2];
    UINT8 EthAddr1[6];
    UINT8 EthAddr2[6];
    UINT8 EthAddr3[6];
    UINT8 reserved2[12];
    UINT8 L1ClockDiv;
    UINT8 reserved3[1];
    UINT8 FanType;           /* 1: the processor fan is a blower */
    UINT8 reserved4[13];
} EEPROM_QZK9_SPEC;

typedef struct QZK9_EEPROM {
    EEPROM_BOARD_STD plvStandard;
    UINT8 avail1[16];
    EEPROM_QZK9_SPEC qz9_specific;
    UINT8 avail2[16];
} QZK9_EEPROM;

typedef struct EEPROM_QZK7_SPEC {
    UINT8 AssemblyLevel[2];
    UINT8 AssemblyRev[2];
    UINT8 AssemblyYear[2];
    UINT8 AssemblyWeek;
    UINT8 reserved;
    UINT8 FlashSize;
    UINT8 NumEthernet;
    UINT8 CPUSpeed[2];
    UINT8 NumTrunks;
    UINT8 NumSS7Links;
    UINT8 SDRAMSize[2];
    UINT8 SRAMSize[2];
    UINT8 EthAddr1[6];
    UINT8 EthAddr2[6];
    UINT8 EthAddr3[6];
    UINT8 EthAddr4[6];
    UINT8 CPU2Speed[2];
    UINT8 SDRAM2Size[2];
    UINT8 SRAM2Size;
    UINT8 Flash2Size;
    UINT8 L1ClockDiv;
    UINT8 BusType;
    UINT8 reserved2[14];
} EEPROM_QZK7_SPEC;

typedef struct QZK7_EEPROM {
    EEPROM_BOARD_STD plvStandard;
    UINT8 avail1[16];
    EEPROM_QZK7_SPEC qz7_specific;
    UINT8 avail2[16];
} QZK7_EEPROM;

#define QZK9_EEPROM_BYTES 116u
#define EEPROM_STD_OFFSET 0u
#define EEPROM_SPEC_OFFSET 36u

typedef union SYSEEPROM {
    QZK7_EEPROM qzk7;
    QZK9_EEPROM qzk9;
    UINT8 max_eeprom[192];
} SYSEEPROM;

typedef struct SYSLAYOUT {
    UINT32 pci;
    UINT32 networks;
    UINT32 ls_framers;
    UINT32 link_mode;
    UINT32 avail[4];
} SYSLAYOUT;

typedef struct SYSCLK_SIG {
    UINT32 sig_dir;
    UINT32 speed;            /* Hz */
    UINT32 avail[6];
} SYSCLK_SIG;

#define SYSCLOCK_SIGNALS 21
typedef struct SYSCLOCK {
    UINT32 intern_osc;
    UINT32 netref_freq;
    UINT32 main_fsc;
    UINT32 netref_fsc;
    SYSCLK_SIG signal[SYSCLOCK_SIGNALS];
    UINT32 avail[4];
} SYSCLOCK;

/* ---- the IP stack's view; its records belong to the IP stack ------------------------------ */

typedef struct QZIP_ADDR {
    UINT32 addrType;         /* 0 none, 0x44444444 IPv4, 0x66666666 IPv6, 0xEEEEEEEE reserved */
    UINT32 u[7];
} QZIP_ADDR;

typedef struct QZIP_DATA_STATS {
    UINT32 frames;
    UINT32 bytes;
    UINT32 fails;
    UINT32 lastReason;
    UINT32 lastInfo;
    UINT32 avail[4];
} QZIP_DATA_STATS;

typedef struct QZIP_COMM_STATS {
    QZIP_DATA_STATS rx;
    QZIP_DATA_STATS tx;
    UINT32 avail[4];
} QZIP_COMM_STATS;

typedef struct QZIP_NETWORK_STATUS {
    UINT32 udpCount;
    UINT32 protoCount;
    UINT32 routeCount;
    UINT32 ifaceCount;
    UINT32 ethCount;
    UINT32 pingCount;
    UINT32 avail[8];
} QZIP_NETWORK_STATUS;

typedef struct SYSIP_COMM {
    QZIP_COMM_STATS dhcp;
    QZIP_COMM_STATS udp;
    QZIP_COMM_STATS proto;
    QZIP_COMM_STATS iface;
    QZIP_COMM_STATS arp;
    QZIP_COMM_STATS eth;
} SYSIP_COMM;

/* Records the IP stack lays out; the block only sizes and zeroes them. */
struct SYSIP_UDP;
struct SYSIP_PROTO;
struct QZIP_ROUTE;
struct SYSIP_IFACE;
struct SYSIP_ETH;
struct SYSIP_PING;
#define SYSIP_UDP_BYTES 172u
#define SYSIP_PROTO_BYTES 172u
#define QZIP_ROUTE_BYTES 176u
#define SYSIP_IFACE_BYTES 872u
#define SYSIP_ETH_BYTES 364u
#define SYSIP_PING_BYTES 800u

#define SYSIP_NUM_UDP 32
#define SYSIP_NUM_PROTO 8
#define SYSIP_NUM_ROUTE 32
#define SYSIP_NUM_IFACE 17
#define SYSIP_NUM_ETH 9
#define SYSIP_NUM_PING 8

typedef struct SYSIP {
    QZIP_ADDR mateIpAddr;
    QZIP_NETWORK_STATUS netStatus;
    struct SYSIP_UDP *udp[SYSIP_NUM_UDP];
    struct SYSIP_PROTO *proto[SYSIP_NUM_PROTO];
    struct QZIP_ROUTE *route[SYSIP_NUM_ROUTE];
    struct SYSIP_IFACE *iface[SYSIP_NUM_IFACE];
    struct SYSIP_ETH *eth[SYSIP_NUM_ETH];
    struct SYSIP_PING *ping[SYSIP_NUM_PING];
    SYSIP_COMM comm;
    UINT32 avail[32];
} SYSIP;

/* ---- the block ---------------------------------------------------------------------------- */

struct SYSMON;
struct MGR_TEST_RESULTS;

typedef struct SYSINFO {
    UINT32 sysinfo_id;       /* "SYSI" */
    SYSUTIL util;
    SYSTIME time;
    SYSCPU cpu;
    SYSGENERAL general;
    SYSKERNEL kernel;
    SYSFLASH flash;
    SYSEEPROM eeprom;
    SYSLAYOUT layout;
    SYSCLOCK clock;
    SYSIP ip;
    struct SYSMON *smon;
    struct MGR_TEST_RESULTS *swTestResults;   /* the boot loader's test results, or NULL */
    UINT32 avail[30];
} SYSINFO;

/* The board EEPROM image captured from the boot parameter block at boot. */
extern QZK9_EEPROM qzk9_eeprom;

/* Boot step: builds the block and its IP records, publishes it. 0 or 0x0A000001. */
UINT32 sysi_init(void);
/* The block, NULL before sysi_init has run. */
SYSINFO *sysinfoGet(void);

#ifdef __cplusplus
}
#endif
