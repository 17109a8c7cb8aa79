// Helpers of the Ethernet tests: a board with the socket layer, the system information block,
// the QUICC Engine and the three ports started as the boot starts them, a "$ipeth" task that
// makes Ethernet-1..3 and then runs the test's body, and the far side of each port's cable.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "rko/ethhw.h"
#include "rko/netinfo.h"
#include "vsock_fixture.h"

namespace ethfx {

using Bytes = std::vector<uint8_t>;

// The MAC address each link gets (the fixture's board EEPROM).
Bytes mac(UINT32 link);
// A frame: destination, the link's own source, EtherType, then `len` - 14 pattern octets.
Bytes frame(const Bytes &dst, UINT32 link, UINT16 type, size_t len, uint8_t seed);
extern const Bytes kBroadcast;
const UINT16 kTestType = 0x88B5;

class EthTest : public vsx::LayerTest {
protected:
    kfx::Options boot_options() const override;
    void SetUp() override;
    void TearDown() override;
    // Spawns "$ipeth": the start-up of its links, then body (task side), then its service loop.
    void start(std::function<void()> body);
    // What the port sent (wire side).
    static std::vector<Bytes> &sent(unsigned port);
    // The link's level-1 context and resource (once started).
    static ETHCTX *ctx(UINT32 link);
    static RESCTX *res(UINT32 link);
    // Hands a frame to the port from its cable, then runs the board until it is idle.
    static void wire_rx(unsigned port, const Bytes &f, bool crc_bad = false);
    // Moves the transmitters and runs the board until it is idle.
    static void settle();
};

// ---- task side ----------------------------------------------------------------------------

// A socket on Ethernet-link enabled for EtherType `type`, reporting to `rec`; 0 on failure.
UINT32 open_socket(UINT32 link, UINT32 type, vsx::Recorder &rec, UINT32 maxTxout = 16);
// A descriptor holding `bytes` from the test's transmit pool.
RXTXD *tx_frame(const Bytes &bytes);
// Moves the transmitters and serves the queue until pred() holds.
void pump(const std::function<bool()> &pred);

}  // namespace ethfx
