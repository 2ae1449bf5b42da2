#pragma once

#include <cstddef>

// Zeroed memory for a large block that is filled once and then read, as the name index is. Where the
// system offers it, the block is asked to be backed by large pages, so that filling it faults in a page
// every 2 MB rather than every 4 KB. Returns nullptr when there is no memory. Free with FreeZeroed and
// the same size.
void *AllocateZeroed(std::size_t bytes);
void FreeZeroed(void *block, std::size_t bytes);
