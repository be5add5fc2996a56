/*
 * Serialises numbers and short texts into a package and reads them back. The shift operators
 * reduce each value to raw bytes and pass them through Write or Read, which forward to the package
 * and keep its result code. No type tags are stored, so a reader must extract the same types in
 * the same order as they were written.
 */
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"

// Texts travel behind a 16-bit length; a text holds at most STRING_LEN_MAX - 1 bytes.
#define STRING_LEN_MAX 32767

class CStringWrapper : public std::string {
public:
    using std::string::string;
    CStringWrapper() = default;
    // Inherited constructors leave out copy and move from the base, so these two supply them.
    // Being implicit, they let a plain std::string be passed to operator<<; operator>> still needs
    // a CStringWrapper variable.
    CStringWrapper(const std::string& s) : std::string(s) {}
    CStringWrapper(std::string&& s) : std::string(std::move(s)) {}
};

// Typed reader and writer over a package. Integers go as their bytes in
// memory order (no byte-order conversion). The first failure in a direction
// is remembered and refuses every later call in that direction, so callers
// check the result once after a sequence.
template <class DataPackage>
class CByteStreamT {
public:
    explicit CByteStreamT(DataPackage& aPackage) : m_Package(aPackage) {}

    CByteStreamT& Write(const void* aData, uint32_t aCount) {
        // After a failure the package is not touched again, though each later call still logs the
        // stored code.
        if (m_ResultWrite == RV_OK)
            m_ResultWrite = m_Package.Write(aData, aCount);
        if (m_ResultWrite != RV_OK) {
            UC_ERROR_TRACE("CByteStreamT::Write, can't write. m_ResultWrite=" << m_ResultWrite
                                                                              << " this=" << static_cast<const void*>(this));
        }
        return *this;
    }

    CByteStreamT& Read(void* aBuffer, uint32_t aCount) {
        if (m_ResultRead == RV_OK)
            m_ResultRead = m_Package.Read(aBuffer, aCount, nullptr, true);
        if (m_ResultRead != RV_OK) {
            UC_ERROR_TRACE("CByteStreamT::Read, can't read. m_ResultRead=" << m_ResultRead
                                                                           << " this=" << static_cast<const void*>(this));
            UC_ASSERTE(FALSE);
        }
        return *this;
    }

    // The width of T is the format: an int32_t takes 4 bytes, a uint8_t 1. Both ends must use
    // types of equal size.
    template <class T>
        requires std::is_arithmetic_v<T>
    CByteStreamT& operator<<(T aValue) {
        return Write(&aValue, sizeof aValue);
    }

    // Once reading has failed, aValue keeps its old content.
    template <class T>
        requires std::is_arithmetic_v<T>
    CByteStreamT& operator>>(T& aValue) {
        return Read(&aValue, sizeof aValue);
    }

    CByteStreamT& operator<<(const CStringWrapper& aText) { return WriteString(aText.data(), aText.size()); }

    // "abc" takes 5 bytes, a 2-byte length of 3 and the characters; an empty text takes only the 2
    // length bytes. Embedded zeros survive.
    CByteStreamT& WriteString(const char* aText, size_t aLength) {
        size_t len = aLength;
        if (len < STRING_LEN_MAX) {
            uint16_t prefix = static_cast<uint16_t>(len);
            Write(&prefix, sizeof prefix);
            if (len != 0)
                Write(aText, static_cast<uint32_t>(len));
        } else {
            UC_ASSERTE(len < STRING_LEN_MAX);
            UC_ERROR_TRACE("CByteStreamT::WriteString, too long, len=" << static_cast<unsigned long>(len)
                                                                       << " this=" << static_cast<const void*>(this));
            // Nothing of the text was written, but the direction now counts as failed.
            m_ResultWrite = RV_ERROR_UNEXPECTED;
        }
        return *this;
    }

    CByteStreamT& operator>>(CStringWrapper& aText) {
        uint16_t len = 0;
        Read(&len, sizeof len);
        if (m_ResultRead != RV_OK)
            return *this;
        // The prefix can hold up to 65535, so it is checked before the resize. On this return
        // aText is unchanged.
        if (len >= STRING_LEN_MAX) {
            UC_ASSERTE(len < STRING_LEN_MAX);
            UC_ERROR_TRACE("CByteStreamT::operator>>CStringWrapper, too long, len="
                           << static_cast<unsigned>(len) << " this=" << static_cast<const void*>(this));
            m_ResultRead = RV_ERROR_UNEXPECTED;
            return *this;
        }
        aText.clear();
        if (len != 0) {
            aText.resize(len);
            Read(aText.data(), len);
            // A text cut short by the end of the data is not delivered.
            if (m_ResultRead != RV_OK)
                aText.clear();
        }
        return *this;
    }

    bool IsGood() const { return m_ResultRead == RV_OK && m_ResultWrite == RV_OK; }
    int GetResultRead() const { return m_ResultRead; }
    int GetResultWrite() const { return m_ResultWrite; }

private:
    // Not owned: the package must outlive the stream.
    DataPackage& m_Package;
    int m_ResultRead = RV_OK;
    int m_ResultWrite = RV_OK;
};

using CByteStream = CByteStreamT<CDataPackage>;
