// What the recorded-lecture sources hand the player: one reader package per
// audio frame, video frame or data item, and the documents of a lecture with
// their pages. A data item's typed record is the one the record XML reader
// makes; a package owns a copy of it.
#ifndef HALVIC_PLATFORM_READERPACKAGE_H
#define HALVIC_PLATFORM_READERPACKAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataPackage;
class CUCFlvTag;

// Kinds of the record XML's data items (the typed record's first field).
enum : uint32_t {
    DATA_DOCUMENT = 0,      // a document is opened
    DATA_PAGE = 1,          // a document page is shown
    DATA_ANNOTATION = 2,
    DATA_VOTE = 3,
    DATA_SURVEY = 4,
    DATA_ACTION = 5,        // a document action
    DATA_AS_START = 6,      // screen sharing starts
    DATA_AS_STOP = 7,       // screen sharing stops
    DATA_PHOTO = 10,
    DATA_LOTTERY = 11,
    DATA_VIDEO_PARAM = 12,  // the camera video changes size
    DATA_LAYOUT = 13,
    DATA_CHAT = 18,
    DATA_WEB_PAGE = 253,
    DATA_FILE_INFO = 254,   // a block of a document's file
};

// The typed record of a data item. One type for every kind: the fields a kind
// does not use stay 0 or empty, and a copy copies them all.
struct CXmlDataItem {
    uint32_t m_dwType = 0;
    // Document id (document), page id (page), block id (file information),
    // command (lottery), layout code (layout).
    uint32_t m_dwID = 0;
    // Document name (document); page title, which a source replaces by the
    // page's data or local path (page); the XML text (annotation, vote,
    // survey, document action, chat); file (photo); information (lottery,
    // file information); address (web page).
    std::string m_strInfo;
    // Screen share, video parameter and photo size (photo: 16-bit values);
    // file information: m_dwWidth is the document id.
    uint32_t m_dwWidth = 0;
    uint32_t m_dwHeight = 0;
    uint32_t m_dwFrameRate = 0;       // screen share, video parameter
    // Page fields.
    uint32_t m_dwPageHeight = 0;
    uint32_t m_dwPageWidth = 0;
    std::string m_strThumb;           // thumbnail file
    std::string m_strUrl;             // web address attached to the page
    std::string m_strAnimation;       // animation XML, empty when none
    uint8_t m_bSpeedUp = 0;
    uint16_t m_wStep = 0;
    uint16_t m_wDocType = 0;          // document
};

// One item of a source's delivery list. Copies are deep: the copy owns a
// duplicate of the payload (its own read position over shared bytes) and its
// own typed record.
class CReaderPackage {
public:
    // Kinds.
    enum : uint32_t {
        KIND_AUDIO = 8,
        KIND_FLV_VIDEO = 9,
        KIND_DATA = 18,
        KIND_AVC_CONFIG = 201,
        KIND_KEY_FRAME = 217,
        KIND_INTER_FRAME = 233,
    };
    // Flags: the stream a media item comes from; data items are 1.
    enum : uint16_t {
        FLAG_MAIN = 1,
        FLAG_SUB = 2,
    };

    CReaderPackage() = default;
    // A data item at a time: kind 18, flag 1, no payload, a copy of the record.
    CReaderPackage(const CXmlDataItem& record, uint32_t timeStamp);
    // A media item: the payload (may be null) is duplicated, the caller keeps its own.
    CReaderPackage(uint32_t timeStamp, uint32_t type, uint16_t flag, const CDataPackage* payload);
    CReaderPackage(const CReaderPackage& other);
    CReaderPackage(CReaderPackage&& other) noexcept;
    CReaderPackage& operator=(const CReaderPackage& other);
    CReaderPackage& operator=(CReaderPackage&& other) noexcept;
    ~CReaderPackage();

    // Kind 0, no payload, no record; time stamp and flag stay.
    void Clear();
    // Replaces the payload by a duplicate of data (none for null).
    void SetData(const CDataPackage* data);
    // Takes over a package made by DuplicatePackage (or null).
    void AdoptData(CDataPackage* duplicated);

    uint32_t m_dwTimeStamp = 0;   // ms of lecture time
    uint32_t m_dwType = 0;
    uint16_t m_wFlag = 0;
    CDataPackage* m_pData = nullptr;                // owned; freed with DestroyPackage
    std::unique_ptr<CXmlDataItem> m_pRecord;        // data items only
};

// A document of a lecture with its pages, in the order they were added.
class CReaderRecordList {
public:
    CReaderRecordList(uint32_t docId, const std::string& name, uint32_t value);

    // Appends a copy of a page record; the count stops at 0xFFFF.
    void Add(const CXmlDataItem& page);
    bool HasPage(uint32_t pageId) const;

    uint32_t m_dwDocID;
    std::string m_strName;
    uint32_t m_dwValue;          // the document type
    uint16_t m_wPageCount = 0;
    std::vector<CXmlDataItem> m_pages;
};

using CReaderRecordLists = std::vector<std::unique_ptr<CReaderRecordList>>;

// Whether a video tag holds a key frame and whether that is the AVC sequence
// header; false (both false) for another tag or an unreadable body.
bool FlvVideoFlags(CUCFlvTag* tag, bool& isKey, bool& isConfig);

// The record of an FLV tag at a time: video becomes an AVC configuration,
// key or inter frame without its 5-byte FLV header; audio loses its 1-byte
// FLV header. With bFrameAac the AAC configuration is kept in strAacConfig
// (no record: RV_ERROR_FAILURE) and every later AAC frame gets an ADTS header
// built from it. RV_ERROR_FAILURE for a body too short for its header.
int MakeFlvTagRecord(CUCFlvTag* tag, uint32_t timeStamp, uint16_t flag, bool bFrameAac, std::string& strAacConfig,
                     CReaderPackage& record);

#endif
