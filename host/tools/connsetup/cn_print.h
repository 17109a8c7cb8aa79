// connsetup's printouts of a record before it is sent: the echo in the file's own layout (print
// flag 0x1) and the field-by-field dump (0x2). Point codes shown by the run's display kind.
#pragma once

#include <stdio.h>

#include <string>

#include "mgmt/connmgr.h"

namespace cnprint {

using PcText = std::string (*)(uint32_t pc);

void EchoGen(FILE *o, const SccpGenCfg &g);
void DumpGen(FILE *o, const SccpGenCfg &g);
void EchoUSap(FILE *o, unsigned sap, const SccpUSapCfg &u, PcText pc);
void DumpUSap(FILE *o, unsigned sap, const SccpUSapCfg &u);
void EchoNSap(FILE *o, unsigned nsap, const SccpNSapCfg &n, PcText pc);
void DumpNSap(FILE *o, unsigned nsap, const SccpNSapCfg &n);
void EchoAddr(FILE *o, const char *digits, const SccpAddrMapCfg &a, PcText pc);
void DumpAddr(FILE *o, const char *digits, const SccpAddrMapCfg &a);
void EchoRoute(FILE *o, const SccpRouteCfg &r, PcText pc);
void DumpRoute(FILE *o, const SccpRouteCfg &r);

} // namespace cnprint
