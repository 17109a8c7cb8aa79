// A board console's answer to one command line (e2e::ConsoleAnswers splits qzcon's output into
// them) and its text again, for a failure's message or a search across its lines.
#pragma once

#include <string>
#include <vector>

namespace e2e {

using Answer = std::vector<std::string>;

inline std::string Joined(const Answer &a)
{
    std::string s;
    for (const std::string &l : a)
        s += l + "\n";
    return s;
}

} // namespace e2e
