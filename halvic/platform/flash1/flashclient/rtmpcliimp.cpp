/*
 * Runs the client end of an RTMP connection, from the TCP connect to sending commands and media.
 * m_state advances through connecting, the handshake and the connect command; the transport's
 * callbacks drive it, and it decides whether incoming bytes go to the handshake or to the chunk
 * reader. Outgoing messages pass through the chunk writer. Once connecting has begun, failures
 * reach the owner through its sink: OnConnect up to the connect command, OnStop after it. One
 * timer covers the whole setup.
 */
#include "rtmpcliimp.h"

#include <string>

#include "amf.h"
#include "logwrapper.h"
#include "timesource.h"
#include "timevaluewrapper.h"
#include "tpmgr.h"

namespace {

constexpr uint8_t kRtmpVersion = 3;
// The connect command goes on channel 2, the other commands on 3.
constexpr uint32_t kConnectChannel = 2;
constexpr uint32_t kCommandChannel = 3;

const char* const kFlashVersion = "WIN 10,0,12,36";

}  // namespace

IUCRtmpCliSession* CreateRtmpClientSession()
{
    return new CRtmpClientSession();
}

CRtmpClientSession::CRtmpClientSession()
    : m_dwLastRecvTime(GetTickCount()),
      m_writer(static_cast<const void*>(this)),
      m_reader(this, static_cast<const void*>(this))
{
}

CRtmpClientSession::~CRtmpClientSession()
{
    UC_INFO_TRACE("CRtmpClientSession::~CRtmpClientSession..." << " this=" << static_cast<const void*>(this));
    // Cancelled first so that the timer can't call into an object being destroyed.
    m_connectTimer.Cancel();
    CloseConnection();
}

// If the part after the scheme is host:80/app/x, the host is "host:80" and the app "app/x".
// Without a slash both outputs get the whole remainder.
void CRtmpClientSession::SplitTcUrl(const std::string& inTcUrl, std::string& outHost, std::string& outApp)
{
    std::string rest = inTcUrl;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        outHost = rest;
        outApp = rest;
        return;
    }
    outHost = rest.substr(0, slash);
    outApp = rest.substr(slash + 1);
}

int CRtmpClientSession::MakeServerAddress(const std::string& inHost, CNetAddress& outAddress)
{
    // A colon means the host already names its port; otherwise kDefaultPort is used.
    if (inHost.find(':') != std::string::npos)
        return outAddress.Set(inHost.c_str());
    return outAddress.Init(inHost.c_str(), kDefaultPort);
}

// Accepted only in RTMP_CLI_NONE, so a session that went through Disconnect is refused. Errors
// found before the asynchronous connect are returned directly and the sink isn't told; later ones
// come through the sink.
int CRtmpClientSession::Connect(const std::string& inTcUrl, const std::string& inPageUrl, IUCRtmpCliSessionSink* inSink)
{
    UC_INFO_TRACE("CRtmpClientSession::Connect,tcurl=" << inTcUrl << ",pageurl=" << inPageUrl << ",m_state=" << m_state
                                                       << " this=" << static_cast<const void*>(this));
    if (m_state != RTMP_CLI_NONE) {
        UC_ASSERTE_AS(UC_HERE, false, "m_state == RTMP_CLI_NONE");
        return RV_ERROR_WRONG_STATUS;
    }
    m_strTcUrl = inTcUrl;
    m_strPageUrl = inPageUrl;
    std::string host;
    SplitTcUrl(inTcUrl, host, m_strApp);
    CNetAddress address;
    int rv = MakeServerAddress(host, address);
    if (rv != RV_OK) {
        UC_WARNING_TRACE("CRtmpClientSession::Connect, bad address, rv=" << rv << " this=" << static_cast<const void*>(this));
        return rv;
    }
    IConnector* connector = nullptr;
    rv = CTPMgr::Instance()->CreateConnector(CT_TCP, connector, 0);
    if (rv != RV_OK || !connector) {
        UC_ASSERTE(RV_SUCCEEDED(rv));
        return rv != RV_OK ? rv : RV_ERROR_FAILURE;
    }
    m_connector = connector;
    connector->ReleaseReference();  // the factory's reference now lives in m_connector

    m_pSink = inSink;
    // Set before AsyncConnect, because OnConnectIndication throws away a connection that arrives
    // in any other state.
    m_state = RTMP_CLI_CONNECTING;
    m_lastRecvAudioTs = -1;
    m_lastRecvVideoTs = -1;
    m_dwStreamId = 0;
    m_connectTimer.Schedule(this, CTimeValueWrapper(kConnectTimeoutSec, 0), 1);
    m_connector->AsyncConnect(this, address, nullptr, std::string(), nullptr);
    return RV_OK;
}

