/*
 * Turns a buffered byte stream back into RTMP messages. ParsePackage loops over three steps:
 * GetHeaderType reads a basic header, ParseMessageHeader reads the fields behind it, and the body
 * step moves one piece into the channel's packet. The next step is held in members, so a chunk
 * split across network reads resumes at the next call. Packets live in a map by channel, which
 * lets chunks of different channels alternate, and a finished packet goes to the handler.
 */
#include "rtmpchunkreader.h"

#include <algorithm>

#include "flashstream.h"
#include "logwrapper.h"

namespace {

// A new chunk is not started before this many bytes are buffered: enough
// for the longest basic header.
constexpr uint32_t kMinNewChunkBytes = 3;

}  // namespace

CRtmpChunkReader::CRtmpChunkReader(IRtmpChunkHandler* inHandler, const void* inLogOwner)
    : m_handler(inHandler), m_logOwner(inLogOwner)
{
}

CRtmpChunkReader::~CRtmpChunkReader()
{
    Clear();
}

// m_pCurPacket points into m_packets, so the chunk state is reset along with the map; clearing the
// map alone would leave it dangling. The chunk size is kept.
void CRtmpChunkReader::Clear()
{
    ResetChunkState();
    if (m_pRecvBuffer) {
        m_pRecvBuffer->DestroyPackage();
        m_pRecvBuffer = nullptr;
    }
    m_packets.clear();
}

void CRtmpChunkReader::AppendReceived(CDataPackage& inData)
{
    if (inData.GetPackageLength() == 0)
        return;
    CDataPackage* copy = inData.DuplicatePackage();
    if (m_pRecvBuffer)
        m_pRecvBuffer->Append(copy);
    else
        m_pRecvBuffer = copy;
}

uint32_t CRtmpChunkReader::GetBufferedLength() const
{
    return m_pRecvBuffer ? m_pRecvBuffer->GetPackageLength() : 0;
}

int CRtmpChunkReader::ConsumeBuffered(uint32_t inCount, void* outBuffer)
{
    if (GetBufferedLength() < inCount)
        return RV_ERROR_PARTIAL_DATA;
    // Asking for zero bytes passes the check above even when there is no buffer, so it has to
    // leave before the pointer is used.
    if (inCount == 0)
        return RV_OK;
    return outBuffer ? m_pRecvBuffer->Read(outBuffer, inCount) : m_pRecvBuffer->AdvancePackageReadPtr(inCount);
}

void CRtmpChunkReader::ReleaseEmptyBuffer()
{
    if (m_pRecvBuffer && m_pRecvBuffer->GetPackageLength() == 0) {
        m_pRecvBuffer->DestroyPackage();
        m_pRecvBuffer = nullptr;
    }
}

// Only the place within the current chunk is forgotten. A part of a message already collected
// stays in its packet in m_packets, where the next type-3 chunk on that channel finds it.
void CRtmpChunkReader::ResetChunkState()
{
    m_byHeaderType = RTMP_HEADER_NONE;
    m_dwHeaderNeed = 1;
    m_dwDataLen = 0;
    m_bHeaderDone = false;
    m_pCurPacket = nullptr;
}

uint32_t CRtmpChunkReader::NextNeed() const
{
    return m_dwDataLen != 0 ? std::min(m_dwRecvChunkSize, m_dwDataLen) : m_dwHeaderNeed;
}

