// Helpers the mtp module's board tests share: the bound of their waits and searches of a log.
#pragma once

#include <string>

#include "e2e_harness.h"

namespace mtpe2e {

using e2e::kGuardMs;

inline bool Has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

inline int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

} // namespace mtpe2e
