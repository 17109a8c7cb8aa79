/*
 * Keeps the error list and the one-shot command result that the doubles share. dispApiError
 * appends each report, with a null name stored as an empty string, and Reset clears both between
 * tests. OpenBoard and OpenSocket fail with VXA_E_OPEN, so no context is ever opened.
 */
#include "vxa_stub.h"

#include "vxa/vxa.h"

namespace vxa_stub {

std::vector<Error> errors;
uint32_t nextResult = 0;

uint32_t TakeResult()
{
    uint32_t r = nextResult;
    nextResult = 0;
    return r;
}

void Reset()
{
    errors.clear();
    nextResult = 0;
}

} // namespace vxa_stub

extern "C" int dispApiError(uint32_t context, uint32_t code, const char *name, int)
{
    vxa_stub::errors.push_back({context, code, name != nullptr ? name : ""});
    return 0;
}

// (the contexts of the real framework: none here)
namespace vxa {

uint32_t OpenBoard(unsigned, const OpenArgs &, uint32_t *, std::string *error)
{
    *error = "no framework in the scripted double";
    return VXA_E_OPEN;
}

uint32_t OpenSocket(const std::string &, const OpenArgs &, uint32_t *, std::string *error)
{
    *error = "no framework in the scripted double";
    return VXA_E_OPEN;
}

void Close(uint32_t) {}

int Descriptor(uint32_t) { return -1; }

} // namespace vxa