// Fills in the fields that the chunk's header type leaves out from the last header on the same
// channel, then makes that channel's packet the current one. Types 2 and 3 therefore fail on a
// channel with no earlier message.
int CRtmpChunkReader::GetHeaderType(uint32_t& outByteCount)
{
    uint32_t channel = 0;
    uint8_t headerType = RTMP_HEADER_NONE;
    int rv = m_pRecvBuffer ? CRtmpHeader::ParseBasicHeader(*m_pRecvBuffer, channel, headerType, outByteCount)
                           : RV_ERROR_PARTIAL_DATA;
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CRtmpClientSession::GetHeaderType,can't get the channelid this=" << m_logOwner);
        return rv;
    }
    m_byHeaderType = headerType;
    CRtmpHeader header(headerType, channel);
    m_dwHeaderNeed = header.GetMessageHeaderLength();
    auto found = m_packets.find(channel);
    CRtmpPacket* packet = found != m_packets.end() ? found->second.Get() : nullptr;

    if (headerType <= RTMP_HEADER_SAME_STREAM) {
        m_dwDataLen = 0;
        if (headerType == RTMP_HEADER_SAME_STREAM && packet)
            header.SetStreamId(packet->GetHeader().GetStreamId());
    } else {
        if (!packet) {
            UC_WARNING_TRACE("CRtmpClientSession::GetHeaderType can't find the last header, nChannel="
                             << channel << ",m_byHeaderType=" << static_cast<unsigned>(headerType)
                             << " this=" << m_logOwner);
            return RV_ERROR_WRONG_STATUS;
        }
        const CRtmpHeader& last = packet->GetHeader();
        header.SetStreamId(last.GetStreamId());
        header.SetBodyLength(last.GetBodyLength());
        header.SetObjectType(last.GetObjectType());
        // A type-3 chunk has no message header, so that step is skipped and the body length is
        // known at once.
        if (headerType == RTMP_HEADER_CONTINUE) {
            header.SetTimestamp(last.GetTimestamp());
            m_bHeaderDone = true;
            m_dwDataLen = last.GetBodyLength();
            UC_ASSERTE(m_dwDataLen > 0);
        } else {
            m_dwDataLen = 0;
        }
    }

    if (packet) {
        // Only a type-3 chunk continues a message: a new message header on a
        // channel that still holds part of one drops that part, so two
        // messages are never mixed into one body.
        if (headerType != RTMP_HEADER_CONTINUE && packet->GetDataLength() > 0) {
            UC_WARNING_TRACE("CRtmpClientSession::GetHeaderType, unfinished message dropped, nChannel="
                             << channel << ",len=" << packet->GetDataLength() << " this=" << m_logOwner);
            packet->Reset();
        }
        packet->SetHeader(header);
        if (m_dwDataLen != 0) {
            uint32_t held = packet->GetDataLength();
            m_dwDataLen = held < m_dwDataLen ? m_dwDataLen - held : 0;
        }
    } else {
        CSmartPointer<CRtmpPacket> created(new CRtmpPacket(header, RTMP_OBJECT_NONE, nullptr));
        packet = created.Get();
        m_packets[channel] = created;
    }
    m_pCurPacket = packet;
    m_curHeader = header;
    return RV_OK;
}

// Decodes into the packet's own header, on top of the fields GetHeaderType copied there, so what a
// shorter header type omits keeps its inherited value.
int CRtmpChunkReader::ParseMessageHeader(uint32_t& outUsed)
{
    CFlashStream stream(m_pRecvBuffer, false);
    CRtmpHeader& header = m_pCurPacket->GetHeader();
    int rv = header.Decode(stream);
    if (rv != RV_OK)
        return rv;
    outUsed = m_dwHeaderNeed;
    m_bHeaderDone = true;
    m_curHeader = header;
    if (m_dwDataLen == 0)
        m_dwDataLen = header.GetBodyLength();
    return RV_OK;
}

