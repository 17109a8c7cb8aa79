// Tables of packer/unpacker pairs: each row packs a record, expects its wire image front to back,
// unpacks it into a zeroed record and compares.
#pragma once

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "ss_testrt.h"

namespace sstest {

using Bytes = std::vector<U8>;

template <typename T>
T zeroed()
{
    T t;
    memset(&t, 0, sizeof t);
    return t;
}

struct Row {
    const char *name;
    Bytes wire;
    std::function<S16(Buffer *)> pack;
    std::function<S16(Buffer *, bool *same)> unpack;
};

template <typename T>
Row rt(const char *name, T rec, std::type_identity_t<std::function<S16(T *, Buffer *)>> pk,
       std::type_identity_t<S16 (*)(T *, Buffer *)> unpk, Bytes wire,
       std::function<bool(const T &, const T &)> same = nullptr)
{
    return Row{name, std::move(wire), [rec, pk](Buffer *m) mutable { return pk(&rec, m); },
               [rec, unpk, same](Buffer *m, bool *eq) {
                   T out = zeroed<T>();
                   S16 r = unpk(&out, m);
                   *eq = same ? same(rec, out) : memcmp(&rec, &out, sizeof out) == 0;
                   return r;
               }};
}

class PkRowsTest : public SsTest {
protected:
    // Every row packs to its image in front of a trailing octet and unpacks back, leaving the
    // trailing octet where it was.
    void expectRoundTrips(const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            SCOPED_TRACE(r.name);
            Buffer *m = make({0xEE});
            ASSERT_EQ(r.pack(m), ROK);
            Bytes want = r.wire;
            want.push_back(0xEE);
            EXPECT_EQ(content(m), want);
            bool same = false;
            EXPECT_EQ(r.unpack(m, &same), ROK);
            EXPECT_TRUE(same);
            EXPECT_EQ(content(m), Bytes{0xEE});
            SPutMsg(m);
        }
    }
    // An image cut anywhere short of its end is refused.
    void expectShortImagesRefused(const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            SCOPED_TRACE(r.name);
            for (size_t cut = 0; cut < r.wire.size(); cut++) {
                Buffer *m = make(Bytes(r.wire.begin(), r.wire.begin() + static_cast<long>(cut)));
                bool same;
                EXPECT_NE(r.unpack(m, &same), ROK) << "cut at " << cut;
                SPutMsg(m);
            }
        }
    }
};

} // namespace sstest
