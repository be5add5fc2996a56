// The runtime base's per-thread memory of recently freed blocks, reused for
// blocks of the same size (blobs and package nodes).
#pragma once

#include <cstddef>

// Memory of aBytes, reused when this thread freed a block of that size
// lately; null when the allocator failed.
void* TakePooledMemory(size_t aBytes);
// Keeps aMemory (of aBytes, from TakePooledMemory) for reuse, or frees it.
void GivePooledMemory(void* aMemory, size_t aBytes);
