// Board RAM: one mapping at the board's own addresses. Addresses inside it are board addresses
// in both builds; where the host cannot place the mapping there, board addresses are offsets
// from another base and plat_ram_ptr / plat_ram_addr translate.
//
// The devices have a second view of the same memory: a device model that reaches board RAM (a
// DMA engine, a bus transfer) takes its pointer from plat_ram_dev_ptr, so that a page the
// processor's view has made read-only (plat_ram_protect: the debugger's watched word, one range
// at a time) stops only the processor's stores, as the data-address breakpoint does on the
// board. Where the host has no memory files there is no second view and no protection.
#pragma once
#include <stddef.h>
#include <stdint.h>

/* Default layout: the kernel manages memory from 0x260000 up to the top of RAM. */
#define PLAT_RAM_LOW_DEFAULT 0x00260000u
#define PLAT_RAM_TOP_DEFAULT 0x20000000u
/* Below the managed memory the platform keeps the kernel stack and the boot parameter area. */
#define PLAT_RAM_RESERVED 0x00020000u

#ifdef __cplusplus
extern "C" {
#endif

/* Maps board RAM from (low - PLAT_RAM_RESERVED) to top; 0, or -1 with a message. Maps again
 * (cleared) when called a second time. */
int plat_ram_map(uint32_t low, uint32_t top);
void plat_ram_unmap(void);

/* First managed byte and the end of RAM. */
uint32_t plat_ram_low(void);
uint32_t plat_ram_top(void);
/* First mapped byte (the reserved area's start). */
uint32_t plat_ram_start(void);

/* Lowest `low` this program can use: above its own image on the board. */
uint32_t plat_ram_low_for_image(void);

/* True when [addr, addr+len) lies inside mapped RAM. */
int plat_ram_contains(uint32_t addr, uint32_t len);
void *plat_ram_ptr(uint32_t addr);
/* A device's pointer to [addr, addr+len) (see above): the second view where the run meets the
 * read-only pages, else the processor's (which a mapping such as the host link's window may
 * replace in part). plat_ram_addr knows only the processor's view. */
void *plat_ram_dev_ptr(uint32_t addr, uint32_t len);
/* The processor's view of the whole pages over [addr, addr+len): read-only when read_only (the
 * one such range; -1 without a second view), else as mapped; 0, or -1 outside RAM. */
int plat_ram_protect(uint32_t addr, uint32_t len, int read_only);

/* Board address of a pointer into RAM; 0 when it points elsewhere. */
uint32_t plat_ram_addr(const void *p);

/* True when [p, p+len) lies inside the program's own loaded image (code and static data). On the
 * board build pointers there are board addresses, below the managed memory. */
int plat_image_contains(const void *p, size_t len);
/* True when [p, p+len) lies inside the image's read-only code. */
int plat_image_text_contains(const void *p, size_t len);

#ifdef __cplusplus
}
#endif
