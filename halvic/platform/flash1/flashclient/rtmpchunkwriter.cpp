/*
 * Frames outgoing messages as RTMP chunks and passes them to the transport. Both send paths first
 * ask CheckSendable, then take a header from GetSendHeader, build one buffer and give it to
 * SendPackage. Header compression rests on m_sentHeaders, which has to match what the peer was
 * sent, so the order of these calls matters. Bytes the transport can't take wait in a single
 * backlog until OnSendReady.
 */
#include "rtmpchunkwriter.h"

#include <string>

#include "flashstream.h"
#include "logwrapper.h"

namespace {

// Below this channel every message carries a complete header.
constexpr uint32_t kFirstCompressedChannel = 5;

}  // namespace

CRtmpChunkWriter::CRtmpChunkWriter(const void* inLogOwner) : m_logOwner(inLogOwner) {}

CRtmpChunkWriter::~CRtmpChunkWriter()
{
    Clear();
}

// With no remembered headers, the next message on a channel starts with a full one again. The
// transport pointer and the chunk size stay as they are.
void CRtmpChunkWriter::Clear()
{
    if (m_pBacklog) {
        m_pBacklog->DestroyPackage();
        m_pBacklog = nullptr;
    }
    m_sentHeaders.clear();
}

// Updates the channel's entry as well as returning it, so call it once per message. On channel 6,
// with stream and type unchanged, length 100 at time 0 gives a full header, length 100 at time 20
// gives type 2, the same again type 3, and length 120 type 1.
const CRtmpHeader& CRtmpChunkWriter::GetSendHeader(uint32_t inChannel, uint32_t inTimestamp, uint32_t inBodyLength,
                                                   uint8_t inType, uint32_t inStreamId)
{
    auto found = m_sentHeaders.find(inChannel);
    if (found == m_sentHeaders.end()) {
        CRtmpHeader header(RTMP_HEADER_FULL, inChannel);
        header.SetTimestamp(inTimestamp);
        header.SetBodyLength(inBodyLength);
        header.SetObjectType(inType);
        header.SetStreamId(inStreamId);
        return m_sentHeaders.emplace(inChannel, header).first->second;
    }
    CRtmpHeader& header = found->second;
    if (inChannel >= kFirstCompressedChannel && header.GetStreamId() == inStreamId) {
        if (header.GetObjectType() == inType && header.GetBodyLength() == inBodyLength) {
            if (header.GetTimestamp() == inTimestamp) {
                header.SetHeaderType(RTMP_HEADER_CONTINUE);
            } else {
                header.SetHeaderType(RTMP_HEADER_TIMESTAMP);
                header.SetTimestamp(inTimestamp);
            }
        } else {
            header.SetHeaderType(RTMP_HEADER_SAME_STREAM);
            header.SetTimestamp(inTimestamp);
            header.SetObjectType(inType);
            header.SetBodyLength(inBodyLength);
        }
        return header;
    }
    header.SetHeaderType(RTMP_HEADER_FULL);
    header.SetTimestamp(inTimestamp);
    header.SetBodyLength(inBodyLength);
    header.SetObjectType(inType);
    header.SetStreamId(inStreamId);
    return header;
}

int CRtmpChunkWriter::SendPduOnChannel(const CRtmpPduBase& inPdu, uint32_t inChannel, uint32_t inTimestamp,
                                       uint32_t inStreamId)
{
    uint32_t bodyLength = inPdu.GetLength();
    // At chunk size 128, a body of 128 bytes still takes the short path below; one of 129 is
    // encoded on its own first, so that SendChunks can cut it.
    if (bodyLength > m_dwSendChunkSize) {
        CFlashStream body(bodyLength);
        int rv = inPdu.Encode(body);
        if (rv != RV_OK)
            return rv;
        return SendChunks(inPdu.GetType(), *body.GetPackage(), inChannel, inTimestamp, inStreamId, true);
    }
    int rv = CheckSendable(false);
    if (rv != RV_OK)
        return rv;
    const CRtmpHeader& header = GetSendHeader(inChannel, inTimestamp, bodyLength, inPdu.GetType(), inStreamId);
    CFlashStream out(header.GetHeaderLength() + bodyLength);
    rv = header.Encode(out);
    if (rv == RV_OK && bodyLength > 0)
        rv = inPdu.Encode(out);
    if (rv != RV_OK)
        return rv;
    return SendPackage(*out.GetPackage(), false);
}

