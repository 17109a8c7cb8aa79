// The link configuration the mtp module's tests and its host fuzz target give MTP2: a
// 64 kbit/s link over the level-1 glue with the usual timers and error-rate monitors.
#pragma once

#include "mtp2/sd_mngmt.h"

namespace mtptest {

inline void stdLinkCfg(SdSAPCfg &c, S16 link, U8 port)
{
    c.swtch = 2;
    c.entMac = ENTSE;
    c.t1 = {1, 0, 450};
    c.t2 = {1, 0, 50};
    c.t3 = {1, 0, 12};
    c.t13 = {1, 0, 20};
    c.provNormal = 82;
    c.provEmrgcy = 5;
    c.sdD = 256;
    c.sdT = 64;
    c.sdTie = 1;
    c.sdTin = 4;
    c.sdCp = 5;
    c.spIdSE = link;
    c.baud = 18;
    c.portNum = port;
    c.portType = 4;
    c.numFlg = 1;
}

} // namespace mtptest
