/*
 * Gathers the body of one message piece by piece and turns the finished bytes into a message
 * object. AddData measures the pieces against the body length in the header, so the right header
 * must be in place first. Once complete, audio and video stay as raw bytes, while other types are
 * built by CreateRtmpPdu, decoded, and their bytes freed. Reset has to come before the next
 * message, or old bytes would be counted into it.
 */
#include "rtmppacket.h"

#include "flashstream.h"
#include "logwrapper.h"

CRtmpPduBase* CreateRtmpPdu(uint8_t inType)
{
    switch (inType) {
    case RTMP_MSG_CHUNK_SIZE:
        return new CRtmpChunkSize();
    case RTMP_MSG_BYTES_READ:
        return new CRtmpByteRead();
    case RTMP_MSG_PING:
        return new CRtmpPing();
    case RTMP_MSG_SERVER_BW:
        return new CRtmpServerBandwidth();
    case RTMP_MSG_CLIENT_BW:
        return new CRtmpClientBandwidth();
    case RTMP_MSG_FLEX_INVOKE:
        return new CRtmpInvoke(false);
    case RTMP_MSG_INVOKE:
        return new CRtmpInvoke(true);
    case RTMP_MSG_NOTIFY:
        return new CRtmpNotify();
    default:
        return nullptr;
    }
}

CRtmpPacket::CRtmpPacket(const CRtmpHeader& inHeader, uint8_t inObjectType, CRtmpPduBase* inPdu)
    : m_header(inHeader), m_byFirstHeaderType(inHeader.GetHeaderType()), m_pdu(inPdu)
{
    bool headerHasType = inHeader.GetHeaderType() <= RTMP_HEADER_SAME_STREAM;
    if (!headerHasType)
        UC_ASSERTE_AS(UC_HERE, inObjectType != RTMP_OBJECT_NONE, "type != RTMP_OBJECT_NONE");
    else if (inObjectType != RTMP_OBJECT_NONE)
        UC_ASSERTE_AS(UC_HERE, inObjectType == m_header.GetObjectType(),
                        "type == m_header.GetObjectType()");
}

CRtmpPacket::~CRtmpPacket()
{
    ReleaseData();
}

void CRtmpPacket::SetHeader(const CRtmpHeader& inHeader)
{
    m_header = inHeader;
    // Later chunks may have shorter header types, so only the first since Reset is recorded.
    if (m_byFirstHeaderType == RTMP_HEADER_NONE)
        m_byFirstHeaderType = inHeader.GetHeaderType();
}

void CRtmpPacket::ReleaseData()
{
    if (m_pData) {
        m_pData->DestroyPackage();
        m_pData = nullptr;
    }
}

void CRtmpPacket::Reset()
{
    m_pdu = nullptr;
    ReleaseData();
    m_byFirstHeaderType = RTMP_HEADER_NONE;
}

int CRtmpPacket::AddData(CDataPackage& inData)
{
    uint32_t pduSize = m_header.GetBodyLength();
    uint32_t currentLen = GetDataLength();
    // An empty message is complete at once and has no message object, even for an unknown type;
    // HandlePdu accepts the null.
    if (pduSize == 0) {
        if (currentLen != 0)
            UC_ASSERTE_AS(UC_HERE, false, "dwCurrentLen == 0");
        return RV_OK;
    }
    if (currentLen >= pduSize)
        UC_ASSERTE_AS(UC_HERE, false, "dwCurrentLen < dwPduSize");
    if (inData.GetPackageLength() > 0) {
        CDataPackage* piece = inData.DuplicatePackage();
        if (m_pData)
            m_pData->Append(piece);
        else
            m_pData = piece;
    }
    // With a body length of 300, pieces of 128 and 128 leave 256 and ask for more; a further 44
    // completes it.
    if (GetDataLength() < pduSize)
        return RV_ERROR_PARTIAL_DATA;

    uint8_t type = m_header.GetObjectType();
    if (type == RTMP_MSG_AUDIO || type == RTMP_MSG_VIDEO)
        return RV_OK;
    CRtmpPduBase* pdu = CreateRtmpPdu(type);
    if (!pdu) {
        UC_WARNING_TRACE("CRtmpPacket::AddData, don't support the pdu, type =" << static_cast<unsigned>(type)
                                                                                << " this=" << static_cast<const void*>(this));
        ReleaseData();
        return RV_ERROR_NOT_IMPLEMENTED;
    }
    m_pdu = pdu;
    int rv = RV_OK;
    {
        // The inner block ends the stream's life before ReleaseData destroys the bytes it reads
        // from.
        CFlashStream stream(m_pData, false);
        rv = pdu->Decode(stream);
    }
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CRtmpPacket::AddData, decode pdu wrong, rv=" << rv << " this=" << static_cast<const void*>(this));
        m_pdu = nullptr;
    }
    ReleaseData();
    return rv;
}
