/*
 * Converts FLV file headers and tags between bytes and fields, splits the flag bytes of audio and
 * video bodies, and provides a byte buffer that grows on demand. The stream steps are chained so
 * that each one runs only if those before it succeeded, and the first error is returned. A tag can
 * be decoded in one go, or header first and body later once its size is known. It owns its body
 * package and destroys it on replacement or destruction.
 */
#include "ucflvtag.h"

#include <cstdlib>
#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"

#define FLV_ASSERT(cond) UC_ASSERTE_AS(UC_AT("ucflvtag.h", __LINE__), cond, #cond)

// ---- file header ------------------------------------------------------------------

CFlvFileHeader::CFlvFileHeader(uint32_t dwAudioNum, uint32_t dwVedioNumber)
    : m_signature{'F', 'L', 'V'}, m_version((dwAudioNum | dwVedioNumber) < 2 ? 1 : 2), m_flags(0), m_dwDataOffset(9) {
    // The version set above is 1 only if both counts are 0 or 1: for 1 audio and 2 video streams
    // the OR gives 3, hence version 2.
    switch (dwAudioNum) {
    case 0:
        break;
    case 1:
        m_flags |= 0x04;
        break;
    case 2:
        m_flags |= 0x06;
        break;
    case 3:
        m_flags |= 0x0E;
        break;
    default:
        UC_ASSERTE_AS(UC_AT("ucflvtag", __LINE__), false, "dwAudioNum <=3");
        m_flags |= 0x06;
        break;
    }
    if (dwVedioNumber > 0) {
        UC_ASSERTE_AS(UC_AT("ucflvtag", __LINE__), dwVedioNumber <= 16, "dwVedioNumber <=16");
        // The low bit says that there is video, and the upper four bits hold the count less one.
        // Three video streams give 0x21, and 0x25 together with one audio stream.
        m_flags |= 0x01 | static_cast<uint8_t>(((dwVedioNumber - 1) % 16) << 4);
    }
}

int CFlvFileHeader::Decode(CFlashStream& aStream) {
    int rv = aStream.ReadBytes(m_signature, 3);
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI8(m_version);
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI8(m_flags);
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI32(m_dwDataOffset);
    // The four bytes after the header proper are read and dropped, so that the stream stands at
    // the first tag.
    uint32_t previousTagSize0 = 0;
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI32(previousTagSize0);
    return rv;
}

int CFlvFileHeader::Encode(CFlashStream& aStream) const {
    int rv = aStream.WriteBytes(m_signature, 3);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI8(m_version);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI8(m_flags);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI32(m_dwDataOffset);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI32(0);
    return rv;
}

// ---- tags -------------------------------------------------------------------------

CUCFlvTag::~CUCFlvTag() {
    if (m_data)
        m_data->DestroyPackage();
}

int CUCFlvTag::Decode(CFlashStream& aStream, bool aHeaderOnly) {
    int rv = aStream.ReadUI8(m_byTagType);
    // An unknown type is rejected at once, before the following bytes are taken for a size.
    if (RV_SUCCEEDED(rv) && m_byTagType != FLV_TAG_AUDIO && m_byTagType != FLV_TAG_VIDEO &&
        m_byTagType != FLV_TAG_SCRIPT)
        return RV_ERROR_FAILURE;
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI24(m_dwDataSize);
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI24(m_dwTimeStamp);
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI8(m_byTimeStampExt);
    if (RV_SUCCEEDED(rv))
        rv = aStream.ReadUI24(m_dwStreamId);
    if (aHeaderOnly || RV_FAILED(rv))
        return rv;
    if (m_dwDataSize == 0)
        return RV_OK;
    return DecodeData(aStream);
}

// Expects the stream at the first body byte, with m_dwDataSize already set by Decode.
int CUCFlvTag::DecodeData(CFlashStream& aStream) {
    FLV_ASSERT(!m_data);
    CDataPackage* source = aStream.GetPackage();
    // The declared body and its trailer must be there before anything is taken.
    if (!source || aStream.GetLength() < m_dwDataSize + kTrailerSize) {
        UC_WARNING_TRACE("CUCFlvTag::DecodeData, data size beyond the input, size="
                         << m_dwDataSize << ", left=" << aStream.GetLength() << " this=" << static_cast<const void*>(this));
        return RV_ERROR_WRONG_STATUS;
    }
    if (m_data) {
        m_data->DestroyPackage();
        m_data = nullptr;
    }
    if (m_dwDataSize != 0) {
        // The duplicate covers all the remaining input. Disjoint cuts it behind the body and hands
        // back the rest, which has to be destroyed here.
        m_data = source->DuplicatePackage();
        CDataPackage* tail = m_data->Disjoint(m_dwDataSize);
        if (tail)
            tail->DestroyPackage();
        FLV_ASSERT(m_dwDataSize == m_data->GetPackageLength());
        // Cutting the duplicate does not move the stream, which still has to pass the body to
        // reach the trailer.
        int rv = aStream.SkipBytes(m_dwDataSize);
        if (RV_FAILED(rv))
            return rv;
    }
    uint32_t previousTagSize = 0;
    int rv = aStream.ReadUI32(previousTagSize);
    if (RV_FAILED(rv))
        return rv;
    // The trailer repeats the size of the tag with its header: 100 data bytes require 111.
    return previousTagSize == m_dwDataSize + kHeaderSize ? RV_OK : RV_ERROR_FAILURE;
}

