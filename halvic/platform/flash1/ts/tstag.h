// One demultiplexed media unit of a transport stream: an audio frame block or
// a run of H.264 NAL units of one type, with its 90 kHz presentation time.
#ifndef HALVIC_FLASH1_TS_TSTAG_H
#define HALVIC_FLASH1_TS_TSTAG_H

#include <cstdint>
#include <list>

#include "datapackage.h"
#include "refctl.h"

// Types 1 to 31 are the H.264 NAL unit type of the units a tag holds.
enum {
    TS_TAG_TYPE_H264_SLICE = 1,
    TS_TAG_TYPE_H264_IDR = 5,
    TS_TAG_TYPE_H264_SPS = 7,
    TS_TAG_TYPE_H264_PPS = 8,
    TS_TAG_TYPE_MP3 = 32,
    TS_TAG_TYPE_AAC = 33,   // ADTS frames as carried in the stream
};

class CTsTag : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    // Keeps a duplicate of the package (sharing its memory); the caller keeps
    // its own. A null package gives a unit without data.
    CTsTag(int inType, int64_t inTimeStamp, const CDataPackage* inPackage);

    int GetType() const { return m_type; }
    int64_t GetTimeStamp() const { return m_timeStamp; }
    bool IsAudio() const { return m_type == TS_TAG_TYPE_MP3 || m_type == TS_TAG_TYPE_AAC; }
    // Slices and parameter sets: what becomes an FLV AVC payload.
    bool IsVideoPayload() const
    {
        return m_type == TS_TAG_TYPE_H264_SLICE || m_type == TS_TAG_TYPE_H264_IDR || m_type == TS_TAG_TYPE_H264_SPS ||
               m_type == TS_TAG_TYPE_H264_PPS;
    }
    // The unit's bytes; null for a unit without data.
    CDataPackage* GetPackage() const { return m_package; }
    uint32_t GetLength() const { return m_package ? m_package->GetPackageLength() : 0; }

    // Joins a duplicate of the package behind the unit's bytes, without a separator.
    void AppendPackage(const CDataPackage& inPackage);

protected:
    ~CTsTag() override;

private:
    int m_type;
    int64_t m_timeStamp;
    CDataPackage* m_package = nullptr;
};

// The caller's list of units; the reader appends at the end.
using CTsTagList = std::list<CSmartPointer<CTsTag>>;

#endif
