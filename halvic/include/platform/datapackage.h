#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "refctl.h"
#include "resultcode.h"

#ifndef OS_BIT_ENABLED
#define OS_BIT_ENABLED(word, bit) (((word) & (bit)) != 0)
#endif
#ifndef OS_BIT_DISABLED
#define OS_BIT_DISABLED(word, bit) (((word) & (bit)) == 0)
#endif

// Reference-counted memory: the object and its data bytes in one allocation.
class CBlobData final : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    // Creates a blob of size bytes held by target (which must be empty),
    // copying source when given. RV_ERROR_INVALID_ARG for a size of 0.
    static int Create(CSmartPointer<CBlobData>& aDb, uint32_t aSize, const void* aSource = nullptr);

    uint32_t GetSize() const { return m_size; }
    char* GetData() const { return m_pData; }

    // The first and the last reference go without a locked instruction
    // (which would wait for the stores of the copy just made): a new blob is
    // seen by its creator alone, and the last reference's holder is alone too.
    uint32_t AddReference() {
        if (m_count.load(std::memory_order_relaxed) == 0) {
            m_count.store(1, std::memory_order_relaxed);
            return 1;
        }
        return CReferenceControlT::AddReference();
    }
    uint32_t ReleaseReference() {
        if (m_count.load(std::memory_order_acquire) == 1) {
            m_count.store(0, std::memory_order_relaxed);
            OnReferenceDestroy();
            return 0;
        }
        return CReferenceControlT::ReleaseReference();
    }

protected:
    ~CBlobData() override = default;
    void OnReferenceDestroy() override;

private:
    friend class CDataPackage;
    // aLead: bytes of the same allocation in front of the blob (a package
    // node that holds the blob); aTail: bytes behind the data. Both are
    // freed with it.
    CBlobData(uint32_t aSize, uint16_t aLead, uint16_t aTail = 0)
        : m_size(aSize), m_lead(aLead), m_tail(aTail), m_pData(reinterpret_cast<char*>(this + 1)) {}
    // The bytes of the allocation that holds the blob.
    size_t AllocationSize() const { return m_lead + sizeof(CBlobData) + m_size + m_tail; }

    uint32_t m_size;
    uint16_t m_lead;
    uint16_t m_tail;
    char* m_pData;
};

// One block of bytes with read and write positions; blocks chain through
// m_pNext. A block either wraps caller memory (DONT_DELETE) or shares a blob.
class CDataPackage {
public:
    enum : uint32_t {
        DONT_DELETE = 0x1,       // wraps caller memory, neither copied nor freed
        OWN_MEMORY = 0x2,        // constructor only: allocate even when data is given
        READ_LOCKED = 0x100,
        WRITE_LOCKED = 0x200,
        DUPLICATED = 0x20000,    // heap block made by duplication, freed by DestroyPackage
    };

    // A block of aSize bytes over aData (caller memory) or, without data or
    // with OWN_MEMORY, over a new blob; the write position is then advanced
    // by aAdvanceWritePtrSize.
    explicit CDataPackage(uint32_t aSize, const void* aData = nullptr, uint32_t aFlag = 0,
                          uint32_t aAdvanceWritePtrSize = 0) {
        if (aData && OS_BIT_DISABLED(aFlag, OWN_MEMORY)) {
            m_pBeginPtr = m_pReadPtr = m_pWritePtr = static_cast<char*>(const_cast<void*>(aData));
            m_pEndPtr = m_pBeginPtr + aSize;
            m_Flag = (aFlag | DONT_DELETE) & ~(READ_LOCKED | WRITE_LOCKED);
        } else {
            InitOwnMemory(aSize, aData, aFlag);
        }
        if (aAdvanceWritePtrSize != 0)
            AdvanceTopLevelWritePtr(aAdvanceWritePtrSize);
    }
    // A block spanning the whole of an existing blob, empty.
    CDataPackage(CBlobData* aDb, uint32_t aFlag);
    ~CDataPackage() = default;
    // Heap blocks come from the thread's pool of recently freed memory: a
    // block per 4 KiB of data is made and freed at a high rate.
    static void* operator new(size_t aBytes);
    static void* operator new(size_t, void* aPlace) noexcept { return aPlace; }
    static void operator delete(void* aMemory, size_t aBytes);
    // A block made by duplicating caller memory shares one allocation with
    // its blob, which frees it when its last reference goes.
    static void operator delete(CDataPackage* aMb, std::destroying_delete_t);
    CDataPackage(const CDataPackage&) = delete;
    CDataPackage& operator=(const CDataPackage&) = delete;

    uint32_t GetTopLevelLength() const {
        if (m_pWritePtr < m_pReadPtr) [[unlikely]] {
            FailedCheck(UC_HERE, "m_pWritePtr >= m_pReadPtr");
            return 0;
        }
        return static_cast<uint32_t>(m_pWritePtr - m_pReadPtr);
    }
    uint32_t GetTopLevelSpace() const {
        if (m_pEndPtr < m_pWritePtr) [[unlikely]] {
            FailedCheck(UC_HERE, "m_pEndPtr >= m_pWritePtr");
            return 0;
        }
        return static_cast<uint32_t>(m_pEndPtr - m_pWritePtr);
    }
    uint32_t GetPackageLength() const;
    uint32_t GetPackageSpace() const;

