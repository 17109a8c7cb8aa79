// What the recording stand-ins of the management libraries (callmgr, connmgr) share: the calls
// kept in order with their records, and the answer the test scripted (0 by default).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mgmtdouble {

// Call: a record of one call, its kind in `what`.
template <typename Call>
struct Recorder {
    std::vector<Call> calls;
    std::function<uint32_t(const Call &)> result; // after the call was recorded

    // The calls of one kind, in order.
    std::vector<const Call *> Of(const std::string &what) const
    {
        std::vector<const Call *> out;
        for (const Call &c : calls)
            if (c.what == what)
                out.push_back(&c);
        return out;
    }
    // The call kept; the scripted answer to it.
    uint32_t Record(Call c)
    {
        calls.push_back(std::move(c));
        return result ? result(calls.back()) : 0;
    }
};

} // namespace mgmtdouble
