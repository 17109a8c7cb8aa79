// Inside the QE model: UCC 1 as the UCC Ethernet controller of port 2. The QE model hands it the
// UCC's register range and every command, under its own lock.
#pragma once
#include <stdint.h>

struct UccEth;
UccEth *ucceth_create(uint8_t *muram, void (*level)(void *opaque, unsigned vector, int on),
                      void *opaque);
void ucceth_free(UccEth *u);
// Accesses of the UCC's range (offsets from the QE base); false outside it.
bool ucceth_read(UccEth *u, uint32_t off, unsigned size, uint32_t *value);
bool ucceth_write(UccEth *u, uint32_t off, uint32_t value, unsigned size);
void ucceth_command(UccEth *u, uint32_t cecr, uint32_t cecdr);
