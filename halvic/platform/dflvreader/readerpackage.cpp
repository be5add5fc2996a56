/*
 * Turns FLV tags and record XML items into reader packages, each holding a payload duplicate of
 * its own. MakeFlvTagRecord duplicates a tag's payload, strips the FLV header bytes from the
 * duplicate and uses FlvVideoFlags to sort video into key, inter and configuration records. AAC
 * frames get an ADTS header built from a configuration string the caller keeps between calls, so
 * the configuration tag has to come before the frames it describes. Payloads enter a package
 * through SetData, which duplicates, or AdoptData, which takes over.
 */
#include "readerpackage.h"

#include "adtsheader.h"
#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "ucflvtag.h"

namespace {

constexpr uint8_t kFrameKey = 1;
constexpr uint8_t kCodecAvc = 7;

}  // namespace

CReaderPackage::CReaderPackage(const CXmlDataItem& record, uint32_t timeStamp)
    : m_dwTimeStamp(timeStamp), m_dwType(KIND_DATA), m_wFlag(FLAG_MAIN),
      m_pRecord(std::make_unique<CXmlDataItem>(record))
{
}

CReaderPackage::CReaderPackage(uint32_t timeStamp, uint32_t type, uint16_t flag, const CDataPackage* payload)
    : m_dwTimeStamp(timeStamp), m_dwType(type), m_wFlag(flag)
{
    SetData(payload);
}

CReaderPackage::CReaderPackage(const CReaderPackage& other)
{
    *this = other;
}

CReaderPackage::CReaderPackage(CReaderPackage&& other) noexcept
{
    *this = std::move(other);
}

CReaderPackage& CReaderPackage::operator=(const CReaderPackage& other)
{
    if (this == &other)
        return *this;
    SetData(other.m_pData);
    m_dwTimeStamp = other.m_dwTimeStamp;
    m_dwType = other.m_dwType;
    m_wFlag = other.m_wFlag;
    m_pRecord = other.m_pRecord ? std::make_unique<CXmlDataItem>(*other.m_pRecord) : nullptr;
    return *this;
}

CReaderPackage& CReaderPackage::operator=(CReaderPackage&& other) noexcept
{
    // Without this check a move onto itself would set m_pData to nullptr below and lose the
    // payload undestroyed.
    if (this == &other)
        return *this;
    AdoptData(other.m_pData);
    other.m_pData = nullptr;
    m_dwTimeStamp = other.m_dwTimeStamp;
    m_dwType = other.m_dwType;
    m_wFlag = other.m_wFlag;
    m_pRecord = std::move(other.m_pRecord);
    return *this;
}

CReaderPackage::~CReaderPackage()
{
    AdoptData(nullptr);
}

// The time stamp and the flag keep their values.
void CReaderPackage::Clear()
{
    m_dwType = 0;
    AdoptData(nullptr);
    m_pRecord.reset();
}

// The duplicate is made before AdoptData destroys the old payload, so a package may be given its
// own payload.
void CReaderPackage::SetData(const CDataPackage* data)
{
    AdoptData(data ? data->DuplicatePackage() : nullptr);
}

// Takes ownership of the pointer. Handing in the one already held changes nothing; nullptr just
// destroys the old payload.
void CReaderPackage::AdoptData(CDataPackage* duplicated)
{
    if (m_pData && m_pData != duplicated)
        m_pData->DestroyPackage();
    m_pData = duplicated;
}

CReaderRecordList::CReaderRecordList(uint32_t docId, const std::string& name, uint32_t value)
    : m_dwDocID(docId), m_strName(name), m_dwValue(value)
{
}

void CReaderRecordList::Add(const CXmlDataItem& page)
{
    m_pages.push_back(page);
    // The count stops at 65535 instead of wrapping to 0, while m_pages goes on growing.
    if (m_wPageCount < 0xFFFF)
        ++m_wPageCount;
}

