// Test stand-in for the runtime: records what the services report and post, and checks that a
// test returns every Buffer it took from the built-in pool.
#pragma once

#include "ss7/ssi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sstest {

struct Posted {
    Pst pst;
    std::vector<U8> content;
};

struct LoggedError {
    ErrCls cls;
    ErrCode code;
    Reason reason;
    std::string desc;
};

struct Recorder {
    std::vector<std::pair<Seq, Reason>> errors;
    std::vector<LoggedError> logged;
    std::vector<Posted> posts;
    std::vector<std::string> prints;
    std::vector<std::vector<U8>> traces;
    S16 postResult = ROK;
    int sbufs = 0; // static buffers held
};

inline Recorder *&recorder()
{
    static Recorder *r = nullptr;
    return r;
}

inline std::vector<U8> content(Buffer *m)
{
    std::vector<U8> v;
    for (S16 i = m->start; i < m->end; i++)
        v.push_back(m->buffer[i]);
    return v;
}

inline S16 recPost(Pst *pst, Buffer *mBuf)
{
    Recorder *r = recorder();
    r->posts.push_back({*pst, content(mBuf)});
    SPutMsg(mBuf);
    return r->postResult;
}
inline void recError(Seq s, Reason v) { recorder()->errors.push_back({s, v}); }
inline void recLog(ErrCls c, ErrCode e, Reason v, const Txt *d)
{
    recorder()->logged.push_back({c, e, v, d});
}
inline void recPrint(const Txt *t) { recorder()->prints.push_back(t); }
inline void recTrace(const Data *d, MsgLen n) { recorder()->traces.emplace_back(d, d + n); }

inline S16 recGetSBuf(Region, Pool, Data **p, Size size)
{
    *p = static_cast<Data *>(calloc(1, size));
    if (*p == nullptr)
        return RFAILED;
    recorder()->sbufs++;
    return ROK;
}
inline S16 recPutSBuf(Region, Pool, Data *p, Size)
{
    free(p);
    recorder()->sbufs--;
    return ROK;
}

// Base fixture: installs the recorder and fails a test that leaks Buffers.
class SsTest : public ::testing::Test {
protected:
    Recorder rec;
    U32 freeAtStart = 0;
    const SsRtOps ops = {recPost, recError, recLog, recPrint, recTrace, recGetSBuf, recPutSBuf};

    void SetUp() override
    {
        recorder() = &rec;
        SSetRtOps(&ops);
        SSetMsgPool(nullptr);
        defPrefix = SS_DEF_PREFIX;
        freeAtStart = ssDefPoolFree();
    }
    void TearDown() override
    {
        EXPECT_EQ(ssDefPoolFree(), freeAtStart) << "Buffers leaked";
        EXPECT_EQ(rec.sbufs, 0) << "static buffers leaked";
        SSetRtOps(nullptr);
        recorder() = nullptr;
        defPrefix = SS_DEF_PREFIX;
    }

    // A pool Buffer whose content is `bytes`, starting at `start`.
    Buffer *make(const std::vector<U8> &bytes, U16 start = SS_DEF_PREFIX)
    {
        Buffer *m = nullptr;
        EXPECT_EQ(SGetMsgIdx(0, 0, &m, start), ROK);
        if (m == nullptr)
            return nullptr;
        EXPECT_EQ(SAddPstMsgMult(bytes.data(), static_cast<MsgLen>(bytes.size()), m), ROK);
        return m;
    }
};

} // namespace sstest
