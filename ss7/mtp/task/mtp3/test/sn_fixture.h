// MTP3 on the runtime over a stand-in board, with the recorder catching what it posts, prints
// and reports, blocks from a counted allocator, and the procedures it hands over to recorded.
#pragma once

#include "mtp3/sn_lm.h"

#include "ss_fakeio.h"
#include "ss_testrt.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace sntest {

struct Bind {
    Pst pst;
    SuId suId;
    SpId spId;
};

struct World {
    std::map<void *, Size> blocks;
    int failAllocAfter = -1; // allocations that still succeed (-1 all)
    std::vector<Bind> binds;
    S16 bindResult = ROK;
    std::vector<SnMngmt> stas, trcs;
    std::vector<U8> checkpointEvents;
    std::vector<SnLnkCb *> deactivated;
    int primaryChecks = 0;
};
World &world();

class SnTest : public sstest::SsTest {
protected:
    SsBoard brd = ssfake::defaultBoard();
    void SetUp() override;
    void TearDown() override;

    // A configuration request with its header filled; the area zero.
    static SnMngmt req(S16 elmnt, S16 inst1 = 0, S16 inst3 = 0);
    static SnMngmt gen(U16 nmbDLSap = 8, U16 nmbNSap = 4);
    static SnMngmt nsap(S16 n, U8 lnkType = 2);
    static SnMngmt dlsap(S16 n, U16 lnkSetId = 1, U8 prior = 0, U8 lnkType = 2);
    static SnMngmt lnkset(U16 setId, std::vector<SnCmbLnkSet> cmb, Dpc opc = 0);
    static SnMngmt rout(Dpc dpc, U16 cmb, U8 dir = 1, Dpc opc = 0);
    S16 cfg(SnMngmt m);
    S16 cfgBack(SnMngmt &m); // read back into m
    bool printed(const std::string &text) const;
    int logged(ErrCode code) const;
    int alarms(U16 event) const;
};

} // namespace sntest
