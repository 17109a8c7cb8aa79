// Inside the Ethernet models: the port layer between a controller model and its backend, and the
// buffer-descriptor ring engine both controllers' DMA use (descriptors and buffers in board RAM).
#pragma once
#include <stdint.h>

#include <mutex>
#include <vector>

#include "plat/eth_model.h"

// What a controller model offers its port.
struct EthCtl {
    // A frame from the wire (without FCS), outside every lock of the port layer.
    void (*rx)(void *opaque, const uint8_t *frame, uint32_t len, bool crc_bad);
    // Moves the transmitter on.
    void (*poll)(void *opaque);
    void *opaque;
};

void eth_port_bind(unsigned port, const EthCtl *ctl);
void eth_port_unbind(unsigned port, const EthCtl *ctl);
// Frames a controller sent; the caller holds no model lock.
void eth_port_send(unsigned port, const std::vector<std::vector<uint8_t>> &frames);
// Held by a thread from taking frames off the port's transmit ring until it has sent them, so
// that two threads moving the transmitter (the board's and the poll's) keep the ring's order.
// Taken before any model lock.
std::mutex &eth_port_tx_order(unsigned port);
bool eth_port_carrier(unsigned port);
// The injected status bits for the next completed descriptor (0 when none are left).
uint16_t eth_port_take_tx_status(unsigned port);
uint16_t eth_port_take_rx_status(unsigned port);
enum EthCount { ETH_CNT_RECEIVED, ETH_CNT_FILTERED, ETH_CNT_NO_BUFFER, ETH_CNT_NOT_RUNNING };
void eth_port_count(unsigned port, EthCount what);

// ---- descriptor rings ------------------------------------------------------------------------

struct EthRing {
    uint32_t base = 0;    // board address of the first descriptor; 0: no ring
    uint32_t index = 0;   // descriptor the controller looks at next
};

struct EthBd {
    uint32_t addr;        // board address of the descriptor
    uint16_t flag;
    uint16_t length;
    uint32_t buf;
};

// The descriptor `ahead` places after the current one (following wrap bits); false when a
// descriptor lies outside RAM.
bool eth_ring_peek(const EthRing &r, unsigned ahead, EthBd *bd);
// Writes a descriptor's flag and length back (length before flag: the flag hands it over).
void eth_ring_complete(const EthBd &bd, uint16_t flag, uint16_t length);
// Steps past a descriptor (to the first after a wrap bit).
void eth_ring_advance(EthRing &r, const EthBd &bd);

// What a receive ring did with one frame.
enum EthRxResult { ETH_RX_DONE, ETH_RX_NO_BUFFER, ETH_RX_BUS_ERROR };
// Writes a frame into a receive ring in buffers of `mrblr` bytes: every descriptor it needs must
// be empty, else nothing is written. The last descriptor gets the last bit, `status` and the
// frame's whole length; *buffers counts the descriptors used, *intr whether one asked for an
// interrupt.
EthRxResult eth_ring_receive(EthRing &r, uint32_t mrblr, const uint8_t *frame, uint32_t len,
                             uint16_t status, unsigned *buffers, bool *intr);

// A frame taken from a transmit ring: its descriptors, joined data and whether one asked for an
// interrupt. false: the ring holds no ready frame (or only part of one) or a buffer lies outside
// RAM (*bus_error).
struct EthTxFrame {
    std::vector<EthBd> bds;
    std::vector<uint8_t> data;
    bool intr = false;
};
bool eth_ring_take(const EthRing &r, EthTxFrame *f, bool *bus_error);
// Hands the frame's descriptors back (ready bit cleared, `status` in the last) and moves on.
void eth_ring_done(EthRing &r, const EthTxFrame &f, uint16_t status);

// Address classes of a destination.
bool eth_is_broadcast(const uint8_t *dst);
bool eth_is_multicast(const uint8_t *dst);
