#include <cstring>
#include <new>

#include "datapackage.h"
#include "memorypool.h"

namespace ucpool {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolBlocks = false;  // keep every free visible to the address checker
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolBlocks = false;
#else
constexpr bool kPoolBlocks = true;
#endif
#else
constexpr bool kPoolBlocks = true;
#endif

constexpr size_t kMaxBlock = 64u << 10;
constexpr unsigned kSlotsPerBin = 1024;

constinit thread_local bool threadEnded = false;

void EmptyBin(ThreadBins& pool, Bin& bin) {
    for (unsigned i = 0; i < bin.count; ++i)
        ::operator delete(bin.slots[i]);
    pool.total -= bin.bytes * bin.count;
    bin.count = 0;
}

// Frees what the thread's bins keep when the thread ends; blocks given
// after that are freed at once.
struct BinKeeper {
    ~BinKeeper() {
        ThreadBins& pool = threadBins;
        for (Bin& bin : pool.bins) {
            EmptyBin(pool, bin);
            ::operator delete(bin.slots);
            bin = Bin{};
        }
        threadEnded = true;
    }
};

// The bin to give to another size: one not used since the last look.
Bin& BinToReuse(ThreadBins& pool) {
    for (;;) {
        Bin& bin = pool.bins[pool.hand];
        pool.hand = (pool.hand + 1) % ThreadBins::kBins;
        if (!bin.used)
            return bin;
        bin.used = false;
    }
}

}  // namespace

void* TakeFresh(size_t aBytes) {
    return ::operator new(aBytes, std::nothrow);
}

void GiveBack(void* aMemory, size_t aBytes) {
    ThreadBins& pool = threadBins;
    if (!kPoolBlocks || threadEnded || aBytes > kMaxBlock) {
        ::operator delete(aMemory);
        return;
    }
    for (const Bin& bin : pool.bins) {
        if (bin.bytes == aBytes) {  // full, or the thread keeps enough
            ::operator delete(aMemory);
            return;
        }
    }
    Bin& bin = BinToReuse(pool);
    if (!bin.slots) {
        static thread_local BinKeeper keeper;
        (void)keeper;
        bin.slots = static_cast<void**>(::operator new(kSlotsPerBin * sizeof(void*), std::nothrow));
        if (!bin.slots) {
            ::operator delete(aMemory);
            return;
        }
        bin.capacity = kSlotsPerBin;
    }
    EmptyBin(pool, bin);
    bin.bytes = aBytes;
    bin.used = true;
    if (pool.total + aBytes > ThreadBins::kMaxBytes) {
        ::operator delete(aMemory);
        return;
    }
    bin.slots[bin.count++] = aMemory;
    pool.total += aBytes;
}

}  // namespace ucpool


int CBlobData::Create(CSmartPointer<CBlobData>& aDb, uint32_t aSize, const void* aSource) {
    UC_ASSERTE(!aDb);
    if (aSize == 0) {
        UC_ASSERTE(aSize > 0);
        return RV_ERROR_INVALID_ARG;
    }
    // The data lives right behind the object, in the same allocation.
    void* memory = TakePooledMemory(sizeof(CBlobData) + aSize);
    if (!memory)
        return RV_ERROR_OUT_OF_MEMORY;
    // The reference is taken before the copy: a locked instruction right
    // behind a copy waits for all of the copy's stores.
    aDb = new (memory) CBlobData(aSize, 0);
    if (aSource)
        memcpy(aDb->m_pData, aSource, aSize);
    return RV_OK;
}

void CBlobData::OnReferenceDestroy() {
    const size_t bytes = AllocationSize();
    char* memory = reinterpret_cast<char*>(this) - m_lead;
    this->~CBlobData();
    GivePooledMemory(memory, bytes);
}
