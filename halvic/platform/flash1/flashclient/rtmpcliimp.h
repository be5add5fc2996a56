// The core's RTMP client session: TCP through the connector factory, the
// simple handshake, connect, one stream played or published, and the
// server's messages turned into sink calls. Lives on the core thread that
// made it; the last release deletes it from a zero-delay timer there.
#ifndef HALVIC_FLASH1_FLASHCLIENT_RTMPCLIIMP_H
#define HALVIC_FLASH1_FLASHCLIENT_RTMPCLIIMP_H

#include <cstdint>
#include <string>

#include "connector.h"
#include "netaddress.h"
#include "refctltimerdelete.h"
#include "rtmpchunkreader.h"
#include "rtmpchunkwriter.h"
#include "rtmpclisession.h"
#include "threadctl.h"
#include "timerwrapper.h"
#include "transport.h"

class CRtmpClientSession : public IUCRtmpCliSession,
                           public IAcceptorConnectorSink,
                           public ITransportSink,
                           public CReferenceControlTimerDeleteT<CSingleThreadMutexWrapper>,
                           private IRtmpChunkHandler,
                           private CTimerWrapperSink {
public:
    enum State {
        RTMP_CLI_NONE = 0,
        RTMP_CLI_CONNECTING = 1,
        RTMP_CLI_TCP_CONNECTED = 2,
        RTMP_CLI_HANDSHAKING = 3,
        RTMP_CLI_HANDSHAKED = 4,
        RTMP_CLI_CONNECT_SENT = 5,
        RTMP_CLI_PROTOL_CONNECTED = 6,
        RTMP_CLI_CLOSED = 7,
    };

    static constexpr uint16_t kDefaultPort = 1935;
    static constexpr uint32_t kHandshakeSize = 1536;
    // From Connect until the server accepted the connect: TCP, handshake and
    // the connect answer together.
    static constexpr long kConnectTimeoutSec = 30;
    // User Control events (message type 4) the session acts on.
    static constexpr uint16_t kUserControlStreamBegin = 0;
    static constexpr uint16_t kUserControlStreamEof = 1;

    CRtmpClientSession();
    ~CRtmpClientSession() override;

    uint32_t AddReference() override { return CReferenceControlTimerDeleteT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlTimerDeleteT::ReleaseReference(); }

    int Connect(const std::string& inTcUrl, const std::string& inPageUrl, IUCRtmpCliSessionSink* inSink) override;
    int Play(const std::string& inStreamName) override;
    int Publish(const std::string& inStreamName) override;
    int SendPdu(CRtmpPduBase* inPdu) override;
    int SendStreamPdu(CRtmpPduBase* inPdu) override;
    int GetTransactionId() override { return 0; }
    int Disconnect() override;
    uint32_t GetLastRecvTime() override { return m_dwLastRecvTime; }
    int SendAVData(CDataPackage& inData, uint32_t inTimestamp, bool inIsAudio) override;

    void OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId) override;
    void OnReceive(CDataPackage& inData, ITransport* inTransport) override;
    void OnSend(ITransport* inTransport) override;
    void OnDisconnect(int inReason, ITransport* inTransport) override;

    // The chunk writer and reader.
    const CRtmpHeader& GetSendHeader(uint32_t inChannel, uint32_t inTimestamp, uint32_t inBodyLength, uint8_t inType,
                                     uint32_t inStreamId)
    {
        return m_writer.GetSendHeader(inChannel, inTimestamp, inBodyLength, inType, inStreamId);
    }
    int SendPduOnChannel(const CRtmpPduBase& inPdu, uint32_t inChannel, uint32_t inTimestamp, uint32_t inStreamId)
    {
        return m_writer.SendPduOnChannel(inPdu, inChannel, inTimestamp, inStreamId);
    }
    int SendChunks(uint8_t inType, CDataPackage& inBody, uint32_t inChannel, uint32_t inTimestamp, uint32_t inStreamId,
                   bool inMayQueue)
    {
        return m_writer.SendChunks(inType, inBody, inChannel, inTimestamp, inStreamId, inMayQueue);
    }
    int SendPackage(CDataPackage& inData, bool inMayQueue) { return m_writer.SendPackage(inData, inMayQueue); }
    int ParsePackage() { return m_reader.ParsePackage(); }
    int GetHeaderType(uint32_t& outByteCount) { return m_reader.GetHeaderType(outByteCount); }

    int GetState() const { return m_state; }
    uint32_t GetStreamId() const { return m_dwStreamId; }
    uint32_t GetRecvChunkSize() const { return m_reader.GetChunkSize(); }
    uint32_t GetSendChunkSize() const { return m_writer.GetChunkSize(); }
    const std::string& GetApp() const { return m_strApp; }
    uint32_t GetBufferedLength() const { return m_reader.GetBufferedLength(); }

    // Splits an "rtmp://host[:port]/app..." address: the host part runs to
    // the first "/" behind "://", the app is everything after it (query
    // included); without a "/" both are the rest.
    static void SplitTcUrl(const std::string& inTcUrl, std::string& outHost, std::string& outApp);
    // The server's address: "host:port", or the host on port 1935.
    static int MakeServerAddress(const std::string& inHost, CNetAddress& outAddress);

