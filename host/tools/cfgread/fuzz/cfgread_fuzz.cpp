// Fuzzes the configuration-file reader: the input is a file; every first token of its lines is
// searched for by every value type, from the start and from each match, each output a buffer of
// exactly its type's size; every token also goes through the point-code conversions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfgread.h"

namespace {

size_t OutputSize(int type)
{
    switch (type) {
    case CFG_STRING: return CFG_STRING_LEN;
    case CFG_INT_PAIR:
    case CFG_PC_PRIORITY: return 8;
    default: return 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *sink = fopen("/dev/null", "w");
    cfgSetStreams(sink, sink);
    cfgPcFormat = CFG_PC_888;
    cfgTrace = size > 0 && data[0] & 1;
    if (cfgOpenText("fuzz.cfg", reinterpret_cast<const char *>(data), size) != 0)
        return 0;
    // the keywords: first tokens of the lines, at most 16
    std::vector<std::string> keywords{"END"};
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at < text.size() && keywords.size() < 16) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        if (line.size() > CFG_LINE_MAX)
            line.resize(CFG_LINE_MAX);
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        char *tok[CFG_MAX_TOKENS];
        int n = cfgTokenize(buf.data(), tok);
        for (int i = 0; i < n; i++) {
            for (uint8_t f = 0; f < 4; f++) {
                uint32_t pc;
                if (cfgTextToPc(tok[i], &pc, f) == 0)
                    cfgPcToText(pc, (uint8_t)(pc & 3 ? pc & 3 : 0xFF), f);
            }
        }
        if (n > 0)
            keywords.push_back(tok[0]);
    }
    for (const std::string &kw : keywords) {
        for (int type = 0; type <= 8; type++) {
            long pos = 0;
            for (int round = 0; round < 8; round++) {
                size_t len = OutputSize(type);
                char *out = static_cast<char *>(malloc(len));
                memset(out, 'x', len);
                long r = cfgFindKeyword(kw.c_str(), type, out, pos);
                if (r > 0 && type == CFG_STRING && kw != "END" && strnlen(out, len) == len)
                    abort(); // a string output always ends within its buffer
                free(out);
                if (r <= pos)
                    break;
                pos = r;
            }
        }
    }
    cfgClose();
    return 0;
}
