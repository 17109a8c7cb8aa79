// Whole-file reads for the board process's start-up (its own image, EEPROM images).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// Reads the file at `path` into *out in one pass of large reads (the board's own image is
// megabytes, read at every boot); false if it cannot be opened or read.
bool plat_read_file(const std::string &path, std::vector<uint8_t> *out);