    char* GetReadPtr() const {
        if (OS_BIT_ENABLED(m_Flag, READ_LOCKED)) [[unlikely]]
            FailedCheck(UC_HERE, "OS_BIT_DISABLED(m_Flag, READ_LOCKED)");
        return m_pReadPtr;
    }
    char* GetTopLevelWritePtr() const {
        if (OS_BIT_ENABLED(m_Flag, WRITE_LOCKED)) [[unlikely]]
            FailedCheck(UC_HERE, "OS_BIT_DISABLED(m_Flag, WRITE_LOCKED)");
        return m_pWritePtr;
    }
    char* GetBeginPtr() const { return m_pBeginPtr; }
    char* GetEndPtr() const { return m_pEndPtr; }
    CDataPackage* GetNext() const { return m_pNext; }
    uint32_t GetFlag() const { return m_Flag; }
    void SetFlag(uint32_t aFlag) { m_Flag |= aFlag; }
    void ClearFlag(uint32_t aFlag) { m_Flag &= ~aFlag; }
    CBlobData* GetDataBlock() const { return m_pDataBlock.Get(); }

    // Copies up to aCount unread bytes across the chain into aDst (when given);
    // RV_ERROR_PARTIAL_DATA when the chain ended first.
    int Read(void* aDst, uint32_t aCount, uint32_t* aBytesRead = nullptr, bool aAdvance = true) {
        // Most reads are served by the first block.
        if (OS_BIT_DISABLED(m_Flag, READ_LOCKED) && m_pWritePtr >= m_pReadPtr &&
            static_cast<size_t>(m_pWritePtr - m_pReadPtr) >= aCount) {
            if (aDst && aCount > 0)
                memcpy(aDst, m_pReadPtr, aCount);
            if (aAdvance)
                m_pReadPtr += aCount;
            if (aBytesRead)
                *aBytesRead = aCount;
            return RV_OK;
        }
        return ReadAcross(aDst, aCount, aBytesRead, aAdvance);
    }
    int AdvancePackageReadPtr(uint32_t aCount, uint32_t* aBytesRead = nullptr);
    // Writes into this block only; RV_ERROR_PARTIAL_DATA when it filled up first.
    int Write(const void* aData, uint32_t aCount, uint32_t* aBytesWritten = nullptr);
    int AdvancePackageWritePtr(uint32_t aCount, uint32_t* aBytesAdvanced = nullptr);
    // Moves this block's write position; RV_ERROR_INVALID_STATE when it would pass the end.
    int AdvanceTopLevelWritePtr(uint32_t aStep) {
        if (OS_BIT_ENABLED(m_Flag, WRITE_LOCKED)) [[unlikely]]
            FailedCheck(UC_HERE, "OS_BIT_DISABLED(m_Flag, WRITE_LOCKED)");
        if (aStep > static_cast<uint32_t>(m_pEndPtr - m_pWritePtr)) [[unlikely]] {
            FailedCheck(UC_HERE, "m_pWritePtr + aStep <= m_pEndPtr");
            return RV_ERROR_INVALID_STATE;
        }
        m_pWritePtr += aStep;
        return RV_OK;
    }
    // Moves this block's read position; RV_ERROR_INVALID_STATE when it would pass the write position.
    int AdvanceTopLevelReadPtr(uint32_t aStep) {
        if (OS_BIT_ENABLED(m_Flag, READ_LOCKED)) [[unlikely]]
            FailedCheck(UC_HERE, "OS_BIT_DISABLED(m_Flag, READ_LOCKED)");
        if (aStep > static_cast<uint32_t>(m_pWritePtr - m_pReadPtr)) [[unlikely]] {
            FailedCheck(UC_HERE, "m_pReadPtr + aStep <= m_pWritePtr");
            return RV_ERROR_INVALID_STATE;
        }
        m_pReadPtr += aStep;
        return RV_OK;
    }

    void Append(CDataPackage* aMb);
    CDataPackage* DuplicatePackage() const;
    void DestroyPackage();
    CDataPackage* Disjoint(uint32_t aStart);
    void SavePackageReadPtr();
    void RewindPackage();
    CDataPackage* ReclaimGarbage();
    std::string FlattenPackage() const;

private:
    CDataPackage() = default;
    // A node in front of aBlob, in the blob's allocation, spanning it.
    struct InBlob {};
    CDataPackage(CBlobData* aBlob, InBlob)
        : m_pDataBlock(aBlob), m_pBeginPtr(aBlob->m_pData), m_pEndPtr(aBlob->m_pData + aBlob->m_size), m_inBlob(true) {}
    // Read across blocks, and the checks of a read.
    int ReadAcross(void* aDst, uint32_t aCount, uint32_t* aBytesRead, bool aAdvance);
    // The constructor's case of a new blob (no data, or data with OWN_MEMORY).
    void InitOwnMemory(uint32_t aSize, const void* aData, uint32_t aFlag);
    // A heap copy of this block alone, marked DUPLICATED. Inline, like
    // FreeNode, so that the per-block work of a hand-over and of a reclaim
    // is done without calls.
    [[gnu::always_inline]] inline CDataPackage* DuplicateTopLevel() const;
    // Frees a heap node (the delete of a DUPLICATED block).
    static inline void FreeNode(CDataPackage* aMb);
    // Logs a failed check of the inline members, out of their way.
    [[gnu::cold, gnu::noinline]] static void FailedCheck(const char* aFile, int aLine, const char* aText);

    CDataPackage* m_pNext = nullptr;
    CSmartPointer<CBlobData> m_pDataBlock;
    char* m_pReadPtr = nullptr;
    char* m_pWritePtr = nullptr;
    char* m_pSaveReadPtr = nullptr;
    char* m_pBeginPtr = nullptr;
    char* m_pEndPtr = nullptr;
    uint32_t m_Flag = 0;
    bool m_inBlob = false;  // the node's memory belongs to its blob's allocation
};