int CUCFlvTag::EncodeHeader(CFlashStream& aStream) const {
    int rv = aStream.WriteUI8(m_byTagType);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI24(m_dwDataSize);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI24(m_dwTimeStamp & 0xFFFFFF);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI8(m_byTimeStampExt);
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI24(m_dwStreamId);
    return rv;
}

int CUCFlvTag::Encode(CFlashStream& aStream) const {
    // Checked for the whole tag beforehand, so that lack of room does not leave half a tag in the
    // stream.
    if (aStream.GetSpace() < kHeaderSize + m_dwDataSize + kTrailerSize)
        return RV_ERROR_WRONG_STATUS;
    int rv = EncodeHeader(aStream);
    if (RV_SUCCEEDED(rv) && m_data) {
        const std::string body = m_data->FlattenPackage();
        rv = aStream.WriteBytes(body.data(), static_cast<uint32_t>(body.size()));
    }
    if (RV_SUCCEEDED(rv))
        rv = aStream.WriteUI32(m_dwDataSize + kHeaderSize);
    return rv;
}

uint32_t CUCFlvTag::GetTimeStamp() const {
    FLV_ASSERT(m_dwTimeStamp <= 0x00FFFFFF);
    // The extra byte holds the top 8 bits: 0x01 with a time of 0x000010 gives 0x01000010.
    if (m_byTimeStampExt != 0)
        return (static_cast<uint32_t>(m_byTimeStampExt) << 24) | (m_dwTimeStamp & 0xFFFFFF);
    return m_dwTimeStamp;
}

void CUCFlvTag::SetTimeStamp(uint32_t aTimeStamp) {
    m_dwTimeStamp = aTimeStamp & 0xFFFFFF;
    m_byTimeStampExt = static_cast<uint8_t>(aTimeStamp >> 24);
}

int CUCFlvTag::SetData(const CDataPackage* aPackage) {
    const uint32_t length = aPackage ? aPackage->GetPackageLength() : 0;
    // Tested before the old body is released, so a refused package leaves the tag as it was.
    if (length > kMaxDataSize)
        return RV_ERROR_INVALID_ARG;
    if (m_data) {
        m_data->DestroyPackage();
        m_data = nullptr;
    }
    m_dwDataSize = length;
    if (length != 0)
        m_data = aPackage->DuplicatePackage();
    return RV_OK;
}

// ---- body flags -------------------------------------------------------------------

void ParseFlvAudioFlags(uint8_t aByte, uint8_t& aSoundFormat, uint8_t& aSoundRate, uint8_t& aIs8Bit,
                        uint8_t& aIsMono) {
    // The last two results are inverted bits: a set bit means 16-bit samples or stereo. 0xAF gives
    // format 10, rate 3, and 0 for both.
    aSoundFormat = aByte >> 4;
    aSoundRate = (aByte >> 2) & 3;
    aIs8Bit = (aByte & 0x02) == 0 ? 1 : 0;
    aIsMono = (aByte & 0x01) == 0 ? 1 : 0;
}

void ParseFlvVideoFlags(uint8_t aByte, uint8_t& aFrameType, uint8_t& aCodecId) {
    // 0x17 gives frame type 1 and codec 7.
    aFrameType = aByte >> 4;
    aCodecId = aByte & 0x0F;
}

// ---- memory buffer ----------------------------------------------------------------

CMemoryBuffer::CMemoryBuffer()
    : m_data(static_cast<char*>(malloc(kInitialSize))), m_capacity(m_data ? kInitialSize : 0), m_length(0) {}

CMemoryBuffer::~CMemoryBuffer() { free(m_data); }

int CMemoryBuffer::Append(const void* aData, uint32_t aLength, uint32_t* aWritten) {
    if (static_cast<uint64_t>(m_length) + aLength > m_capacity) {
        // Computed in 64 bits so that the sum cannot wrap. Growing by at least aLength is enough,
        // since the length never exceeds the old capacity.
        const uint64_t grown = static_cast<uint64_t>(m_capacity) + (aLength > kInitialSize ? aLength : kInitialSize);
        char* data = grown > UINT32_MAX ? nullptr : static_cast<char*>(realloc(m_data, static_cast<size_t>(grown)));
        // A failed realloc leaves the old block in place, so the content gathered so far stays
        // valid.
        if (!data) {
            if (aWritten)
                *aWritten = 0;
            return RV_ERROR_OUT_OF_MEMORY;
        }
        m_data = data;
        m_capacity = static_cast<uint32_t>(grown);
    }
    // With nothing to copy, aData may be null.
    if (aLength != 0)
        memcpy(m_data + m_length, aData, aLength);
    m_length += aLength;
    if (aWritten)
        *aWritten = aLength;
    return RV_OK;
}
