// Host-side helpers over the readable tables: a message structure filled with every parameter and
// field of a message (strings at their limits), and the comparison of two structures field by
// field as the database describes them. Used by the pcap tool and the round-trip tests.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "si_dbspec.h"

namespace sidb {

// Values a decoder judges, by field name: fixed numbers (layer ids), and string contents made for
// a length (information elements with their own lengths).
struct Hints {
    std::map<std::string, U32> vals;
    std::map<std::string, std::function<void(U8 *val, U32 len)>> strs;
    std::vector<U8> skip;  // parameters (name codes) left absent
};
// Fills every element of `m` in `p` (cleared first). `pass` selects among the branches of a
// branching field (pass 0 the first branch, and so on; past the last, a value with no branch).
void fill(const Msg &m, SiAllPdus &p, unsigned pass, const Hints &hints = {});
// The most branches any field of the message has (fill passes needed to cover every branch).
unsigned branchPasses(const Msg &m);
// True when every element and field the message describes is the same in both; else `why`.
bool same(const Msg &m, const SiAllPdus &a, const SiAllPdus &b, std::string *why);

}  // namespace sidb
