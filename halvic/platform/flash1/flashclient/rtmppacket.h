// One message of one chunk channel while its chunks arrive: the header of the
// latest chunk, the header type of the first one, the body bytes collected so
// far and, once complete, the decoded message.
#ifndef HALVIC_FLASH1_FLASHCLIENT_RTMPPACKET_H
#define HALVIC_FLASH1_FLASHCLIENT_RTMPPACKET_H

#include <cstdint>

#include "datapackage.h"
#include "refctl.h"
#include "rtmppdu.h"
#include "threadctl.h"

class CRtmpPacket : public CReferenceControlT<CMutexWrapper> {
public:
    // The reader passes RTMP_OBJECT_NONE and no message.
    CRtmpPacket(const CRtmpHeader& inHeader, uint8_t inObjectType, CRtmpPduBase* inPdu);
    ~CRtmpPacket() override;

    // Replaces the header; the first one of a message is remembered.
    void SetHeader(const CRtmpHeader& inHeader);
    CRtmpHeader& GetHeader() { return m_header; }
    const CRtmpHeader& GetHeader() const { return m_header; }
    uint8_t GetFirstHeaderType() const { return m_byFirstHeaderType; }

    // Adds a piece of the body (duplicated). 0 when the message is complete
    // (decoded, or kept as the body for audio and video), RV_ERROR_PARTIAL_DATA while more is
    // needed, RV_ERROR_NOT_IMPLEMENTED for a message type without a class (the bytes are
    // dropped), or the decoder's failure (the message is dropped).
    int AddData(CDataPackage& inData);
    uint32_t GetDataLength() const { return m_pData ? m_pData->GetPackageLength() : 0; }
    // The complete audio or video body; null otherwise.
    CDataPackage* GetData() const { return m_pData; }
    CRtmpPduBase* GetPdu() const { return m_pdu.Get(); }

    // Forgets the message and the body; no first header type.
    void Reset();

private:
    void ReleaseData();

    CRtmpHeader m_header;
    uint8_t m_byFirstHeaderType = RTMP_HEADER_NONE;
    CSmartPointer<CRtmpPduBase> m_pdu;
    CDataPackage* m_pData = nullptr;
};

// The message class for a message type; null for types without one.
CRtmpPduBase* CreateRtmpPdu(uint8_t inType);

#endif
