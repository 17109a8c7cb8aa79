// MTP2's lines of the configuration file: their checks, Q.703's values for what a line leaves
// out, and the SdMngmt records they become.
#pragma once

#include <string>

#include "mtp2/sd_mngmt.h"
#include "mtpfile.h"

namespace qzmtp {

bool CheckMtp2Line(const Line &line, std::string *error);

// The request of one line for a board: a general or a link configuration (set).
void BuildMtp2(const Line &line, uint8_t board, SdMngmt *m);

// A record's member fields as "name value" lines, in image order.
std::string FieldLines(const SdMngmt &m, SdMember member);

} // namespace qzmtp
