#include "readerpackage.h"

#include "datapackage.h"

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

void CReaderPackage::Clear()
{
    m_dwType = 0;
    AdoptData(nullptr);
    m_pRecord.reset();
}

void CReaderPackage::SetData(const CDataPackage* data)
{
    AdoptData(data ? data->DuplicatePackage() : nullptr);
}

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
