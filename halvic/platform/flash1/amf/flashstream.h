// Fixed-width integers, doubles and raw bytes over a data package: the reader
// and writer under AMF values, RTMP messages and FLV tags. Multi-byte values
// are big-endian unless a call asks for the machine's order.
#ifndef HALVIC_FLASH1_AMF_FLASHSTREAM_H
#define HALVIC_FLASH1_AMF_FLASHSTREAM_H

#include <cstdint>

#include "datapackage.h"
#include "resultcode.h"

class CFlashStream {
public:
    // Deepest nesting of objects and arrays a decoder accepts: input from
    // files and servers must not drive the decoders' recursion without end.
    static constexpr int kMaxNestingDepth = 64;

    // A writer over a new package of aCapacity bytes, owned by the stream.
    explicit CFlashStream(uint32_t aCapacity);
    // Over an existing package. With aDuplicate the stream works on (and
    // owns) a duplicate, so the caller's read position stays; without it the
    // stream reads and writes the caller's package itself.
    CFlashStream(CDataPackage* aPackage, bool aDuplicate);
    ~CFlashStream();
    CFlashStream(const CFlashStream&) = delete;
    CFlashStream& operator=(const CFlashStream&) = delete;

    // Every operation returns 0, or RV_ERROR_WRONG_STATUS when there is no package or not
    // enough free space / unread bytes (nothing is then written or consumed),
    // or the package's own failure code.
    int WriteUI8(uint8_t aValue);
    int WriteUI16(uint16_t aValue, bool aBigEndian = true);
    int WriteUI24(uint32_t aValue);  // low three bytes, most significant first
    int WriteUI32(uint32_t aValue, bool aBigEndian = true);
    int WriteDouble(double aValue);  // IEEE-754, big-endian
    int WriteBytes(const void* aData, uint32_t aLength);

    int ReadUI8(uint8_t& aValue);
    int ReadUI16(uint16_t& aValue, bool aBigEndian = true);
    int ReadUI24(uint32_t& aValue);  // always big-endian, into the low 24 bits
    int ReadUI32(uint32_t& aValue, bool aBigEndian = true);
    int ReadDouble(double& aValue);
    int ReadBytes(void* aBuffer, uint32_t aLength);
    // Copies without consuming.
    int PeekBytes(void* aBuffer, uint32_t aLength);
    // Consumes without copying.
    int SkipBytes(uint32_t aLength);

    // For reading: no package or no unread byte left; for writing: no
    // package or no free space left.
    bool IsEnd(bool aForRead = true) const;
    // Unread bytes (0 without a package).
    uint32_t GetLength() const;
    // Free bytes (0 without a package).
    uint32_t GetSpace() const;

    CDataPackage* GetPackage() const { return m_data; }
    // Hands the package to the caller (who destroys it when the stream owned
    // it); the stream is left without one.
    CDataPackage* Detach();
    bool OwnsPackage() const { return m_owns; }

    // Nesting guard for the AMF decoders: EnterNesting fails (false) once
    // kMaxNestingDepth levels are open; every successful call is paired with
    // LeaveNesting.
    bool EnterNesting();
    void LeaveNesting();

private:
    CDataPackage* m_data = nullptr;
    bool m_owns = false;
    int m_nesting = 0;
};

#endif
