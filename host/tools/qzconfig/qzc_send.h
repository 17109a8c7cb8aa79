// The request pattern of every qzconfig command: size with a null buffer, allocate, address,
// build, send; on success the request's function is the one awaited.
#pragma once

#include <stdint.h>

#include <functional>

namespace qzc {

struct Console;

// request: the name the errors give ("swiGetSwitchCaps"); handler: the one -v names.
bool Send(Console &c, const char *request, const char *handler, uint32_t func,
          const std::function<uint32_t(void *, uint32_t)> &build);

} // namespace qzc