bool CReaderRecordList::HasPage(uint32_t pageId) const
{
    for (const CXmlDataItem& page : m_pages) {
        if (page.m_dwID == pageId)
            return true;
    }
    return false;
}

// Both flags are false whenever this returns false: no tag, not video, or fewer than two body
// bytes. A body starting 0x17 0x00 has frame type 1 and codec 7, so it is key and configuration;
// 0x17 0x01 is key only; 0x27 is neither.
bool FlvVideoFlags(CUCFlvTag* tag, bool& isKey, bool& isConfig)
{
    uint8_t head[2] = {};
    CDataPackage* body = tag ? tag->GetData() : nullptr;
    isKey = isConfig = false;
    if (!tag || tag->GetTagType() != FLV_TAG_VIDEO || !body || body->Read(head, 2, nullptr, false) != RV_OK)
        return false;
    uint8_t frameType = 0, codec = 0;
    ParseFlvVideoFlags(head[0], frameType, codec);
    isKey = frameType == kFrameKey;
    isConfig = isKey && codec == kCodecAvc && head[1] == 0;
    return true;
}

int MakeFlvTagRecord(CUCFlvTag* tag, uint32_t timeStamp, uint16_t flag, bool bFrameAac, std::string& strAacConfig,
                     CReaderPackage& record)
{
    // The record is overwritten before anything is checked, so after a failure it may hold a
    // partly stripped payload.
    record = CReaderPackage(timeStamp, tag->GetTagType(), flag, tag->GetData());
    if (tag->GetTagType() == FLV_TAG_VIDEO) {
        bool isKey = false, isConfig = false;
        if (!FlvVideoFlags(tag, isKey, isConfig) || !record.m_pData || record.m_pData->GetPackageLength() < 5)
            return RV_ERROR_FAILURE;
        // Drops the flags byte, the packet type and the three-byte composition time that precede
        // AVC data.
        record.m_pData->AdvancePackageReadPtr(5);
        if (isKey)
            record.m_dwType = isConfig ? CReaderPackage::KIND_AVC_CONFIG : CReaderPackage::KIND_KEY_FRAME;
        else
            record.m_dwType = CReaderPackage::KIND_INTER_FRAME;
    } else if (tag->GetTagType() == FLV_TAG_AUDIO) {
        if (!record.m_pData || record.m_pData->AdvancePackageReadPtr(1) != RV_OK)
            return RV_ERROR_FAILURE;
        if (bFrameAac) {
            uint8_t packetType = 0;
            if (record.m_pData->Read(&packetType, 1) != RV_OK)
                return RV_ERROR_FAILURE;
            // Packet type 0 carries the decoder configuration and no sound. It is kept for the
            // frames that follow, and the failure code tells the caller that there is no record to
            // use.
            if (packetType == 0) {
                strAacConfig = record.m_pData->FlattenPackage();
                UC_ASSERTE_AS(UC_HERE, strAacConfig.length() == 5, "m_strAACConfigure.length() == 5");
                record.SetData(nullptr);
                return RV_ERROR_FAILURE;
            }
            const std::string raw = record.m_pData->FlattenPackage();
            uint8_t header[kAdtsHeaderSize];
            int length = kAdtsHeaderSize;
            if (!BuildAdtsHeader(header, &length, reinterpret_cast<const uint8_t*>(strAacConfig.data()),
                                 static_cast<int>(strAacConfig.size()), static_cast<int>(raw.size()))) {
                UC_ASSERTE_AS(UC_HERE, false, "FALSE");
                return RV_ERROR_FAILURE;
            }
            CDataPackage framed(static_cast<uint32_t>(kAdtsHeaderSize + raw.size()));
            framed.Write(header, kAdtsHeaderSize);
            framed.Write(raw.data(), static_cast<uint32_t>(raw.size()));
            // The record needs its own duplicate, since framed ends with this block.
            record.SetData(&framed);
        }
    }
    return RV_OK;
}
