// Helpers the mtp module's board tests share: the bound of their waits and searches of a log.
#pragma once

#include <string>

namespace mtpe2e {

constexpr int kGuardMs = 90000;

inline bool Has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

inline int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

} // namespace mtpe2e
