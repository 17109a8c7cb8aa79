// The board glue of the qzk9 board: the one place that knows where its devices sit, which
// components it has, how its CPLD and DIP switches work, how its interrupt numbers map onto the
// MPC8568E interrupt controller, how fast its clocks run and what its system information block
// holds. Kernel, drivers and tasks ask these functions instead of hard-coding the board.
#pragma once
#include "plat/regmap/addrmap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SYSINFO;

/* ---- address map (board addresses) -------------------------------------------------------- */

UINT32 qzspec_getM8568Base(void);            /* 0xE0000000: MPC8568E configuration registers */
UINT32 qzGetCPLD(void);                      /* 0xF4000000 */
UINT32 qzGetTSI(void);                       /* 0xF6000000 */
void qzGetTSIConnectMemory(UINT32 *address, UINT32 *size); /* offset and size in the TSI */
UINT32 qzGetPEX(void);                       /* PCI Express inbound window */
UINT32 qzGetPEXOut(void);                    /* PCI Express outbound window */
UINT32 qzGetPEXSize(void);                   /* inbound window size */
UINT32 qzGetFlash(UINT32 *size);             /* flash base; stores its size */
UINT32 qzspec_getValidClockBits(void);       /* clock sources valid on this board */
UINT32 qzspec_framer_version(void);          /* framer family of this board */

#define QZ_TSI_CONNECT_OFFSET 0x8000u
#define QZ_TSI_CONNECT_SIZE 0x7FFFu
#define QZ_VALID_CLOCK_BITS 0x1717u
#define QZ_FRAMER_VERSION 2u

/* Board type codes reported in SYSINFO.general.sys_id: the base model, and the two variants
 * told apart by the board EEPROM's L1ClockDiv. */
#define QZK9_SYS_ID 0x00000950u
#define QZK9_SYS_ID_VARIANT0 0x00000951u
#define QZK9_SYS_ID_VARIANT1 0x00000952u

/* ---- component table ---------------------------------------------------------------------- */

#define RKOCOMP_NAME_LEN 36   /* up to 32 characters and the terminator */
#define RKOCOMP_END_INDEX 0xFFFFu

/* compType */
enum {
    COMP_TYPE_NONE = 0,
    COMP_TYPE_FLASH = 1,
    COMP_TYPE_FRAMER = 5,
    COMP_TYPE_CPU = 10,
    COMP_TYPE_BOOT_EEPROM = 11,
    COMP_TYPE_DDR_EEPROM = 12,
    COMP_TYPE_BOARD_EEPROM = 13,
    COMP_TYPE_TEMP_CPU = 14,
    COMP_TYPE_TEMP_BOARD = 15,
    COMP_TYPE_POWER_MON = 16,
    COMP_TYPE_CURRENT_MON = 17,
    COMP_TYPE_RTC = 18,
    COMP_TYPE_QE_PHY = 19,
    COMP_TYPE_ETSEC_PHY = 20,
    COMP_TYPE_CPLD = 21,
    COMP_TYPE_TSI = 22,
};

/* busType */
enum {
    COMP_BUS_LOCAL = 1,
    COMP_BUS_MDIO = 3,
    COMP_BUS_I2C = 4,
};

typedef struct RKOCOMP {
    char name[RKOCOMP_NAME_LEN];
    UINT32 compType;
    UINT32 busType;
    UINT32 busId;
    UINT32 addrMode;
    UINT32 index;         /* RKOCOMP_END_INDEX ends the table */
    UINT32 address;       /* board address, I2C device address or PHY address */
    void *extension[2];   /* device or PHY description */
} RKOCOMP;

typedef UINT32 (*RKOCOMP_INIT)(RKOCOMP *comp);

typedef struct QZ_COMPONENT {
    RKOCOMP comp;
    RKOCOMP_INIT init;    /* NULL: nothing to start */
} RKOCOMP_DEF;

extern RKOCOMP_DEF qz7e_components[];

/* Boot step: installs the table in rkoctx.rkocomp. 0. */
UINT32 hwmap_init(void);
/* Gives the row named `name` its init function (an image whose parts start a component); 0, or
 * 0x0E000002 when the table has no such row. */
UINT32 hwmap_set_init(const char *name, RKOCOMP_INIT init);
/* Calls each row's init function in table order up to the row whose index ends the table;
 * the first non-zero result ends the walk and is returned. */
UINT32 hwmap_walk(void);

/* ---- board set-up and system information -------------------------------------------------- */

/* Boot step: enables, DIP switches into the boot options, L2 cache, LED hardware. 0. */
UINT32 qzspec_init(void);
/* The board's console sets: none. 0. */
UINT32 qzspec_cmds(void);
/* The boot-option bits the DIP switches select, into *dipSetting. 0. */
UINT32 hws_read_dip(UINT32 *dipSetting);
/* Fixed values of this board; 0. */
UINT32 hws_sysinit(struct SYSINFO *sysinfo);
/* The board EEPROM's values (already copied into sysinfo->eeprom); 0. */
UINT32 hws_sysinit_eeprom(struct SYSINFO *sysinfo);
/* Copies the board EEPROM image captured at boot into sysinfo->eeprom (the standard header and
 * the board block, at their own offsets) and takes its values. 0. */
UINT32 hws_sysinit_load_eeprom(struct SYSINFO *sysinfo);
/* The host interrupt mode the boot loader left: "INTx", "MSI " or 0; clears it. */
UINT32 hws_host_int_mode(void);
#define HWS_HOST_INT_INTX 0x494E5478u
#define HWS_HOST_INT_MSI 0x4D534920u

