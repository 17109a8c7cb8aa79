// vxa: the host messaging framework the service libraries (callctl, connctl) talk through. A
// context is one host channel of one board and one user SAP of a board service (ISUP 0x24 on
// board channel 20; SCCP 0x26 on board channel 30, also with its subsystem); the framework
// relays command buffers to the service's board channel and queues what the board sends back
// until the application fetches it.
//
// Opening a context sends the service's bind request; the bind confirm is its first indication.
// Each context gives a descriptor that poll() reports readable while indications wait.
#pragma once

#include <stdint.h>

#include <string>

#define VXA_SVC_ISUP 0x24
#define VXA_SVC_SCCP 0x26

// ISUP commands.
#define VXA_ISUP_SEND 0x243000u
#define VXA_ISUP_RETRIEVE 0x243001u
#define VXA_ISUP_CONG_ACK 0x243002u
#define VXA_ISUP_STATS 0x243003u

// SCCP commands.
#define VXA_SCCP_SEND 0x263000u
#define VXA_SCCP_RETRIEVE 0x263001u
#define VXA_SCCP_CONG_ACK 0x263002u

#define VXA_OUTPUT 0x80000000u // size 1: buffer 1 is filled by the command

// The framework's own results.
#define VXA_E_CONTEXT 0x56000001u  // not an open context, or one of another service
#define VXA_E_COMMAND 0x56000002u  // a command the service does not have
#define VXA_E_BUFFER 0x56000003u   // buffer 1 missing, too small, or its indices out of range
#define VXA_E_SEND 0x56000004u     // the board's channel did not take the packet
#define VXA_E_OPEN 0x56000005u     // the board or its channel could not be opened
#define VXA_E_CLOSED 0x56000006u   // the channel has gone (the daemon ended)
#define VXA_E_TABLE 0x56000007u    // every context is in use

// The command block: a host structure (buffer 1 a native pointer), built for each call.
struct DispCmdBlock {
    uint32_t command;
    uint32_t context;
    uint32_t size1;
    void *buffer1;
    uint32_t word5;
    uint32_t words[4];
    uint16_t caller;
    uint16_t service;
};

// The ISUP service's statistics record (36 octets); the SCCP service keeps the same counters.
struct VxaIsupStats {
    uint32_t commands;     // requests sent
    uint32_t queued;       // indications waiting now
    uint32_t received;     // indications received from the board
    uint32_t retrieved;    // indications handed to the application
    uint32_t dropped;      // indications whose indices did not fit the buffer
    uint32_t congAcks;     // congestion acknowledgements
    uint32_t errors;       // commands that failed
    uint32_t busy;         // writes written again because the board's ring was full
    uint32_t reserved;
};
static_assert(sizeof(VxaIsupStats) == 36, "the statistics record");

extern "C" {
uint32_t dispSendCommand(DispCmdBlock *block);
int dispApiError(uint32_t context, uint32_t code, const char *name, int reserved);
}

namespace vxa {

struct OpenArgs {
    uint16_t service = VXA_SVC_ISUP;
    uint16_t hostChannel = 15;
    int16_t suId = 0, spId = 0;
    uint8_t ssn = 0; // SCCP: the subsystem the user SAP is bound with
};

// A context on board `board` (its number among $QZ_DEVICES), or on the daemon whose socket is
// given; 0 and *context set, else one of the VXA_E_ codes and *error says why.
uint32_t OpenBoard(unsigned board, const OpenArgs &a, uint32_t *context, std::string *error);
uint32_t OpenSocket(const std::string &socket, const OpenArgs &a, uint32_t *context,
                    std::string *error);
void Close(uint32_t context);
// Readable while indications wait (-1 for a context that is not open).
int Descriptor(uint32_t context);

} // namespace vxa