// For a body of 300 bytes at chunk size 128, the body step runs with 128, 128 and 44 bytes. After
// each of the first two the chunk state is reset and the loop expects a new basic header, which
// may belong to another channel.
int CRtmpChunkReader::ParsePackage()
{
    uint32_t unused = GetBufferedLength();
    uint32_t need = NextNeed();
    while (unused != 0 && unused >= need) {
        uint32_t used = 0;
        if (m_byHeaderType == RTMP_HEADER_NONE) {
            if (unused < kMinNewChunkBytes)
                break;
            int rv = GetHeaderType(used);
            if (rv != RV_OK)
                return rv;
        } else if (!m_bHeaderDone) {
            int rv = ParseMessageHeader(used);
            if (rv != RV_OK)
                return rv;
        } else {
            // One body piece.
            const CRtmpHeader& header = m_pCurPacket->GetHeader();
            uint32_t held = m_pCurPacket->GetDataLength();
            uint32_t packetNeed =
                held < header.GetBodyLength() ? std::min(header.GetBodyLength() - held, m_dwRecvChunkSize) : 0;
            if (packetNeed < need) {
                UC_WARNING_TRACE("CRtmpClientSession::ParsePackage, dwNeed=" << need << ", dwPacketNeed=" << packetNeed
                                                                             << " this=" << m_logOwner);
                need = packetNeed;
            }
            UC_ASSERTE(m_dwDataLen >= need);
            m_dwDataLen = m_dwDataLen >= need ? m_dwDataLen - need : 0;
            used = need;

            CDataPackage* piece = nullptr;
            CDataPackage empty(0);
            if (need > 0) {
                // Disjoint leaves the first need bytes in m_pRecvBuffer and returns what follows,
                // so the old pointer becomes the piece and the remainder becomes the buffer.
                CDataPackage* rest = m_pRecvBuffer->Disjoint(need);
                piece = m_pRecvBuffer;
                m_pRecvBuffer = rest;
            }
            int rv = m_pCurPacket->AddData(piece ? *piece : empty);
            if (piece)
                piece->DestroyPackage();

            if (rv == RV_ERROR_PARTIAL_DATA) {
                // The message is still incomplete. A full-size piece means that the chunk ended
                // here and a basic header follows; a shorter one should have completed the body,
                // so parsing stops.
                if (need == m_dwRecvChunkSize) {
                    ResetChunkState();
                } else {
                    UC_INFO_TRACE("4, TYPE=" << static_cast<unsigned>(header.GetHeaderType())
                                             << ", object=" << static_cast<unsigned>(header.GetObjectType())
                                             << ", len=" << header.GetBodyLength() << ", streamid=" << header.GetStreamId()
                                             << ", channelid=" << header.GetChannel() << " this=" << m_logOwner);
                    UC_ASSERTE(m_pRecvBuffer == NULL);
                    return RV_OK;
                }
            } else if (rv != RV_OK) {
                // Only this message is lost: its packet is emptied and the loop goes on with the
                // next chunk, without reporting the code to the caller.
                UC_INFO_TRACE("CRtmpClientSession::ParsePackage, rv=" << rv << " this=" << m_logOwner);
                m_pCurPacket->Reset();
                ResetChunkState();
            } else {
                // Complete: hand it over with the header type of its first chunk.
                CSmartPointer<CRtmpPacket> packet(m_pCurPacket);
                // The smart pointer above keeps the packet alive even if a handler clears the map.
                // A message of several chunks ends with type 3 in its header, hence the first
                // chunk's type is put back before the handler sees it.
                CRtmpHeader complete = packet->GetHeader();
                complete.SetHeaderType(packet->GetFirstHeaderType());
                packet->GetHeader().SetHeaderType(packet->GetFirstHeaderType());
                uint8_t type = complete.GetObjectType();
                if (type == RTMP_MSG_AUDIO || type == RTMP_MSG_VIDEO) {
                    CDataPackage none(0);
                    CDataPackage* body = packet->GetData();
                    rv = m_handler->HandleData(body ? *body : none, complete);
                } else {
                    rv = m_handler->HandlePdu(packet->GetPdu(), complete);
                }
                // A handler may have closed the session, so this is asked before anything more is
                // parsed.
                if (m_handler->IsClosed())
                    return RV_ERROR_WRONG_STATUS;
                packet->Reset();
                ResetChunkState();
                if (rv != RV_OK)
                    return rv;
            }
        }
        unused = unused >= used ? unused - used : 0;
        // Asked anew after each step, since the step changed what comes next and a handler may
        // have set another chunk size.
        need = NextNeed();
    }
    UC_ASSERTE_AS(UC_HERE, unused == GetBufferedLength(), "dwLeave == dwUnUsed");
    ReleaseEmptyBuffer();
    return RV_ERROR_PARTIAL_DATA;
}
