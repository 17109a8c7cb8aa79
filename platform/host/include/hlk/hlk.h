// hlk: the host board-access library. It carries host packets (the 8-byte QZPKT_HDR in host byte
// order, then the payload) to and from one host channel of a board, over the board driver
// daemon's channel files. The board is found by its number among the devices published in the
// directory $QZ_DEVICES (qzchan::FindBoard).
//
// Blocking form: a channel opened with hlk_open, packets sent with hlk_send and taken with
// hlk_wait_msg. Asynchronous form: hlka_open with a receive and a transmit-complete callback;
// hlk_wait_obj gives a descriptor that poll() reports readable while a received packet or a
// finished send waits, and hlka_intr runs the callbacks for them in the caller's thread.
//
// Results: 0 success, HLK_TIMEOUT, HLK_ERROR (the reason then in hlk_get_last_error, one of the
// HLK_E_ codes, kept per thread).
#pragma once

#include <stdint.h>

#define HLK_TIMEOUT 2u
#define HLK_ERROR 0xFFFFu
#define HLK_NO_HANDLE 0xFFFFu

// Reasons (hlk_get_last_error).
#define HLK_E_NONE 0u
#define HLK_E_NOBOARD 0x4C01u    // no device of that number (or two) in $QZ_DEVICES
#define HLK_E_OPEN 0x4C02u       // the daemon did not open the channel
#define HLK_E_HANDLE 0x4C03u     // not an open handle
#define HLK_E_LENGTH 0x4C04u     // a packet length below the header or above one link slot
#define HLK_E_BOARD 0x4C05u      // a packet for another board than the handle's
#define HLK_E_TOOLONG 0x4C06u    // a received packet longer than the buffer: discarded
#define HLK_E_CLOSED 0x4C07u     // the channel is closed or its daemon has gone
#define HLK_E_SEND 0x4C08u       // the driver did not take the packet
#define HLK_E_TABLE 0x4C09u      // every handle is in use
#define HLK_E_ARGUMENT 0x4C0Au   // a null buffer or length
#define HLK_E_EMPTY 0x4C0Bu      // hlka_get_data with nothing waiting

#define HLK_MAX_PACKET (8u + 2032u) // header and one payload slot of the link
#define HLK_MAX_HANDLES 256u

struct HLK_PARAMS {
    uint32_t reserved[4];
};

// Run only inside hlka_intr. The key is the handle's host channel.
typedef void (*HLK_RX_CB)(int handle, uint32_t key);
// The packet given to hlka_send, handed back: the callback releases it (free()). error 0 = sent,
// -1 = not sent, the reason in hlk_get_last_error.
typedef void (*HLK_TX_CB)(int handle, uint32_t key, void *packet, uint32_t reserved, int error);

// Blocking form.
uint16_t hlk_open(uint16_t board, uint16_t channel, uint16_t *handle);
uint16_t hlk_send(uint16_t handle, const void *packet);
// *length in: the buffer's capacity; out: the packet's length (0 when none was stored).
uint16_t hlk_wait_msg(uint16_t handle, void *buffer, uint16_t *length, uint32_t timeoutMs);
uint32_t hlk_get_last_error(void);

// Asynchronous form.
void hlk_init(int reserved, HLK_PARAMS *params);
int hlka_open(int reserved, uint16_t board, uint16_t channel, HLK_RX_CB rx, HLK_TX_CB tx);
int hlk_wait_obj(int handle);
void hlka_intr(int handle);
// The library owns packet (allocated with malloc) from a 0 result until its transmit-complete
// callback; on a non-zero result nothing was sent and the caller keeps it.
int hlka_send(int handle, void *packet, int reserved);
uint16_t hlka_get_data(int handle, void *buffer, uint16_t *length);

// Both forms.
void hlk_close(int handle);
const char *hlk_get_error_str(uint32_t code);
// What the last error of this thread was about (the directory searched, the driver status...).
const char *hlk_get_error_detail(void);
// The board number and host channel of an open handle; false for another.
bool hlk_handle_info(uint16_t handle, uint16_t *board, uint16_t *channel);
