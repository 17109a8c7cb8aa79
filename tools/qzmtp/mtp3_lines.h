// qzmtp's mtp3 lines: a line of a configuration file (the words after "mtp3") into the SnMngmt
// configuration request it stands for, and an element read back from the board into the same
// line, so that what `show` prints can be applied again.
//
//   mtp3 general  key=value ...
//   mtp3 nsap N   key=value ...
//   mtp3 link N   key=value ...
//   mtp3 linkset N key=value ... cmb=ID:PRIOR[,ID:PRIOR...]
//   mtp3 route DPC key=value ...
//
// Keys are the configuration's field names; numbers are decimal or 0x hexadecimal; a timer is
// its value in ticks of its queue's resolution, or "off". What a line leaves out takes the
// defaults: Q.704's timer values in ticks of the configured resolutions, and the usual queue
// thresholds and posts.
#pragma once

#include "mtp3/sn_mgmt.h"

#include <string>
#include <vector>

namespace qzmtp {

// The configuration request of a line (header for entity 21 and `inst`). False with a reason.
// `res` gives the link and route resolutions (100 ms units) the defaults are counted in.
struct Mtp3Res {
    S16 lnk = 1, sp = 1, rte = 1;
};
bool mtp3Parse(const std::vector<std::string> &words, Inst inst, const Mtp3Res &res,
               SnMngmt *out, std::string *err);
// The read back request of a `show` line (the element and its number, or the route's key).
bool mtp3ShowReq(const std::vector<std::string> &words, Inst inst, SnMngmt *out,
                 std::string *err);
// A configuration image as its line (words after "mtp3").
std::string mtp3Format(const SnMngmt &m);
// The text of a confirmation's result.
const char *mtp3ResultText(S16 result);

} // namespace qzmtp