int CRtmpChunkWriter::SendChunks(uint8_t inType, CDataPackage& inBody, uint32_t inChannel, uint32_t inTimestamp,
                                 uint32_t inStreamId, bool inMayQueue)
{
    int rv = CheckSendable(inMayQueue);
    if (rv != RV_OK)
        return rv;
    uint32_t bodyLength = inBody.GetPackageLength();
    std::string body = inBody.FlattenPackage();
    UC_ASSERTE_AS(UC_HERE, body.length() == bodyLength, "strData.length() == dwLen");
    bodyLength = static_cast<uint32_t>(body.length());
    const CRtmpHeader& header = GetSendHeader(inChannel, inTimestamp, bodyLength, inType, inStreamId);

    CRtmpHeader continuation(RTMP_HEADER_CONTINUE, inChannel);
    // A chunk size of zero would divide by zero below and keep the loop from advancing.
    uint32_t chunkSize = m_dwSendChunkSize > 0 ? m_dwSendChunkSize : kDefaultChunkSize;
    // Counts the chunks after the first: 300 bytes at 128 give 299 / 128 = 2, and 256 bytes give
    // 1. Zero is handled apart because the unsigned subtraction would wrap.
    uint32_t pieces = bodyLength == 0 ? 0 : (bodyLength - 1) / chunkSize;
    CFlashStream out(header.GetHeaderLength() + bodyLength + pieces * continuation.GetBasicHeaderLength());
    rv = header.Encode(out);
    for (uint32_t offset = 0; rv == RV_OK && offset < bodyLength; offset += chunkSize) {
        if (offset > 0)
            rv = CRtmpHeader::EncodeBasicHeader(out, RTMP_HEADER_CONTINUE, inChannel);
        uint32_t length = std::min(chunkSize, bodyLength - offset);
        if (rv == RV_OK)
            rv = out.WriteBytes(body.data() + offset, length);
    }
    if (rv != RV_OK)
        return rv;
    return SendPackage(*out.GetPackage(), inMayQueue);
}

int CRtmpChunkWriter::CheckSendable(bool inMayQueue) const
{
    if (!m_transport)
        return RV_ERROR_WRONG_STATUS;
    if (m_pBacklog && !inMayQueue)
        return RV_ERROR_PARTIAL_DATA;
    return RV_OK;
}

int CRtmpChunkWriter::SendPackage(CDataPackage& inData, bool inMayQueue)
{
    if (!m_transport)
        return RV_ERROR_WRONG_STATUS;
    if (m_pBacklog) {
        if (!inMayQueue)
            return RV_ERROR_PARTIAL_DATA;
        // Placed behind the older bytes, since the peer reads one ordered stream and a chunk sent
        // early could land inside another.
        m_pBacklog->Append(inData.DuplicatePackage());
        return RV_OK;
    }
    int rv = m_transport->SendData(inData);
    if (rv != RV_OK && rv != RV_ERROR_PARTIAL_DATA)
        UC_WARNING_TRACE("CRtmpClientSession::SendPackage, SendData() failed! rv=" << rv << " this=" << m_logOwner);
    // What is left in inData after the call is kept and the caller gets RV_OK, so success means
    // sent or queued.
    if (rv != RV_OK && inData.GetPackageLength() > 0)
        m_pBacklog = inData.DuplicatePackage();
    return RV_OK;
}

void CRtmpChunkWriter::OnSendReady()
{
    if (!m_pBacklog || !m_transport)
        return;
    int rv = m_transport->SendData(*m_pBacklog);
    // If bytes remain, the backlog stays, and new messages are queued or refused until a later
    // call empties it.
    if (rv == RV_OK || m_pBacklog->GetPackageLength() == 0) {
        m_pBacklog->DestroyPackage();
        m_pBacklog = nullptr;
    }
}
