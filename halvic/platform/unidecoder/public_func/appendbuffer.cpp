/*
 * Appends bytes to a heap buffer by one of three paths: a first allocation, a copy in place, or a
 * move to a larger block. The caller must go on with the returned pointer, since the one passed in
 * may have been deleted.
 */
#include "appendbuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "logwrapper.h"

// A broken caller contract is a programming error: log it like any failed
// assertion, then stop before memory is touched.
#define APPEND_HARD_ASSERT(cond)                  \
    do {                                          \
        if (!(cond)) {                            \
            UC_ASSERTE_AS(UC_HERE, false, #cond); \
            std::abort();                         \
        }                                         \
    } while (0)

uint8_t* AppendBuffer(uint8_t* pBuffer, int iOldSize, int iOldLen, const uint8_t* pAppend, int iAppendLen,
                      int* piNewLen, int* piNewSize)
{
    APPEND_HARD_ASSERT(pAppend != nullptr);
    APPEND_HARD_ASSERT(iAppendLen >= 0);
    APPEND_HARD_ASSERT(piNewLen != nullptr && piNewSize != nullptr);

    if (!pBuffer || iOldSize <= 0) {
        APPEND_HARD_ASSERT(iAppendLen <= INT_MAX - kAppendBufferSlack);
        auto* fresh = new uint8_t[static_cast<size_t>(iAppendLen) + kAppendBufferSlack];
        if (iAppendLen > 0)
            std::memcpy(fresh, pAppend, static_cast<size_t>(iAppendLen));
        *piNewLen = iAppendLen;
        *piNewSize = iAppendLen + kAppendBufferSlack;
        return fresh;
    }

    APPEND_HARD_ASSERT(iOldLen >= 0 && iOldLen <= iOldSize);
    // The line above has shown iOldLen to be within range, so this subtraction cannot overflow,
    // and neither can the sums below.
    APPEND_HARD_ASSERT(iAppendLen <= INT_MAX - kAppendBufferSlack - iOldLen);
    const int newLen = iOldLen + iAppendLen;
    // With capacity 110 and 100 bytes held, 9 more stay in place, while 10 more move to a block of
    // 210.
    if (newLen < iOldSize) {
        if (iAppendLen > 0)
            std::memmove(pBuffer + iOldLen, pAppend, static_cast<size_t>(iAppendLen));
        *piNewLen = newLen;
        *piNewSize = iOldSize;
        return pBuffer;
    }

    auto* grown = new uint8_t[static_cast<size_t>(newLen) + kAppendBufferSlack];
    if (iOldLen > 0)
        std::memcpy(grown, pBuffer, static_cast<size_t>(iOldLen));
    std::memcpy(grown + iOldLen, pAppend, static_cast<size_t>(iAppendLen));
    // Released only after both copies, so pAppend may point into the old buffer.
    delete[] pBuffer;
    *piNewLen = newLen;
    *piNewSize = newLen + kAppendBufferSlack;
    return grown;
}
