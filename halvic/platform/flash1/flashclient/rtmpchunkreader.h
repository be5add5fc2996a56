// The receive side of an RTMP client session: received bytes are buffered
// and cut back into chunks; the chunks of each channel are collected into
// messages, and every complete message goes to the handler.
#ifndef HALVIC_FLASH1_FLASHCLIENT_RTMPCHUNKREADER_H
#define HALVIC_FLASH1_FLASHCLIENT_RTMPCHUNKREADER_H

#include <cstdint>
#include <map>

#include "datapackage.h"
#include "refctl.h"
#include "rtmppacket.h"
#include "rtmppdu.h"

class IRtmpChunkHandler {
public:
    // A complete audio or video message: its body (an empty package when it
    // has none) and its header, whose header type is that of the message's
    // first chunk.
    virtual int HandleData(CDataPackage& inBody, const CRtmpHeader& inHeader) = 0;
    // Any other complete message, decoded (null when it had no body).
    virtual int HandlePdu(CRtmpPduBase* inPdu, const CRtmpHeader& inHeader) = 0;
    // Whether the owner was closed by what a handler did.
    virtual bool IsClosed() const = 0;

protected:
    virtual ~IRtmpChunkHandler() = default;
};

class CRtmpChunkReader {
public:
    static constexpr uint32_t kDefaultChunkSize = 128;

    // inLogOwner is the address printed after " this=" (the session's).
    CRtmpChunkReader(IRtmpChunkHandler* inHandler, const void* inLogOwner);
    ~CRtmpChunkReader();
    CRtmpChunkReader(const CRtmpChunkReader&) = delete;
    CRtmpChunkReader& operator=(const CRtmpChunkReader&) = delete;

    // Keeps a duplicate of the bytes behind those still buffered.
    void AppendReceived(CDataPackage& inData);
    uint32_t GetBufferedLength() const;
    // Takes inCount bytes from the front (copied to outBuffer when given);
    // RV_ERROR_PARTIAL_DATA and nothing taken when fewer are buffered.
    int ConsumeBuffered(uint32_t inCount, void* outBuffer = nullptr);
    // Frees the buffer once nothing is left in it.
    void ReleaseEmptyBuffer();

    // Parses as many whole steps (basic header, message header, body piece)
    // as are buffered. RV_ERROR_PARTIAL_DATA when it waits for more data; 0 when it stopped
    // on an inconsistent chunk; another code on a failure of the stream or of
    // a handler, after which the session closes.
    int ParsePackage();
    // Consumes a basic header and prepares its chunk.
    int GetHeaderType(uint32_t& outByteCount);

    uint32_t GetChunkSize() const { return m_dwRecvChunkSize; }
    void SetChunkSize(uint32_t inChunkSize) { m_dwRecvChunkSize = inChunkSize; }
    // Forgets the buffered bytes and every packet.
    void Clear();

private:
    void ResetChunkState();
    // Bytes the next step needs.
    uint32_t NextNeed() const;
    int ParseMessageHeader(uint32_t& outUsed);

    IRtmpChunkHandler* m_handler;
    const void* m_logOwner;
    uint32_t m_dwRecvChunkSize = kDefaultChunkSize;
    std::map<uint32_t, CSmartPointer<CRtmpPacket>> m_packets;
    CDataPackage* m_pRecvBuffer = nullptr;
    uint8_t m_byHeaderType = RTMP_HEADER_NONE;
    uint32_t m_dwHeaderNeed = 1;
    uint32_t m_dwDataLen = 0;
    bool m_bHeaderDone = false;
    CRtmpPacket* m_pCurPacket = nullptr;  // held in m_packets
    CRtmpHeader m_curHeader;
};

#endif
