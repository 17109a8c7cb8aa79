// Base fixture of a layer's tests on the stand-in board: the board wiped, the runtime started on
// it with the recorder in place and the layer set up by initLayer; the runtime reset and the
// board wiped again after the test. The program links ss7_rkostub for the board wrapper.
#pragma once

#include "ss_fakeio.h"
#include "ss_testrt.h"

#include <vector>

namespace sstest {

class BoardTest : public SsTest {
protected:
    SsBoard brd = ssfake::defaultBoard();

    // the layer's own start, once the runtime runs
    virtual void initLayer() = 0;

    void SetUp() override
    {
        ssfake::wipe();
        ssRtStart(ssfake::io(), &brd);
        SsTest::SetUp();
        initLayer();
    }
    void TearDown() override
    {
        SsTest::TearDown();
        ssRtReset();
        ssfake::wipe();
    }
    // a Buffer from the pool holding `b`
    static Buffer *buf(const std::vector<U8> &b)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
        if (!b.empty())
            SAddPstMsgMult(const_cast<U8 *>(b.data()), static_cast<MsgLen>(b.size()), m);
        return m;
    }
};

} // namespace sstest
