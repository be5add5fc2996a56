/*
 * Moves fixed-width values between callers and a CDataPackage, converting byte order on the way.
 * Each read or write first checks, through FS_CHECK, that a package exists and has enough unread
 * bytes or free space, and returns RV_ERROR_WRONG_STATUS from the calling method before touching
 * the package otherwise. The package keeps the read and write positions, so calls must follow the
 * order of the fields in the data. An ownership flag decides whether the destructor destroys the
 * package, and a separate counter limits how deeply decoders nest.
 */
#include "flashstream.h"

#include <cstring>

#include "logwrapper.h"

// Assertions name the source as "platform/flash1/amf/flashstream".
#define FS_CHECK(cond)                                                                            \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            UC_ASSERTE_AS(UC_AT("platform/flash1/amf/flashstream", __LINE__), false, #cond);           \
            return RV_ERROR_WRONG_STATUS;                                                         \
        }                                                                                         \
    } while (0)

namespace {

using UI8 = uint8_t;
using UI16 = uint16_t;
using UI32 = uint32_t;

// The cast drops the bits the left shift pushes above 16: 0x1234 gives 0x123412 after the OR, then
// 0x3412.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

CFlashStream::CFlashStream(uint32_t aCapacity) : m_owns(true) {
    // A heap package that DestroyPackage can free: the duplicate of a fresh
    // block shares its memory.
    CDataPackage fresh(aCapacity);
    m_data = fresh.DuplicatePackage();
}

CFlashStream::CFlashStream(CDataPackage* aPackage, bool aDuplicate) {
    if (!aPackage)
        return;
    if (aDuplicate) {
        m_data = aPackage->DuplicatePackage();
        m_owns = true;
    } else {
        // m_owns keeps its default of false here, so the destructor leaves the caller's package
        // alone.
        m_data = aPackage;
    }
}

CFlashStream::~CFlashStream() {
    if (m_owns && m_data)
        m_data->DestroyPackage();
}

// Clearing both fields stops the destructor from destroying a package the caller now holds.
// OwnsPackage is false afterwards, so a caller that needs the answer must ask before detaching.
CDataPackage* CFlashStream::Detach() {
    CDataPackage* p = m_data;
    m_data = nullptr;
    m_owns = false;
    return p;
}

bool CFlashStream::IsEnd(bool aForRead) const {
    if (!m_data)
        return true;
    return aForRead ? m_data->GetPackageLength() == 0 : m_data->GetPackageSpace() == 0;
}

uint32_t CFlashStream::GetLength() const { return m_data ? m_data->GetPackageLength() : 0; }

uint32_t CFlashStream::GetSpace() const { return m_data ? m_data->GetPackageSpace() : 0; }

bool CFlashStream::EnterNesting() {
    // With 64 levels open the call fails without counting, so a refused caller must not call
    // LeaveNesting, or it would close a level that belongs to an outer value.
    if (m_nesting >= kMaxNestingDepth)
        return false;
    ++m_nesting;
    return true;
}

void CFlashStream::LeaveNesting() {
    if (m_nesting > 0)
        --m_nesting;
}

int CFlashStream::WriteUI8(uint8_t aValue) {
    FS_CHECK(m_data && m_data->GetPackageSpace() >= sizeof(UI8));
    return m_data->Write(&aValue, 1);
}

int CFlashStream::WriteUI16(uint16_t aValue, bool aBigEndian) {
    FS_CHECK(m_data && m_data->GetPackageSpace() >= sizeof(UI16));
    // The swap is unconditional, so big-endian output relies on a little-endian machine. It
    // changes only the by-value parameter.
    if (aBigEndian)
        aValue = Swap16(aValue);
    return m_data->Write(&aValue, 2);
}

int CFlashStream::WriteUI24(uint32_t aValue) {
    FS_CHECK(m_data && m_data->GetPackageSpace() >= 3);
    // Shifts pick the bytes, so machine order plays no part; bits above 24 are dropped, and
    // 0x01020304 is written as 02 03 04.
    const uint8_t bytes[3] = {static_cast<uint8_t>(aValue >> 16), static_cast<uint8_t>(aValue >> 8),
                              static_cast<uint8_t>(aValue)};
    return m_data->Write(bytes, 3);
}

int CFlashStream::WriteUI32(uint32_t aValue, bool aBigEndian) {
    FS_CHECK(m_data && m_data->GetPackageSpace() >= sizeof(UI32));
    if (aBigEndian)
        aValue = Swap32(aValue);
    return m_data->Write(&aValue, 4);
}

int CFlashStream::WriteDouble(double aValue) {
    FS_CHECK(m_data && m_data->GetPackageSpace() >= 8);
    uint64_t bits = 0;
    // Copying the bit pattern into an integer lets the bytes be swapped without ever holding a
    // swapped pattern in a double.
    memcpy(&bits, &aValue, 8);
    bits = __builtin_bswap64(bits);
    return m_data->Write(&bits, 8);
}

int CFlashStream::WriteBytes(const void* aData, uint32_t len) {
    // The check runs before the zero-length shortcut, so even an empty write fails without a
    // package.
    FS_CHECK(m_data && m_data->GetPackageSpace() >= len);
    if (len == 0)
        return RV_OK;
    return m_data->Write(aData, len);
}

int CFlashStream::ReadUI8(uint8_t& aValue) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= sizeof(UI8));
    return m_data->Read(&aValue, 1);
}

int CFlashStream::ReadUI16(uint16_t& aValue, bool aBigEndian) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= sizeof(UI16));
    uint16_t v = 0;
    int rv = m_data->Read(&v, 2);
    // The caller's variable is assigned only after a successful read and keeps its old value on
    // failure.
    if (rv == RV_OK)
        aValue = aBigEndian ? Swap16(v) : v;
    return rv;
}

int CFlashStream::ReadUI24(uint32_t& aValue) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= 3);
    uint8_t b[3] = {};
    int rv = m_data->Read(b, 3);
    // The bytes 02 03 04 give 0x020304; the top eight bits are always zero.
    if (rv == RV_OK)
        aValue = (static_cast<uint32_t>(b[0]) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[2];
    return rv;
}

int CFlashStream::ReadUI32(uint32_t& aValue, bool aBigEndian) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= sizeof(UI32));
    uint32_t v = 0;
    int rv = m_data->Read(&v, 4);
    if (rv == RV_OK)
        aValue = aBigEndian ? Swap32(v) : v;
    return rv;
}

int CFlashStream::ReadDouble(double& aValue) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= 8);
    uint64_t bits = 0;
    int rv = m_data->Read(&bits, 8);
    if (rv == RV_OK) {
        bits = __builtin_bswap64(bits);
        memcpy(&aValue, &bits, 8);
    }
    return rv;
}

int CFlashStream::ReadBytes(void* aBuffer, uint32_t len) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= len);
    if (len == 0)
        return RV_OK;
    return m_data->Read(aBuffer, len);
}

int CFlashStream::PeekBytes(void* aBuffer, uint32_t len) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= len);
    if (len == 0)
        return RV_OK;
    // The final false keeps the read position, so the next read returns these same bytes.
    return m_data->Read(aBuffer, len, nullptr, false);
}

int CFlashStream::SkipBytes(uint32_t len) {
    FS_CHECK(m_data && m_data->GetPackageLength() >= len);
    if (len == 0)
        return RV_OK;
    return m_data->AdvancePackageReadPtr(len);
}
