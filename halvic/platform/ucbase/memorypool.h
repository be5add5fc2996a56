// The runtime base's per-thread memory of recently freed blocks, reused for
// blocks of the same size (blobs and package nodes).
#pragma once

#include <cstddef>

namespace ucpool {

// Freed blocks of one size, most recent last.
struct Bin {
    size_t bytes;
    void** slots;
    unsigned count;
    unsigned capacity;
    bool used;  // taken from or given to since the last look for a bin to reuse
};

// A thread's bins. Constant-initialised and trivially destructible, so that
// reaching it costs no guard; the memory it keeps is freed at thread exit by
// a keeper that the first kept block sets up.
struct ThreadBins {
    static constexpr unsigned kBins = 8;
    static constexpr size_t kMaxBytes = 4u << 20;  // kept by one thread at most
    Bin bins[kBins];
    size_t total;
    unsigned hand;  // where the next look for a bin to reuse starts
};

inline constinit thread_local ThreadBins threadBins{};

void* TakeFresh(size_t aBytes);
void GiveBack(void* aMemory, size_t aBytes);

}  // namespace ucpool

// Memory of aBytes, reused when this thread freed a block of that size
// lately; null when the allocator failed.
inline void* TakePooledMemory(size_t aBytes) {
    ucpool::ThreadBins& pool = ucpool::threadBins;
    for (ucpool::Bin& bin : pool.bins) {
        if (bin.bytes == aBytes) {
            if (bin.count == 0)
                break;
            bin.used = true;
            pool.total -= aBytes;
            return bin.slots[--bin.count];
        }
    }
    return ucpool::TakeFresh(aBytes);
}

// Keeps aMemory (of aBytes, from TakePooledMemory) for reuse, or frees it.
inline void GivePooledMemory(void* aMemory, size_t aBytes) {
    ucpool::ThreadBins& pool = ucpool::threadBins;
    for (ucpool::Bin& bin : pool.bins) {
        if (bin.bytes == aBytes) {
            if (bin.count == bin.capacity || pool.total + aBytes > ucpool::ThreadBins::kMaxBytes)
                break;
            bin.used = true;
            pool.total += aBytes;
            bin.slots[bin.count++] = aMemory;
            return;
        }
    }
    ucpool::GiveBack(aMemory, aBytes);
}
