// The ISUP layer on the runtime and a stand-in board: host requests on the layer's host port,
// the answers it sends there, the board's alarms, and named databases the test puts on the board.
#pragma once

#include "si.h"
#include "ss_fakeio.h"
#include "ss_rtint.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sitest {

std::map<std::string, const void *> &SiTestDatabases();

using Bytes = std::vector<U8>;

constexpr Inst kBoard = 3; // the stand-in board's number
constexpr Ent kLm = 14;    // the host channel the requests come from

// data from offset 0: event, three fill octets, the image
using Answer = ssfake::HostAnswer;

// An image with its header filled.
struct Image {
    U8 b[SI_MNGMT_LEN] = {};
    Image(U8 msgType, S16 elmnt, S16 inst1 = 0, S16 inst3 = 0, U8 ent = ENTSI, U8 inst = kBoard);
    U8 *rec() { return b + SI_REC_OFF; }
    Bytes bytes() const { return Bytes(b, b + SI_MNGMT_LEN); }
};

Image genImage(U16 nmbSaps = 2, U16 nmbNSaps = 2, U32 nmbCir = 10, U16 nmbRouts = 4);
Image nsapImage(S16 sapNum, S16 swtch, const char *db = "", S16 sapType = 0, U8 ssf = 2);
Image usapImage(S16 sapNum, S16 swtch, const char *db = "");
Image cirImage(U32 cirId, U32 cic, U32 dpc, U32 altOpc = 0);
Image routImage(const char *digits, S16 nmbDpc = 1, S16 elmnt = STROUT);

class SiTest : public ::testing::Test {
protected:
    SsBoard brd = ssfake::defaultBoard();
    SsIo io{};
    static std::map<std::string, const void *> &databases();

    void SetUp() override;
    void TearDown() override;

    // The database named `name` in board memory: the variant's image, else the TEST variant's.
    void addDatabase(const std::string &name);

    // A host request: event, three fill octets, the image; `cut` octets of it left out.
    void request(U8 event, const Bytes &img, size_t cut = 0);
    void request(U8 event, const Image &img) { request(event, img.bytes()); }
    // Everything the layer sent on its host port since the last call.
    std::vector<Answer> answers();
    // The one answer of a request, checked to be a full answer of `event`.
    Answer only(U8 event);
    // Alarms whose number is `number` (and text contains `part`).
    int alarms(U32 number, const std::string &part = "") const;
    int logs(const std::string &part) const;
    void clearAlarms() { ssfake::board().alarms.clear(); }

    // configure: general, then answers dropped
    void configure(Image g = genImage());
};

} // namespace sitest
