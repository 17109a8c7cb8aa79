// Shared between the board's device models: their states and the few functions one model
// calls on another (the panel follows the CPLD and parallel port F).
#pragma once
#include <stdint.h>

#include "plat/board_config.h"
#include "plat/dev.h"

struct CpldState;
struct PicState;
struct GutsState;
struct L2State;
struct PexState;
struct QeState;
struct EtsecState;

CpldState *cpld_create(const PLAT_BOARD_CFG &cfg);
void cpld_free(CpldState *s);
const PLAT_DEV *cpld_dev(CpldState *s);
uint8_t cpld_eth_led(const CpldState *s);
uint8_t cpld_trunk_led(const CpldState *s);
void cpld_set_dip(CpldState *s, uint8_t sw1, uint8_t sw2);
void cpld_set_host_int_mode(CpldState *s, uint8_t mode);
void cpld_set_fan(CpldState *s, uint8_t count);
uint8_t cpld_dev_enable(const CpldState *s);
uint8_t cpld_tsi_ctl(const CpldState *s);
/* The CPLD of the board's models, or NULL. */
CpldState *board_cpld(void);

PicState *pic_create(void);
void pic_free(PicState *s);
const PLAT_DEV *pic_dev(PicState *s);
/* Puts this controller between the interrupt lines and the core (one at a time). */
void pic_attach(PicState *s);
void pic_detach(PicState *s);
void pic_msi_signal(PicState *s, unsigned reg, uint32_t bits);
void pic_set_out_pin(PicState *s, void (*fn)(void *ctx, unsigned reg), void *ctx);
int pic_output(PicState *s);
int pic_critical_output(PicState *s);

GutsState *guts_create(void);
void guts_free(GutsState *s);
const PLAT_DEV *guts_dev(GutsState *s);
void guts_set_porpllsr(GutsState *s, uint32_t value);
/* Parallel port F's pins that drive a system LED low (lit), as data-register bits. */
uint32_t guts_portf_low_outputs(const GutsState *s);

PexState *pex_create(void);
void pex_free(PexState *s);
const PLAT_DEV *pex_dma_dev(PexState *s);
const PLAT_DEV *pex_out_dev(PexState *s);
void pex_set_host_int(PexState *s, void (*fn)(void *ctx, unsigned intx), void *ctx);

L2State *l2_create(void);
void l2_free(L2State *s);
const PLAT_DEV *l2_dev(L2State *s);

QeState *qe_create(void);
void qe_free(QeState *s);
const PLAT_DEV *qe_dev(QeState *s);

struct FramerState;
FramerState *framer_create(void);
void framer_free(FramerState *s);
const PLAT_DEV *framer_dev(FramerState *s);

/* The TSI FPGA; its configuration port is reached through the CPLD's registers. */
struct TsiState;
TsiState *tsi_create(void);
void tsi_free(TsiState *s);
const PLAT_DEV *tsi_dev(TsiState *s);
TsiState *board_tsi(void);
/* Bus clocks (tsi_busclk.cpp): whether another board drives clock n (PLAT_TSI_CLK_*); the TSI
 * recomputes its monitor when that changes; the clocks this board drives (bits as n). */
bool tsi_bus_clock_driven(unsigned clk);
void tsi_bus_clocks_changed(void);
uint8_t tsi_own_bus_clocks(void);
/* tsiConfig as read: the written bits with the FPGA's program status, INIT and DONE lines. */
uint8_t tsi_config_lines(TsiState *s, uint8_t written);
void tsi_config_write(TsiState *s, uint8_t old, uint8_t value);
/* A byte written to tsiScratchReg while tsiCtl is `ctl`. */
void tsi_config_byte(TsiState *s, uint8_t ctl, uint8_t byte);
/* The data path: open once the FPGA has taken its image. The generation changes with every
 * change of the connection memory (and with the load); the copy is every output's word
 * (TSI_CONNECT_BASE onward, 0x4000 words), all idle while the data path is closed. */
bool tsi_data_path_open(TsiState *s);
uint32_t tsi_generation(TsiState *s);
void tsi_conn_copy(TsiState *s, uint16_t *words);
/* The board drives H.100 (stream, slot): its output there is not idle. */
bool tsi_h100_driven(TsiState *s, unsigned stream, unsigned slot);
/* Puts the byte of every H.100 output that carries one on the bus again (the board joined it). */
void tsi_h100_announce(TsiState *s);

struct FlashState;
struct PLAT_FLASH_COUNTS;
FlashState *flash_create(const PLAT_BOARD_CFG &cfg);
void flash_free(FlashState *s);
const PLAT_DEV *flash_dev(FlashState *s);
void flash_inject_error(FlashState *s, uint8_t status_bits, bool on_erase);
void flash_set_stuck_busy(FlashState *s, bool stuck);
void flash_load(FlashState *s, uint32_t off, const void *data, uint32_t len);
void flash_peek(FlashState *s, uint32_t off, void *data, uint32_t len);
PLAT_FLASH_COUNTS flash_counts(FlashState *s);

/* Recomputes the LED panel from the CPLD and port F; records a changed state. */
void panel_update(void);

/* eTSEC 1 (port 0) or 2 (port 1), bound to its Ethernet port; its register ranges (two for
 * eTSEC 1, around the MII management block) into devs. */
EtsecState *etsec_create(unsigned port);
void etsec_free(EtsecState *s);
unsigned etsec_devs(EtsecState *s, const PLAT_DEV **devs);

/* The board's random source (regmap/entropy.h). */
struct EntropyState;
EntropyState *entropy_create(void);
void entropy_free(EntropyState *s);
const PLAT_DEV *entropy_dev(EntropyState *s);
