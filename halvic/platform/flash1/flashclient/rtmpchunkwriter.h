// The send side of an RTMP client session: chooses each message's chunk
// header from the last one sent on its channel, cuts bodies into chunks and
// hands the bytes to the transport, keeping what it could not take yet.
#ifndef HALVIC_FLASH1_FLASHCLIENT_RTMPCHUNKWRITER_H
#define HALVIC_FLASH1_FLASHCLIENT_RTMPCHUNKWRITER_H

#include <cstdint>
#include <algorithm>
#include <map>

#include "datapackage.h"
#include "rtmppdu.h"
#include "transport.h"

class CRtmpChunkWriter {
public:
    static constexpr uint32_t kDefaultChunkSize = 128;

    // inLogOwner is the address printed after " this=" (the session's).
    explicit CRtmpChunkWriter(const void* inLogOwner);
    ~CRtmpChunkWriter();
    CRtmpChunkWriter(const CRtmpChunkWriter&) = delete;
    CRtmpChunkWriter& operator=(const CRtmpChunkWriter&) = delete;

    // The transport the bytes go to (not owned; null when there is none).
    void SetTransport(ITransport* inTransport) { m_transport = inTransport; }

    // The header for the next message on the channel, remembered as sent:
    // channels 2 to 4 and a change of stream always get a full header; on
    // channels from 5 the header carries only what changed.
    const CRtmpHeader& GetSendHeader(uint32_t inChannel, uint32_t inTimestamp, uint32_t inBodyLength,
                                     uint8_t inType, uint32_t inStreamId);
    // A message that fits one chunk goes out as one buffer and is dropped
    // (RV_ERROR_PARTIAL_DATA) while a backlog exists; a longer one is cut into chunks and
    // may queue behind the backlog.
    int SendPduOnChannel(const CRtmpPduBase& inPdu, uint32_t inChannel, uint32_t inTimestamp, uint32_t inStreamId);
    // The header for the whole body, then the body in pieces of at most the
    // chunk size, each after the first behind a type-3 basic header.
    int SendChunks(uint8_t inType, CDataPackage& inBody, uint32_t inChannel, uint32_t inTimestamp,
                   uint32_t inStreamId, bool inMayQueue);
    // RV_ERROR_WRONG_STATUS without a transport; RV_ERROR_PARTIAL_DATA (bytes dropped) while a backlog exists
    // unless queueing is allowed; otherwise 0, what the transport did not
    // take being kept as the backlog.
    int SendPackage(CDataPackage& inData, bool inMayQueue);
    // The transport takes data again: the backlog goes out.
    void OnSendReady();

    bool HasBacklog() const { return m_pBacklog != nullptr; }
    uint32_t GetChunkSize() const { return m_dwSendChunkSize; }
    void SetChunkSize(uint32_t inChunkSize) { m_dwSendChunkSize = inChunkSize; }
    // Forgets the backlog and the headers sent.
    void Clear();

private:
    // What SendPackage would answer before taking any bytes: a message that
    // will not go out must not become the base of the next compressed header.
    int CheckSendable(bool inMayQueue) const;

    const void* m_logOwner;
    ITransport* m_transport = nullptr;
    uint32_t m_dwSendChunkSize = kDefaultChunkSize;
    std::map<uint32_t, CRtmpHeader> m_sentHeaders;
    CDataPackage* m_pBacklog = nullptr;
};

#endif
