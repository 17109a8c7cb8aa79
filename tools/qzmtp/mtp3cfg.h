// MTP3's lines of qzmtp's configuration file: their checks, the defaults of what a line leaves
// out (Q.704's timer values in ticks of the configured resolutions), the SnMngmt requests they
// become, and an element read back from the board as the line that configures it again.
//
//   mtp3 general NAME VALUE ...
//   mtp3 nsap N NAME VALUE ...
//   mtp3 link N NAME VALUE ...          (active 1: the link is configured active)
//   mtp3 linkset N NAME VALUE ... cmb ID cmbPrior P [cmb ID cmbPrior P ...]
//   mtp3 route DPC NAME VALUE ...
//
// Names are the configuration's field names; a timer's value is its ticks, 0 for off.
#pragma once

#include <string>

#include "mtp3/sn_mgmt.h"
#include "mtpfile.h"

namespace qzmtp {

// The tick periods (100 ms units) the timer defaults are counted in: the general line's.
struct Mtp3Res {
    S16 lnk = 1, sp = 1, rte = 1;
};

bool CheckMtp3Line(const Line &line, std::string *error);

// The configuration request of a checked line.
void BuildMtp3(const Line &line, uint8_t board, const Mtp3Res &res, SnMngmt *m);

// The read back request of a line (its element and number; a route's opc and dir fields).
void Mtp3ReadBack(const Line &line, uint8_t board, SnMngmt *m);

// A configuration image as the file line that applies it.
std::string Mtp3Line(const SnMngmt &m);

// The text of a confirmation's result.
const char *Mtp3ResultText(S16 result);

} // namespace qzmtp
