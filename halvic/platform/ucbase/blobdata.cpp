#include <cstring>
#include <new>
#include <vector>

#include "datapackage.h"
#include "memorypool.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolBlobs = false;  // keep every free visible to the address checker
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolBlobs = false;
#else
constexpr bool kPoolBlobs = true;
#endif
#else
constexpr bool kPoolBlobs = true;
#endif

// Recently freed blob and package allocations of this thread, reused for
// ones of the same size: packages are made and freed at a high rate in equal
// sizes, and the general allocator is the main cost there.
class BlobPool {
public:
    static constexpr size_t kMaxBytes = 4u << 20;
    static constexpr size_t kMaxBlock = 64u << 10;

    ~BlobPool() {
        alive = false;
        for (Entry& e : m_entries)
            ::operator delete(e.memory);
    }

    void* Take(size_t bytes) {
        for (size_t i = m_entries.size(); i-- > 0;) {
            if (m_entries[i].bytes == bytes) {
                void* memory = m_entries[i].memory;
                m_entries[i] = m_entries.back();
                m_entries.pop_back();
                m_total -= bytes;
                return memory;
            }
            if (m_entries.size() - i >= 8)
                break;  // only look at the most recent few
        }
        return nullptr;
    }

    bool Give(void* memory, size_t bytes) {
        if (bytes > kMaxBlock || m_total + bytes > kMaxBytes)
            return false;
        m_entries.push_back({memory, bytes});
        m_total += bytes;
        return true;
    }

    static thread_local bool alive;

private:
    struct Entry {
        void* memory;
        size_t bytes;
    };
    std::vector<Entry> m_entries;
    size_t m_total = 0;
};

thread_local bool BlobPool::alive = true;

BlobPool* ThreadPool() {
    if (!kPoolBlobs || !BlobPool::alive)
        return nullptr;
    static thread_local BlobPool pool;
    return BlobPool::alive ? &pool : nullptr;
}

}  // namespace

void* TakePooledMemory(size_t aBytes) {
    BlobPool* pool = ThreadPool();
    void* memory = pool ? pool->Take(aBytes) : nullptr;
    return memory ? memory : ::operator new(aBytes, std::nothrow);
}

void GivePooledMemory(void* aMemory, size_t aBytes) {
    BlobPool* pool = ThreadPool();
    if (!pool || !pool->Give(aMemory, aBytes))
        ::operator delete(aMemory);
}

CBlobData::CBlobData(uint32_t size) : m_size(size), m_pData(reinterpret_cast<char*>(this + 1)) {}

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
    aDb = new (memory) CBlobData(aSize);
    if (aSource)
        memcpy(aDb->m_pData, aSource, aSize);
    return RV_OK;
}

void CBlobData::OnReferenceDestroy() {
    const size_t bytes = sizeof(CBlobData) + m_size;
    this->~CBlobData();
    GivePooledMemory(this, bytes);
}
