// The call benchmark's two ways of driving complete call attempts (IAM, ACM, ANM, REL, RLC)
// from board 1 to board 2: the direct path (the layer's host-side packers on the channel files,
// one synchronous write each) and callctl on the framework stand-in (vxa, its writes pipelined,
// one circuit's in order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace callbench {

struct Run {
    int completed = 0;
    double seconds = 0;
    std::string error;
    // callctl: vxa's writes refused while a board's ring was full (written again) and given up
    uint32_t busy = 0, failed = 0;
};

enum Path { kDirect, kCallctl };

// `calls` calls over `circuits` (one call at a time on each, the next as soon as its release is
// confirmed), the boards' driver daemons at socket1 and socket2, host channel `hostChannel`.
Run Calls(Path path, const std::string &socket1, const std::string &socket2, unsigned hostChannel,
          int calls, const std::vector<uint32_t> &circuits);

} // namespace callbench