void CRtmpClientSession::OnConnectIndication(int inResult, ITransport* inTransport, IAcceptorConnectorId* inId)
{
    if (inId != static_cast<IAcceptorConnectorId*>(m_connector.Get()) || m_state != RTMP_CLI_CONNECTING) {
        // An attempt that was given up: its connection is not wanted.
        if (inTransport)
            inTransport->Disconnect(0);
        return;
    }
    if (inResult != RV_OK || !inTransport) {
        int rv = inResult != RV_OK ? inResult : RV_ERROR_FAILURE;
        UC_WARNING_TRACE("CRtmpClientSession::OnConnectIndication, failed rv=" << rv << " this=" << static_cast<const void*>(this));
        // The state is back to RTMP_CLI_NONE before the sink is called, so its OnConnect may start
        // another attempt at once.
        m_connectTimer.Cancel();
        m_connector = nullptr;
        m_state = RTMP_CLI_NONE;
        if (m_pSink)
            m_pSink->OnConnect(rv);
        return;
    }
    // The timer keeps running past this point, as the handshake and the connect command fall under
    // the same limit.
    m_state = RTMP_CLI_TCP_CONNECTED;
    m_transport = inTransport;
    m_transport->OpenWithSink(this);
    m_writer.SetTransport(m_transport.Get());
    SendHandShake();
}

int CRtmpClientSession::SendHandShake()
{
    UC_INFO_TRACE("CRtmpClientSession::SendHandShake" << " this=" << static_cast<const void*>(this));
    // C0, then C1: time and zero fields, and the "random" part all zero but
    // for one byte.
    std::string hello(1 + kHandshakeSize, '\0');
    hello[0] = static_cast<char>(kRtmpVersion);
    // Index 9 is the first byte of the random part: one version byte, four of time and four zero
    // bytes come before it.
    hello[9] = static_cast<char>(kRtmpVersion);
    CDataPackage package(static_cast<uint32_t>(hello.size()), hello.data(), 0, static_cast<uint32_t>(hello.size()));
    int rv = m_writer.SendPackage(package, true);
    m_state = RTMP_CLI_HANDSHAKING;
    return rv;
}

int CRtmpClientSession::HandleHandShake()
{
    UC_INFO_TRACE("CRtmpClientSession::HandleHandShake" << " this=" << static_cast<const void*>(this));
    // The whole reply is 1 + 2 * kHandshakeSize bytes (S0, S1 and S2), so anything up to twice the
    // size is still short. Nothing is consumed until then, which lets this be called again with
    // more data.
    if (m_reader.GetBufferedLength() <= 2 * kHandshakeSize)
        return RV_ERROR_PARTIAL_DATA;
    uint8_t firstByte = 0;
    m_reader.ConsumeBuffered(1, &firstByte);
    m_reader.ConsumeBuffered(2 * kHandshakeSize);  // S1 and S2 are not examined
    UC_ASSERTE_AS(UC_HERE, firstByte == kRtmpVersion, "byFirstByte == 0x03");
    m_state = RTMP_CLI_HANDSHAKED;
    SendConnect();
    return RV_OK;
}