/* ---- interrupts --------------------------------------------------------------------------- */

#define HWISR_HOST_DOORBELL 0u
#define HWISR_ETSEC1 1u
#define HWISR_ETSEC2 2u
#define HWISR_SERIAL 5u
#define HWISR_TSI 6u
#define HWISR_FRAMERS 7u
#define HWISR_QE 17u
#define HWISR_I2C 18u
#define HWISR_MAX 18u

void hwisr_enableint(UINT32 isr_num);
void hwisr_disableint(UINT32 isr_num);
/* hwisr_vectorint: rko/cpu.h */

/* ---- clocks and caches -------------------------------------------------------------------- */

UINT32 get_bus_freq(void);
UINT32 get_core_freq(void);
UINT32 get_tbclk(void);
/* Sets up the 1 ms tick calling `tick` with the interrupted program counter; 1 (ms per tick). */
UINT32 hw_clock_reg(void (*tick)(UINT32 programCounter));
/* hw_handle_dec: rko/cpu.h */
/* Busy-waits on global timer 0: 0 when done, 1 when the timer is in use. */
UINT32 hw_clock_wait(UINT32 milliseconds);
/* The decrementer reload value of the 1 ms tick, once hw_clock_reg has run. */
UINT32 hw_decrementer_value(void);

void cpu_cache_enable(UINT32 cacheflags);
void cpu_cache_disable(void);
void flushDataCacheAddress(void *pAddress, UINT32 length);
void invalidateDataCacheAddress(void *pAddress, UINT32 length);
void invalidateInstCacheAddress(void *pAddress, UINT32 length);

/* ---- memory types and the host save area --------------------------------------------------- */

UINT32 hwmemory_gettype(void);
void hwmemory_sync(UINT32 iface_mask);
UINT32 hwMemDramPpcToQe(UINT32 addr);
UINT32 hwMemDramQeToPpc(UINT32 addr);
UINT32 hwMemQeCommPpcToQe(UINT32 addr);
UINT32 hwMemQeCommQeToPpc(UINT32 addr);
UINT32 hwMemTstateQeComm(void);
UINT32 hwMemTstateDram(void);
UINT32 hwMemRstateQeComm(void);
UINT32 hwMemRstateDram(void);
#define HW_MEM_BUS_STATE 0x30800000u

/* Appends to the host save area behind the first 16 MB of the inbound window; a copy that does
 * not fit is dropped. */
void hwmemory_save_host(const void *buffer, UINT32 length);
#define HW_SAVE_HOST_START 0x01000000u
#define HW_SAVE_HOST_LIMIT 0x01000FFFu   /* last byte offset that may be written */
extern UINT32 hwMemSaveHostOffset;

/* ---- CPLD enables (each 0) ---------------------------------------------------------------- */

UINT32 hws_enable_eth1(void);
UINT32 hws_enable_eth2(void);
UINT32 hws_enable_eth3(void);
UINT32 hws_disable_eth1(void);
UINT32 hws_disable_eth2(void);
UINT32 hws_disable_eth3(void);
UINT32 hws_enable_framers(void);
UINT32 hws_disable_framers(void);
UINT32 hws_disable_tsi(void);
UINT32 hws_disable_8568e(void);

/* ---- NMI hooks ---------------------------------------------------------------------------- */

/* Where the NMI command loop talks to the host: board addresses in the inbound window. */
typedef struct RKONMI_INFO {
    UINT32 rawsize;   /* bytes of the data area */
    UINT32 rawbuf;    /* start of the data area */
    UINT32 sign;      /* the command word */
} RKONMI_INFO;
/* The data area and the command word lie in the host window at HOSTWIN_NMI_DATA_OFF and
 * HOSTWIN_NMI_COMM_OFF (plat/hostwin.h). */

UINT32 hws_nmi_init(void);
void hws_nmi_loop_enter(void);
void hws_nmi_loop_exit(void);
void hws_nmi_info(RKONMI_INFO *nmi_info);

/* ---- QUICC Engine settings of this board --------------------------------------------------- */

/* siregs: board address of the serial interface's registers. */
void qeConfigSIMR(UINT32 siregs);
void qeSetMcpBase(UINT32 mccNum, UINT32 mcpBase);
void qeSetTDMClks(void);

/* ---- resets ------------------------------------------------------------------------------- */

void m8568_hws_reset(void);
void m8568_pic_reset(void);
void m8568_etsec_reset(void);
void m8568_risc_reset(void);
void m8568_dev_reset(void);
void m8568_duart_reset(void);
void m8568_i2c_reset(void);
void m8568_pex_reset(void);
UINT8 readByte(UINT32 addr);
void writeByte(UINT32 addr, UINT8 val);

/* ---- Ethernet port map -------------------------------------------------------------------- */

#define QZSPEC_ERR_ETH_PORT RKO_STATUS(0x0D, 0x23)
/* Interrupt of an Ethernet port: 0 gives ISR 1, 1 ISR 2, 2 the QUICC Engine's 32. */
UINT32 qzspec_eth_getInterrupt(UINT32 ethNum);
/* MDIO address of a port's PHY: 1, 4, 3. */
UINT32 qzspec_eth_getPhyAddr(UINT32 ethNum);

#ifdef __cplusplus
}
#endif
