// The flash model's backing store: a mapped file, or sparse chunks in memory.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct FlashStore {
    uint32_t size = 0;
    uint32_t chunk = 0;            // bytes per in-memory chunk
    uint8_t *map = nullptr;        // the mapped file, or null
    std::vector<uint8_t *> chunks; // in memory: null reads erased
};

/* An empty path keeps the contents in memory; a new (empty) file is filled erased. */
bool flash_store_open(FlashStore *st, const std::string &path, uint32_t size, uint32_t chunk);
void flash_store_close(FlashStore *st);
uint8_t flash_store_get(const FlashStore *st, uint32_t off);
/* Programming can only clear bits. false when no memory is left for the chunk. */
bool flash_store_and(FlashStore *st, uint32_t off, uint8_t value);
/* Loads a byte as it stands (tests and tools preparing a device). */
void flash_store_set(FlashStore *st, uint32_t off, uint8_t value);
void flash_store_erase(FlashStore *st, uint32_t off, uint32_t len);
