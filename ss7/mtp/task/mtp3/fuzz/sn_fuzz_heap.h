// For the fuzz targets that run MTP3 (its own and MTP2's, which runs it above MTP2): the
// layer's control blocks from counted heap memory, and the layer back to nothing between
// inputs.
#pragma once

#include "mtp3/sn.h"

namespace snfuzz {

// Hands out zeroed heap blocks and aborts on a free of a block it never handed out or of
// another size.
extern const SnMemOps kCountedMem;

// Frees every block the layer still holds and clears the layer's lists and control points.
void resetLayer();

} // namespace snfuzz
