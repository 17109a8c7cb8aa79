// The SCCP layer on the runtime and a stand-in board: requests on the layer's host port, the
// answers it sends there and toward MTP3, the board's alarms.
#pragma once

#include "sp.h"
#include "ss_fakeio.h"
#include "ss_rtint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sptest {

using Bytes = std::vector<U8>;

constexpr Inst kBoard = 3; // the stand-in board's number
constexpr Ent kLm = 14;    // the host channel the requests come from

// data from offset 0: event, three octets, the image
struct Answer : ssfake::HostAnswer {
    Answer() = default;
    explicit Answer(const ssfake::HostAnswer &a) : ssfake::HostAnswer(a) {}
    U16 result() const { return data.size() >= 20 + 4 ? U16(data[4 + 16] << 8 | data[4 + 17]) : 0xFFFF; }
    const U8 *img() const { return data.data() + 4; }
};

struct Image {
    U8 b[SP_MNGMT_LEN] = {};
    Image(U8 msgType, S16 elmnt, S16 inst1 = 0, S16 inst3 = 0, U8 ent = ENTSP);
    void u16(U32 off, U16 v) { cmImgSetU16(b, off, v); }
    void u32(U32 off, U32 v) { cmImgSetU32(b, off, v); }
    Bytes bytes() const { return Bytes(b, b + SP_MNGMT_LEN); }
};

Image genImage(U8 nmbSaps = 2, U8 nmbNSaps = 2, U16 nmbRtes = 4, U8 alarmLevel = 1);
Image sapImage(S16 n, S16 swtch = 3);
Image nsapImage(S16 n, S16 swtch = 1, S16 spId = 7);
Image rteImage(U32 dpc, U8 status0 = 0, S16 elmnt = STROUT);
Image amapImage(const char *digits, U8 fmt = 2, S16 sw = 1, S16 elmnt = STADRMAP, bool pres = true);

class SpTest : public ::testing::Test {
protected:
    SsBoard brd = ssfake::defaultBoard();
    SsIo io{};

    void SetUp() override;
    void TearDown() override;

    // A host request: event, two unread octets, the image; `cut` octets of it left out.
    void request(U8 event, const Bytes &img, size_t cut = 0);
    void request(U8 event, const Image &img) { request(event, img.bytes()); }
    // Everything the layer sent on its host port since the last call.
    std::vector<Answer> answers();
    // The one answer of a request, checked to be a full answer of `event`; its result code.
    Answer only(U8 event);
    U16 ask(U8 event, const Image &img) { request(event, img); return only(event + 1).result(); }
    U16 cfg(const Image &img) { return ask(SP_EV_CFGREQ, img); }
    // Frames sent toward entity 21 through the board's mailbox with this event (each handed
    // back to the runtime): their windows.
    std::vector<Bytes> toMtp(U8 event);
    // The checkpoints posted to the mate's SCCP since the last call: their contents.
    std::vector<Bytes> toMate();
    int alarms(U32 number, const std::string &part = "") const;
    int errors(U32 number) const; // SError reports of this number
    void clearAlarms() { ssfake::board().alarms.clear(); }
    void configure(Image g = genImage());
};

} // namespace sptest