// Sends C2, filled with zeros, and then the connect command. C2 has to go first, since the server
// expects it before any chunk.
int CRtmpClientSession::SendConnect()
{
    std::string reply(kHandshakeSize, '\0');
    CDataPackage c2(kHandshakeSize, reply.data(), 0, kHandshakeSize);
    m_writer.SendPackage(c2, true);

    CRtmpInvoke invoke("connect", m_dwNextTransactionId++, true);
    CAmfSimpleObject command(true, AMF_OBJECT);
    command.AddString("app", m_strApp);
    command.AddString("flashVer", kFlashVersion);
    command.AddString("tcUrl", m_strTcUrl);
    command.AddBoolean("fpad", false);
    command.AddNumber("capabilities", 15);
    command.AddNumber("audioCodecs", 3191);
    command.AddNumber("videoCodecs", 252);
    command.AddNumber("videoFunction", 1);
    command.AddNumber("objectEncoding", 3);
    invoke.PushArg(&command);
    int rv = m_writer.SendPduOnChannel(invoke, kConnectChannel, 0, 0);
    m_state = RTMP_CLI_CONNECT_SENT;
    UC_ASSERTE(RV_SUCCEEDED(rv));
    return rv;
}

int CRtmpClientSession::Play(const std::string& inStreamName)
{
    UC_INFO_TRACE("CRtmpClientSession::Play,flvFile=" << inStreamName << " this=" << static_cast<const void*>(this));
    return CreateStream(inStreamName, true);
}

int CRtmpClientSession::Publish(const std::string& inStreamName)
{
    return CreateStream(inStreamName, false);
}

// The stream id isn't known yet, so the name and the mode are remembered for SendPlayOrPublish.
// There is one slot for them: a second call replaces what the first stored.
int CRtmpClientSession::CreateStream(const std::string& inStreamName, bool inPlay)
{
    if (m_state < RTMP_CLI_PROTOL_CONNECTED)
        UC_ASSERTE_AS(UC_HERE, false, "m_state >= RTMP_CLI_PROTOL_CONNECTED");
    m_strStreamName = inStreamName;
    m_bPlay = inPlay;
    m_bPlayEnded = false;
    CRtmpInvoke invoke("createStream", m_dwNextTransactionId++, false);
    CAmfNull null;
    invoke.PushArg(&null);
    return m_writer.SendPduOnChannel(invoke, kCommandChannel, 0, 0);
}

// Needs m_dwStreamId to be set already; Connect resets it to 0. The command travels on channel 3,
// where the writer uses full headers, so the stream id is sent along.
int CRtmpClientSession::SendPlayOrPublish()
{
    CRtmpInvoke invoke(m_bPlay ? "play" : "publish", m_dwNextTransactionId++, false);
    CAmfNull null;
    CAmfString name(m_strStreamName);
    CAmfString live("live");
    invoke.PushArg(&null);
    invoke.PushArg(&name);
    invoke.PushArg(&live);
    return m_writer.SendPduOnChannel(invoke, kCommandChannel, 0, m_dwStreamId);
}

int CRtmpClientSession::SendPdu(CRtmpPduBase* inPdu)
{
    if (!inPdu)
        return RV_ERROR_INVALID_ARG;
    return m_writer.SendPduOnChannel(*inPdu, kCommandChannel, 0, 0);
}

int CRtmpClientSession::SendStreamPdu(CRtmpPduBase* inPdu)
{
    if (!inPdu)
        return RV_ERROR_INVALID_ARG;
    uint32_t time = std::max(m_dwLastSendAudioTs, m_dwLastSendVideoTs);
    // With audio at 1000, video at 960 and the last data message at 400, the timestamp sent is 600
    // and 1000 is remembered. A second call with no newer media sends 0.
    uint32_t timestamp = time > m_dwLastSendDataTs ? time - m_dwLastSendDataTs : 0;
    m_dwLastSendDataTs = time;
    uint32_t channel = (4 * m_dwStreamId + 1) % 256;
    return m_writer.SendPduOnChannel(*inPdu, channel, timestamp, m_dwStreamId);
}

// Sends the time since the previous message of the same kind; the first one, and one that isn't
// newer, send 0. If 1000 went out, 1020 was refused and 1040 goes out, it carries 40. Stream 1
// uses channel 6 for audio and 7 for video, both in the range with compressed headers.
int CRtmpClientSession::SendAVData(CDataPackage& inData, uint32_t inTimestamp, bool inIsAudio)
{
    uint32_t& last = inIsAudio ? m_dwLastSendAudioTs : m_dwLastSendVideoTs;
    uint32_t timestamp = (last != 0 && last < inTimestamp) ? inTimestamp - last : 0;
    uint32_t channel = (4 * m_dwStreamId + (inIsAudio ? 2 : 3)) % 256;
    int rv = m_writer.SendChunks(inIsAudio ? RTMP_MSG_AUDIO : RTMP_MSG_VIDEO, inData, channel, timestamp, m_dwStreamId,
                                 false);
    // A message that did not go out leaves the timing alone, so the deltas
    // the server adds up stay those of what it received.
    if (rv == RV_OK)
        last = inTimestamp;
    return rv;
}

