// What the scripted doubles of the host messaging framework share: the errors reported through
// dispApiError, the result the script sets for the next command, and no real contexts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxa_stub {

struct Error {
    uint32_t context, code;
    std::string name;
};

extern std::vector<Error> errors;
extern uint32_t nextResult; // the result of the next non-retrieve command (then 0 again)

// nextResult, and 0 again after it.
uint32_t TakeResult();
// No errors, no result set.
void Reset();

} // namespace vxa_stub
