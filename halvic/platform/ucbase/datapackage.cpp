#include <cstddef>
#include <cstring>
#include <new>

#include "datapackage.h"
#include "memorypool.h"

// The core's check form, with the logging kept out of the hot paths.
#define PACKAGE_CHECK(expr)                                \
    do {                                                   \
        if (!(expr)) [[unlikely]]                          \
            CDataPackage::FailedCheck(UC_HERE, #expr);     \
    } while (0)

// A blob placed behind a node keeps its data aligned as the allocator's own.
static_assert(sizeof(CDataPackage) % alignof(std::max_align_t) == 0);
static_assert(sizeof(CBlobData) % alignof(std::max_align_t) == 0);

namespace {
// A copy of caller memory: its node and blob, then its bytes, moved by up to
// kCopyShiftMax (a multiple of the allocator's alignment, below a cache line)
// to line up with the source.
constexpr size_t kCopyHead = sizeof(CDataPackage) + sizeof(CBlobData);
constexpr size_t kCacheLine = 64;
constexpr size_t kCopyShiftMax = (kCacheLine - 1) & ~(alignof(std::max_align_t) - 1);
}  // namespace

void* CDataPackage::operator new(size_t aBytes) {
    void* memory = TakePooledMemory(aBytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void CDataPackage::operator delete(void* aMemory, size_t aBytes) {
    GivePooledMemory(aMemory, aBytes);
}

inline void CDataPackage::FreeNode(CDataPackage* aMb) {
    if (aMb->m_inBlob) {
        // The blob's last reference frees the node's memory with its own.
        CBlobData* blob = nullptr;
        aMb->m_pDataBlock.ParaOut(blob);
        aMb->~CDataPackage();
        blob->ReleaseReference();
        return;
    }
    aMb->~CDataPackage();
    GivePooledMemory(aMb, sizeof(CDataPackage));
}

void CDataPackage::operator delete(CDataPackage* aMb, std::destroying_delete_t) {
    FreeNode(aMb);
}

void CDataPackage::FailedCheck(const char* aFile, int aLine, const char* aText) {
    UC_ASSERTE_TEXT(aFile, aLine, false, aText);  // the one place these checks log
}

void CDataPackage::InitOwnMemory(uint32_t aSize, const void* aData, uint32_t aFlag) {
    // Bytes the caller hands over with OWN_MEMORY are copied, so that a
    // block never exposes uninitialised memory as written data.
    if (aSize > 0)
        CBlobData::Create(m_pDataBlock, aSize, aData);
    if (m_pDataBlock) {
        m_pBeginPtr = m_pDataBlock->GetData();
        m_pEndPtr = m_pBeginPtr + m_pDataBlock->GetSize();
    }
    m_pReadPtr = m_pWritePtr = m_pBeginPtr;
    m_Flag = aFlag & ~(DONT_DELETE | OWN_MEMORY | READ_LOCKED | WRITE_LOCKED);
}

CDataPackage::CDataPackage(CBlobData* aDb, uint32_t aFlag) {
    PACKAGE_CHECK(OS_BIT_DISABLED(aFlag, CDataPackage::DONT_DELETE));
    m_pDataBlock = aDb;
    if (aDb) {
        m_pBeginPtr = aDb->GetData();
        m_pEndPtr = m_pBeginPtr + aDb->GetSize();
    }
    m_pReadPtr = m_pWritePtr = m_pBeginPtr;
    m_Flag = aFlag & ~(DONT_DELETE | OWN_MEMORY | READ_LOCKED | WRITE_LOCKED);
}

uint32_t CDataPackage::GetPackageLength() const {
    uint32_t total = 0;
    for (const CDataPackage* p = this; p; p = p->m_pNext)
        total += p->GetTopLevelLength();
    return total;
}

uint32_t CDataPackage::GetPackageSpace() const {
    uint32_t total = 0;
    for (const CDataPackage* p = this; p; p = p->m_pNext)
        total += p->GetTopLevelSpace();
    return total;
}

int CDataPackage::ReadAcross(void* aDst, uint32_t aCount, uint32_t* aBytesRead, bool aAdvance) {
    uint32_t done = 0;
    for (CDataPackage* pMbMove = this; pMbMove; pMbMove = pMbMove->m_pNext) {
        PACKAGE_CHECK(OS_BIT_DISABLED(pMbMove->m_Flag, READ_LOCKED));
        PACKAGE_CHECK(pMbMove->m_pWritePtr >= pMbMove->m_pReadPtr);
        uint32_t available = pMbMove->GetTopLevelLength();
        uint32_t n = available < aCount - done ? available : aCount - done;
        if (aDst && n > 0)
            memcpy(static_cast<char*>(aDst) + done, pMbMove->m_pReadPtr, n);
        if (aAdvance) {
            pMbMove->m_pReadPtr += n;
            PACKAGE_CHECK(pMbMove->m_pReadPtr <= pMbMove->m_pWritePtr);
        }
        done += n;
        if (done >= aCount)
            break;
    }
    if (aBytesRead)
        *aBytesRead = done;
    return done >= aCount ? RV_OK : RV_ERROR_PARTIAL_DATA;
}

int CDataPackage::AdvancePackageReadPtr(uint32_t aCount, uint32_t* aBytesRead) {
    return ReadAcross(nullptr, aCount, aBytesRead, true);
}

int CDataPackage::Write(const void* aData, uint32_t aCount, uint32_t* aBytesWritten) {
    PACKAGE_CHECK(OS_BIT_DISABLED(m_Flag, WRITE_LOCKED));
    uint32_t space = GetTopLevelSpace();
    if (space >= aCount) {
        if (aData && aCount > 0)
            memcpy(m_pWritePtr, aData, aCount);
        m_pWritePtr += aCount;
        if (aBytesWritten)
            *aBytesWritten = aCount;
        return RV_OK;
    }
    if (aData && space > 0)
        memcpy(m_pWritePtr, aData, space);
    m_pWritePtr += space;
    PACKAGE_CHECK(m_pWritePtr == m_pEndPtr);
    if (aBytesWritten)
        *aBytesWritten = space;
    return RV_ERROR_PARTIAL_DATA;
}

int CDataPackage::AdvancePackageWritePtr(uint32_t aCount, uint32_t* aBytesAdvanced) {
    PACKAGE_CHECK(OS_BIT_DISABLED(m_Flag, WRITE_LOCKED));
    uint32_t dwNeedWrite = aCount;
    for (CDataPackage* pCurrent = this; pCurrent; pCurrent = pCurrent->m_pNext) {
        if (pCurrent->m_pBeginPtr != pCurrent->m_pReadPtr) {
            PACKAGE_CHECK(pCurrent->m_pBeginPtr == pCurrent->m_pReadPtr);
            UC_ERROR_TRACE("CDataPackage::AdvancePackageWritePtr, can't advance. m_pBeginPtr="
                           << static_cast<const void*>(pCurrent->m_pBeginPtr)
                           << " m_pReadPtr=" << static_cast<const void*>(pCurrent->m_pReadPtr));
            if (aBytesAdvanced)
                *aBytesAdvanced = aCount - dwNeedWrite;
            return RV_ERROR_PARTIAL_DATA;
        }
        uint32_t space = pCurrent->GetTopLevelSpace();
        if (space >= dwNeedWrite) {
            pCurrent->m_pWritePtr += dwNeedWrite;
            if (aBytesAdvanced)
                *aBytesAdvanced = aCount;
            return RV_OK;
        }
        pCurrent->m_pWritePtr = pCurrent->m_pEndPtr;
        dwNeedWrite -= space;
    }
    PACKAGE_CHECK(aCount > dwNeedWrite);
    if (aBytesAdvanced)
        *aBytesAdvanced = aCount - dwNeedWrite;
    return RV_ERROR_PARTIAL_DATA;
}

void CDataPackage::Append(CDataPackage* aMb) {
    CDataPackage* pMbMove = this;
    for (;;) {
        if (aMb == pMbMove) {
            // Linking a block that is already in the chain would make it cyclic.
            PACKAGE_CHECK(aMb != pMbMove);
            return;
        }
        if (!pMbMove->m_pNext)
            break;
        pMbMove = pMbMove->m_pNext;
    }
    pMbMove->m_pNext = aMb;
}

inline CDataPackage* CDataPackage::DuplicateTopLevel() const {
    const uint32_t size = static_cast<uint32_t>(m_pEndPtr - m_pBeginPtr);
    CDataPackage* copy;
    if (OS_BIT_ENABLED(m_Flag, DONT_DELETE)) {
        PACKAGE_CHECK(!m_pDataBlock);
        // Caller memory is copied into a blob that carries the new node in
        // front of it: one allocation per block.
        void* memory = size > 0 ? TakePooledMemory(kCopyHead + size + kCopyShiftMax) : nullptr;
        if (memory) {
            // The copy starts at the source's offset within a cache line, in
            // steps that keep the allocator's alignment: a string copy
            // between addresses that disagree there runs at a fraction of
            // its speed. The blob moves by that much, the rest stays behind.
            char* unshifted = static_cast<char*>(memory) + kCopyHead;
            const uint16_t shift = static_cast<uint16_t>((m_pBeginPtr - unshifted) & kCopyShiftMax);
            // The reference is taken before the copy (see CBlobData::Create).
            copy = new (memory) CDataPackage(
                new (static_cast<char*>(memory) + sizeof(CDataPackage) + shift)
                    CBlobData(size, static_cast<uint16_t>(sizeof(CDataPackage) + shift),
                              static_cast<uint16_t>(kCopyShiftMax - shift)),
                InBlob{});
            memcpy(copy->m_pBeginPtr, m_pBeginPtr, size);
        } else {
            copy = new CDataPackage();
            if (size > 0)
                CBlobData::Create(copy->m_pDataBlock, size, m_pBeginPtr);  // fails as the allocation did
            copy->m_pBeginPtr = copy->m_pDataBlock ? copy->m_pDataBlock->GetData() : nullptr;
            copy->m_pEndPtr = copy->m_pBeginPtr + (copy->m_pDataBlock ? size : 0);
        }
        copy->m_Flag = (m_Flag & ~DONT_DELETE) | DUPLICATED;
    } else {
        copy = new CDataPackage();
        copy->m_pDataBlock = m_pDataBlock.Get();
        copy->m_pBeginPtr = m_pBeginPtr;
        copy->m_pEndPtr = m_pEndPtr;
        copy->m_Flag = m_Flag | DUPLICATED;
    }
    copy->m_pReadPtr = copy->m_pBeginPtr + (m_pReadPtr - m_pBeginPtr);
    copy->m_pWritePtr = copy->m_pBeginPtr + (m_pWritePtr - m_pBeginPtr);
    return copy;
}

CDataPackage* CDataPackage::DuplicatePackage() const {
    CDataPackage* head = nullptr;
    CDataPackage* last = nullptr;
    for (const CDataPackage* p = this; p; p = p->m_pNext) {
        CDataPackage* copy = p->DuplicateTopLevel();
        if (last)
            last->m_pNext = copy;
        else
            head = copy;
        last = copy;
    }
    return head;
}

void CDataPackage::DestroyPackage() {
    CDataPackage* pMbMove = this;
    while (pMbMove) {
        CDataPackage* next = pMbMove->m_pNext;
        if (OS_BIT_ENABLED(pMbMove->m_Flag, DUPLICATED)) {
            FreeNode(pMbMove);
        } else {
            // Not ours to free: its owner made it on the stack or as a member.
            PACKAGE_CHECK(OS_BIT_ENABLED(pMbMove->m_Flag, DUPLICATED));
        }
        pMbMove = next;
    }
}

CDataPackage* CDataPackage::Disjoint(uint32_t aStart) {
    PACKAGE_CHECK(aStart <= GetPackageLength());
    CDataPackage* tail = nullptr;
    uint32_t remaining = aStart;
    for (CDataPackage* p = this; p; p = p->m_pNext) {
        uint32_t length = p->GetTopLevelLength();
        if (length == 0 && remaining == 0)
            continue;
        if (remaining > length) {
            remaining -= length;
            continue;
        }
        if (remaining == length) {
            tail = p->m_pNext;
            p->m_pNext = nullptr;
            break;
        }
        CDataPackage* copy = p->DuplicateTopLevel();
        copy->m_pReadPtr += remaining;
        copy->m_pNext = p->m_pNext;
        p->m_pWritePtr -= length - remaining;
        if (copy->m_pDataBlock && copy->m_pDataBlock.Get() == p->m_pDataBlock.Get()) {
            // Both blocks share the memory now: the kept block ends where the
            // tail's bytes begin, so writing to it cannot overwrite them.
            p->m_pEndPtr = p->m_pWritePtr;
        }
        p->m_pNext = nullptr;
        tail = copy;
        break;
    }

    CDataPackage* pPrevious = nullptr;
    for (CDataPackage* pMove = tail; pMove;) {
        if (OS_BIT_DISABLED(pMove->m_Flag, DUPLICATED)) {
            UC_WARNING_TRACE("CDataPackage::Disjoint, there are not DUPLICATED blocks behind the disjointed block.");
            CDataPackage* copy = pMove->DuplicateTopLevel();
            copy->m_pNext = pMove->m_pNext;
            pMove->m_pNext = nullptr;
            if (pPrevious) {
                PACKAGE_CHECK(pPrevious->m_pNext == pMove);
                pPrevious->m_pNext = copy;
            } else {
                tail = copy;
            }
            pMove = copy;
        }
        pPrevious = pMove;
        pMove = pMove->m_pNext;
    }
    return tail;
}

void CDataPackage::SavePackageReadPtr() {
    for (CDataPackage* i = this; i; i = i->m_pNext)
        i->m_pSaveReadPtr = i->m_pReadPtr;
}

void CDataPackage::RewindPackage() {
    for (CDataPackage* i = this; i; i = i->m_pNext) {
        PACKAGE_CHECK(i->m_pSaveReadPtr || !i->m_pReadPtr);
        if (i->m_pSaveReadPtr)
            i->m_pReadPtr = i->m_pSaveReadPtr;
    }
}

CDataPackage* CDataPackage::ReclaimGarbage() {
    CDataPackage* p = this;
    while (p) {
        if (p->GetTopLevelLength() > 0)
            return p;
        CDataPackage* next = p->m_pNext;
        if (OS_BIT_ENABLED(p->m_Flag, DUPLICATED))
            FreeNode(p);
        p = next;
    }
    return nullptr;
}

std::string CDataPackage::FlattenPackage() const {
    std::string out;
    out.reserve(GetPackageLength() + 1);
    for (const CDataPackage* p = this; p; p = p->m_pNext)
        out.append(p->m_pReadPtr, p->GetTopLevelLength());
    return out;
}
