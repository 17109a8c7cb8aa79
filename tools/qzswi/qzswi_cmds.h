// qzswi's commands: each command line becomes one request on host channel 3, 9 or 10 (built
// with qzswiapi), and each answer becomes "name value" lines.
#pragma once

#include <string>
#include <vector>

#include "qzswiapi/qzswiapi.h"

namespace qzswi {

struct Request {
    uint8_t channel = 0;
    qzswiapi::Bytes bytes;
};

// The request of a command's words; false with `error` set on a usage error.
bool Build(const std::vector<std::string> &words, uint32_t key, Request *req, std::string *error);
// The answer's lines; the exit status's part: false when the board refused the request.
bool Format(const Request &req, const qzswiapi::Bytes &answer, std::vector<std::string> *lines);
// A channel 11 notification's line.
std::string FormatNotif(const qzswiapi::Bytes &message);

} // namespace qzswi