void CRtmpClientSession::CloseConnection()
{
    if (m_connector) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    // The writer holds a plain pointer, so it is cleared before the transport is released.
    m_writer.SetTransport(nullptr);
    if (m_transport) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
}

int CRtmpClientSession::Disconnect()
{
    m_connectTimer.Cancel();
    CloseConnection();
    m_state = RTMP_CLI_CLOSED;
    return RV_OK;
}

// Two tests are needed, as OnDisconnect drops the transport without changing m_state.
bool CRtmpClientSession::IsClosed() const
{
    return m_state == RTMP_CLI_CLOSED || !m_transport;
}

void CRtmpClientSession::CloseOnFailure(int inResult)
{
    // Saved because Disconnect overwrites m_state, and the choice between OnStop and OnConnect
    // depends on how far the session had come.
    int previous = m_state;
    UC_WARNING_TRACE("CRtmpClientSession::CloseOnFailure, rv=" << inResult << ",m_state=" << previous
                                                               << " this=" << static_cast<const void*>(this));
    Disconnect();
    if (!m_pSink)
        return;
    if (previous > RTMP_CLI_CONNECT_SENT)
        m_pSink->OnStop(inResult);
    else
        m_pSink->OnConnect(inResult);
}

// Bytes are buffered first and then handled by state. RV_ERROR_PARTIAL_DATA only means waiting for
// more, so it ends the call without closing the session.
void CRtmpClientSession::OnReceive(CDataPackage& inData, ITransport* /*inTransport*/)
{
    m_dwLastRecvTime = GetTickCount();
    m_reader.AppendReceived(inData);
    int rv = RV_OK;
    switch (m_state) {
    case RTMP_CLI_HANDSHAKING:
        rv = HandleHandShake();
        break;
    case RTMP_CLI_HANDSHAKED:
    case RTMP_CLI_CONNECT_SENT:
    case RTMP_CLI_PROTOL_CONNECTED:
        rv = m_reader.ParsePackage();
        break;
    default:
        break;
    }
    m_reader.ReleaseEmptyBuffer();
    // A session closed by what it handled (its owner, or a refused
    // connect) has already said what there was to say.
    if (rv != RV_OK && rv != RV_ERROR_PARTIAL_DATA && m_transport && m_state != RTMP_CLI_CLOSED)
        CloseOnFailure(rv);
}

void CRtmpClientSession::OnSend(ITransport* /*inTransport*/)
{
    m_writer.OnSendReady();
}

void CRtmpClientSession::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    UC_INFO_TRACE("CRtmpClientSession::OnDisconnect,inReason=" << inReason << " this=" << static_cast<const void*>(this));
    m_writer.SetTransport(nullptr);
    m_transport = nullptr;
    // Cancelled before the sink is told, so a setup that ended here isn't reported a second time
    // as a timeout.
    m_connectTimer.Cancel();
    if (!m_pSink)
        return;
    if (m_state > RTMP_CLI_CONNECT_SENT)
        m_pSink->OnStop(RV_ERROR_FAILURE);
    else
        m_pSink->OnConnect(RV_ERROR_FAILURE);
}

void CRtmpClientSession::OnTimer(CTimerWrapper* /*inTimer*/)
{
    // A timer that fires after setup has finished, or in an idle session, must not close anything.
    if (m_state < RTMP_CLI_CONNECTING || m_state > RTMP_CLI_CONNECT_SENT)
        return;
    UC_WARNING_TRACE("CRtmpClientSession::OnTimer, connect timed out, m_state=" << m_state
                                                                               << " this=" << static_cast<const void*>(this));
    Disconnect();
    if (m_pSink)
        m_pSink->OnConnect(RV_ERROR_TIMEOUT);
}
