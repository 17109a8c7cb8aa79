// qzmtp's MTP3 control, status and statistics: the words of a command line turned into the
// SnMngmt request, the statistics request's framing, and an answer as "name value" lines.
//
//   control mtp3 link N enable|disable|remove|inhibit|uninhibit|rebind|emergency|
//                       emergency-end|outage|outage-end|trace-on|trace-off
//   control mtp3 linkset N activate|deactivate
//   control mtp3 general usta-on|usta-off|trace-on|trace-off|restart|flc-on|flc-off
//   control mtp3 route DPC test
//   status mtp3 general | nsap N | link N | linkset N | route DPC [OPC]
//   stats mtp3 [--reset] general | link N | linkset N | route DPC [OPC]
#pragma once

#include <string>
#include <vector>

#include "lmframe.h"
#include "mtp3/sn_mgmt.h"

namespace qzmtp {

// The request of a control command's words after "mtp3"; false (with *error) when they name
// no element or action.
bool Mtp3Control(const std::vector<std::string> &words, uint8_t board, SnMngmt *m,
                 std::string *error);
// The request of a status or statistics command's element words (`type` TSSTA or TSTS).
bool Mtp3Query(const std::vector<std::string> &words, uint8_t type, uint8_t board, SnMngmt *m,
               std::string *error);

// The statistics request's content behind its event octet: the framing, the head of the image,
// the action and the area.
Bytes Mtp3StatsBody(const SnMngmt &m, S16 action);

// The answer's area by its element (the result first); the dates are left out.
std::string Mtp3AnswerLines(const SnMngmt &m);

} // namespace qzmtp
