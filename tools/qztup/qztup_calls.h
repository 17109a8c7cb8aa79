// qztup's calls: the host TUP application's requests built with the layer's own codec (the SDU
// and its call elements), and the answering and releasing policy of its serve step, which turns
// each indication into the requests the policy gives for it.
#pragma once

#include "tup_msg.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qztup {

using Bytes = std::vector<uint8_t>;

// Digits 0-9 packed as the link carries them (at most 32: the layer refuses more than 15).
bool PackDigits(const std::string &text, uint8_t *len, uint8_t *val, size_t room);

// A connect request's options beyond the called number.
struct CallOptions {
    uint8_t category = 0x0A;   // ordinary subscriber
    bool cot = false;          // a continuity check on this circuit (indicators 0x10)
    std::string cgpn, ocdn;    // calling and original called numbers (an IAI)
    bool cug = false;
    uint8_t cugInd = 0;
    uint32_t cugCode = 0;
};

// An SDU request (event first): its header, with user instance `suInst`.
Bytes SduRequest(uint8_t evntType, uint8_t subType, uint32_t spInst, uint32_t cir, uint32_t suInst = 0);
// A group request's range element: the range and the positions of MASK's bits (bit p, p < 64).
void SetRange(Bytes *sdu, uint8_t range, uint64_t mask);
// A connect request; empty when a number is not digits.
Bytes ConnectRequest(uint32_t cir, uint32_t suInst, const std::string &digits, const CallOptions &o);
// Connection status requests: SAM (8), GSM (6) with a category and calling number, ACM (0).
Bytes SamRequest(uint32_t spInst, uint32_t cir, const std::string &digits);
Bytes GsmRequest(uint32_t spInst, uint32_t cir, int category, const std::string &cgpn);
Bytes AcmRequest(uint32_t spInst, uint32_t cir, uint8_t indicator = 0);
// The connect response: answerType 1 ANC (charge), 0 ANN (no charge), 2 ANU.
Bytes AnswerRequest(uint32_t spInst, uint32_t cir, uint8_t answerType);

// What a serve step does with the indications.
struct Policy {
    bool answer = false;  // an incoming call gets ACM and the answer (after its COT when it has a check)
    bool release = false; // an answered or cleared-back outgoing call gets CLF (release request)
    uint32_t calls = 0;   // the step ends when this many calls were released (0: when quiet)
    uint32_t setUp = 0;   // or when this many were set up, if not 0
};
bool ParsePolicy(const std::string &word, Policy *p);

// A request the policy sends, and the words of its line.
struct Reply {
    std::string what;
    Bytes unit;
};

// The calls a serve step follows, and its counts.
struct ServeState {
    uint32_t setUp = 0, released = 0;
    std::map<uint32_t, uint32_t> awaitingCot; // circuit -> the incoming call's instance
};

// The requests the policy gives for one indication (a wire unit, event first); counts kept.
std::vector<Reply> Respond(const uint8_t *ind, const Policy &p, ServeState *s);
bool ServeDone(const Policy &p, const ServeState &s);

} // namespace qztup
