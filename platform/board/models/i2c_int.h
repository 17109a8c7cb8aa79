// Inside the I2C models: a device on a bus as the controller model drives it, the devices'
// constructors, and the bus trace.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct I2cDevice {
    uint8_t addr;
    virtual ~I2cDevice() {}
    // Addressed after a START; false: no acknowledge.
    virtual bool start(bool read) = 0;
    // A byte written by the master; false: no acknowledge.
    virtual bool write(uint8_t v) = 0;
    // The next byte the master reads.
    virtual uint8_t read() = 0;
    virtual void stop() {}
};

struct Ds75;
struct Ina209;
struct Powr1014a;
struct M24c64;

Ds75 *ds75_new(uint8_t addr);
void ds75_set(Ds75 *d, int tenths);
Ina209 *ina209_new(uint8_t addr);
void ina209_set(Ina209 *d, uint32_t bus_mv, uint16_t shunt_raw);
Powr1014a *powr1014a_new(uint8_t addr);
void powr1014a_set(Powr1014a *d, uint8_t mux, uint16_t code);
void powr1014a_set_reads(Powr1014a *d, unsigned reads);
M24c64 *m24c64_new(uint8_t addr);
void m24c64_load(M24c64 *d, uint32_t off, const void *data, uint32_t len);
void m24c64_peek(M24c64 *d, uint32_t off, void *data, uint32_t len);
I2cDevice *as_device(Ds75 *d);
I2cDevice *as_device(Ina209 *d);
I2cDevice *as_device(Powr1014a *d);
I2cDevice *as_device(M24c64 *d);

// pcap file of Linux I2C messages (link type 209): one record per message.
struct I2cTrace {
    FILE *f = nullptr;
    bool open(const std::string &path);
    void message(unsigned bus, const std::vector<uint8_t> &bytes, uint64_t usec);
    void flush();
    void close();
};
