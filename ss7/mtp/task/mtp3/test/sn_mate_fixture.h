// MTP3 on a kernel test board with the real runtime: its host ports on a loopback "HBUS", its
// mate-board port on a loopback "UDP" that holds what MTP3 sends, and a scripted mate in the
// loopback's owner task that takes those frames and answers as the mate's MTP3 would, frame for
// frame. A layer in the module stands in for the health monitor (run and mate-link states) and
// runs the test's steps inside the module's task; a user layer is bound to MTP3; MTP2 behind
// the direct calls accepts every request.
#pragma once

#include "mtp3/sn_lm.h"

#include "vsock_fixture.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace matetest {

using Bytes = std::vector<U8>;

// One checkpoint item, as the mate's MTP3 builds it.
struct Item {
    U8 type, prop;
    U32 number, value, dpc, opc;
    bool operator==(const Item &o) const
    {
        return type == o.type && prop == o.prop && number == o.number && value == o.value &&
               dpc == o.dpc && opc == o.opc;
    }
};
std::string show(const Item &i);
std::string show(const std::vector<Item> &v);
inline void PrintTo(const Item &i, std::ostream *os) { *os << show(i); }

struct Alarm {
    std::string text;
    U32 number;
};

// What reached the bound user layer.
struct UserSeen {
    Event event;
    Bytes content;
};

constexpr U32 kMateAddr = 0x0A000002; // 10.0.0.2
constexpr Ent kUser = 30;
constexpr U8 kBoard = 2;

// What the module printed and alarmed, what reached the user, and MTP3's activation results by
// event, since SetUp.
std::vector<std::string> &prints();
std::vector<Alarm> &alarms();
std::vector<UserSeen> &user();
std::vector<std::pair<Event, S16>> &results();

class MateTest : public vsx::LayerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `f` in the module's task (between its messages, as a layer's activation).
    void inModule(const std::function<void()> &f);
    // The monitor's run state (2 backup, 3 primary) and mate-link state (1 connected).
    void runState(U8 state);
    void mateLink(U8 state);
    // Moves the virtual clock; or in steps of 50 ms until `done` holds (false after `maxMs`).
    void advance(U32 ms);
    bool advanceUntil(const std::function<bool()> &done, U32 maxMs = 5000);

    // The frame the mate's MTP3 sends for an item, and the item read back from MTP3's frame:
    // Pst, the chain header's image (meaningless between boards), indices and the message.
    static Bytes frameOf(const Item &i);
    // Every frame MTP3 has sent to the mate since the last call, in order (each completes).
    std::vector<Bytes> takeFrames();
    // The same, read back as items; a frame that is not one fails the test.
    std::vector<Item> takeItems();
    // The mate sends a frame (from its address, or from `from`), and the board runs.
    void mateSends(const Bytes &frame, U32 from = kMateAddr, U32 srcDemux = 0);
    void mateSends(const Item &i) { mateSends(frameOf(i)); }

    bool printed(const std::string &part) const;
    static std::string printsText(); // for failure messages
    int alarmed(U32 number) const;

    UINT32 hHbus = 0, hUdp = 0;
    TCB *loopTask = nullptr;

private:
    void hostWrite(Ent to, const Bytes &content);
    void inLoop(std::function<void()> f);
};

// A link set of two links toward 0x2002 (combined sets 10 and 20), routes to 0x2002 and 0x3003,
// the links in service, a user bound on SAP 0; the layer manager's post on selector 2.
void configure();

} // namespace matetest