private:
    // IRtmpChunkHandler
    int HandleData(CDataPackage& inBody, const CRtmpHeader& inHeader) override;
    int HandlePdu(CRtmpPduBase* inPdu, const CRtmpHeader& inHeader) override;
    bool IsClosed() const override;
    // CTimerWrapperSink: the connect took too long.
    void OnTimer(CTimerWrapper* inTimer) override;

    int SendHandShake();
    int HandleHandShake();
    int SendConnect();
    int CreateStream(const std::string& inStreamName, bool inPlay);
    int SendPlayOrPublish();

    int HandleInvoke(CRtmpInvoke* inInvoke, const CRtmpHeader& inHeader);
    int HandleResultOrStatus(CRtmpInvoke* inInvoke, const CRtmpHeader& inHeader);
    int HandleStreamStatus(CRtmpInvoke* inInvoke);
    int HandleNotify(CRtmpNotify* inNotify, const CRtmpHeader& inHeader);
    int HandleChunk(const CRtmpChunkSize& inChunkSize);
    void HandleEms(CRtmpInvoke* inInvoke, size_t inTextIndex, bool inIsGroup);
    void HandleQa(CRtmpNotify* inNotify, bool inPublish);
    void HandleUserControl(const CRtmpPing& inControl);
    // The played stream ended: OnStop(0), once per play.
    void EndPlay();

    // Cancels the connector and closes the transport, without sink calls.
    void CloseConnection();
    // A failure while handling received data: closes and tells the sink.
    void CloseOnFailure(int inResult);

    IUCRtmpCliSessionSink* m_pSink = nullptr;
    CSmartPointer<IConnector> m_connector;
    CSmartPointer<ITransport> m_transport;
    int m_state = RTMP_CLI_NONE;
    std::string m_strTcUrl;
    std::string m_strPageUrl;
    std::string m_strApp;
    std::string m_strStreamName;
    bool m_bPlay = false;
    // The end of the play was reported; a new start clears it.
    bool m_bPlayEnded = false;
    uint32_t m_dwNextTransactionId = 1;
    uint32_t m_dwStreamId = 0;
    uint32_t m_dwLastRecvTime = 0;
    int64_t m_lastRecvAudioTs = -1;
    int64_t m_lastRecvVideoTs = -1;
    uint32_t m_dwLastSendAudioTs = 0;
    uint32_t m_dwLastSendVideoTs = 0;
    uint32_t m_dwLastSendDataTs = 0;
    CTimerWrapper m_connectTimer;
    CRtmpChunkWriter m_writer;
    CRtmpChunkReader m_reader;
};

#endif
