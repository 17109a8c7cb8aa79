// libFuzzer entry: an arbitrary SCTP packet through the set-up chunks' codec. The packet is split;
// every INIT, INIT ACK, ABORT and ERROR chunk is decoded, encoded again and decoded once more:
// the second decoding must give what the first did, and encoding it again the same octets.
// Every INIT is also answered as the layer answers it, every COOKIE ECHO judged: the answer must be a packet the codec
// splits, with its checksum, of one chunk. Nothing may read outside the input or write outside
// the output.
#include <stdlib.h>
#include <string.h>

#include "sb_chunk.h"
#include "sb_echo.h"
#include "sb_init.h"

using namespace sigtran;

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool sameInit(const SbInitChunk &a, const SbInitChunk &b)
{
    bool nameCarried = a.hstNameLen <= kSbMaxHstName;
    return a.iTag == b.iTag && a.a_rwnd == b.a_rwnd && a.outStrms == b.outStrms &&
           a.inStrms == b.inStrms && a.iTsn == b.iTsn && a.addrs.nmb == b.addrs.nmb &&
           memcmp(a.addrs.nAddr, b.addrs.nAddr, sizeof a.addrs.nAddr[0] * a.addrs.nmb) == 0 &&
           a.hasPreserve == b.hasPreserve && a.cookieLife == b.cookieLife &&
           (nameCarried ? a.hstNameLen == b.hstNameLen : b.hstNameLen == 0) &&
           a.supAddress == b.supAddress && a.cookieLen == b.cookieLen &&
           (a.cookieLen == 0 || memcmp(a.cookie, b.cookie, a.cookieLen) == 0);
}

void initRoundTrip(const SbChunkRef &ch)
{
    static SbInitChunk a, b, c;
    static U8 out1[70000], out2[70000];
    SbDec d = sbDecInit(ch.val, ch.len - 4U, nullptr, &a);
    check(a.unrecogLen <= kSbUnrecogRoom);
    if (d != SB_DEC_OK)
        return;
    if (ch.type == SB_ID_INIT) { // an INIT carries no cookie
        a.cookie = nullptr;
        a.cookieLen = 0;
    }
    // Supported Address Types keeps only 5 and 6 when encoded
    a.supAddress &= (1u << SB_PAR_IPV4) | (1u << SB_PAR_IPV6);
    if (a.hasSupAddr && a.supAddress == 0)
        a.hasSupAddr = FALSE;
    U32 n1 = sbEncInit(ch.type, a, out1, sizeof out1);
    if (n1 == 0)
        return;
    check(out1[0] == ch.type && (static_cast<U32>(out1[2]) << 8 | out1[3]) == n1);
    check(sbDecInit(out1 + 4, n1 - 4, nullptr, &b) == SB_DEC_OK);
    b.supAddress &= (1u << SB_PAR_IPV4) | (1u << SB_PAR_IPV6);
    check(sameInit(a, b));
    U32 n2 = sbEncInit(ch.type, b, out2, sizeof out2);
    check(sbDecInit(out2 + 4, n2 - 4, nullptr, &c) == SB_DEC_OK && sameInit(b, c));
    if (ch.type == SB_ID_INIT) // an INIT ACK's reports are not read back (they are the peer's)
        check(n2 == n1 && memcmp(out1, out2, n1) == 0);
}

void causesRoundTrip(const SbChunkRef &ch)
{
    static SbCauseChunk a, b;
    static U8 out[70000];
    if (sbDecCauses(ch.type, ch.flags, ch.val, ch.len - 4U, &a) != SB_DEC_OK)
        return;
    U32 n = sbEncCauses(a, out, sizeof out);
    check(n > 0 && n <= ch.len);
    check(sbDecCauses(out[0], out[1], out + 4, n - 4, &b) == SB_DEC_OK);
    check(b.nmbCauses == a.nmbCauses && b.flags == a.flags);
    for (U32 i = 0; i < a.nmbCauses; i++)
        check(b.cause[i].code == a.cause[i].code && b.cause[i].len == a.cause[i].len &&
              b.cause[i].word == a.cause[i].word &&
              memcmp(b.cause[i].val, a.cause[i].val, a.cause[i].len) == 0);
}

void answerInit(const SbChunkRef &ch)
{
    static const U32 key[4] = {1, 2, 3, 4};
    static SbInitEnv env;
    env.localPort = 2905;
    env.localAddrLst.nmb = 1;
    env.localAddrLst.nAddr[0].type = CM_NETADDR_IPV4;
    env.localAddrLst.nAddr[0].u.ipv4NetAddr = 0xc0a80001;
    env.initARwnd = 65536;
    env.maxNmbInStrms = env.maxNmbOutStrms = 16;
    env.altAcceptFlg = TRUE;
    env.cookieLife = 60000;
    env.secret = key;
    env.newTag = 7;
    CmNetAddr src{};
    src.type = CM_NETADDR_IPV4;
    src.u.ipv4NetAddr = 0x0a000001;
    static U8 out[4096];
    static SbInitAnswer a;
    static SbPacket p;
    sbInitAnswer(env, ch.val, ch.len - 4U, src, 5000, out, sizeof out, &a);
    check(a.len <= sizeof out && (a.len == 0 || a.verdict != SB_INIT_DROP));
    if (a.len > 0)
        check(sbDecPacket(out, a.len, &p) == SB_DEC_OK && p.checksumOk && p.nmbChunks == 1);
}

void judgeEcho(const SbChunkRef &ch)
{
    static const U32 key[4] = {1, 2, 3, 4}, old[4] = {5, 6, 7, 8};
    static const SbEchoAssoc as = {true, 7, 9, 0, 0};
    static U8 out[256];
    static SbEcho r;
    sbEchoJudge(ch.val, ch.len - 4U, 7, 2905, 5000, 100000, key, old, as, out, sizeof out, &r);
    check(r.len <= sizeof out && (r.len == 0 || r.verdict == SB_ECHO_STALE));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const U8 *data, size_t size)
{
    if (size > 65535)
        return 0;
    static SbPacket p;
    if (sbDecPacket(data, static_cast<U32>(size), &p) != SB_DEC_OK)
        return 0;
    for (U32 i = 0; i < p.nmbChunks; i++) {
        const SbChunkRef &ch = p.chunk[i];
        check(ch.val >= data + kSbHeadLen + 4 && ch.val + (ch.len - 4) <= data + size);
        switch (ch.type) {
        case SB_ID_INIT:
            answerInit(ch);
            initRoundTrip(ch);
            break;
        case SB_ID_INITACK:
            initRoundTrip(ch);
            break;
        case SB_ID_COOKIE:
            judgeEcho(ch);
            break;
        case SB_ID_ABORT:
        case SB_ID_ERROR:
            causesRoundTrip(ch);
            break;
        default:
            break;
        }
    }
    return 0;
}
