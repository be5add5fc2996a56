/*
 * Plays both ends of a WebSocket connection for the tests. Client calls go through Run to the
 * rig's thread, and the sink stores the callbacks so that the test thread can wait on them. The
 * server side works on a loopback socket with reads bounded by poll: received bytes gather in
 * m_buffer, from which the request head is cut first and then one frame after another. The head
 * has to be read before the upgrade is answered, since the accept value is computed from the
 * stored head.
 */
#include "websocket_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "httpmanager.h"
#include "test_connector_support.h"

namespace hvtest {

// ---- RecordingWsSink ------------------------------------------------------

void RecordingWsSink::OnReceive(CDataPackage& inData, ITransport* inTransport)
{
    // The hook gets the text before it is moved into the list, and it runs outside Update. A test
    // woken by WaitMessages therefore knows that the hook for that message has returned.
    std::string text = inData.FlattenPackage();
    if (m_onReceive)
        m_onReceive(text, inTransport);
    Update([&] { m_messages.push_back(std::move(text)); });
}

void RecordingWsSink::OnSend(ITransport* inTransport)
{
    if (m_onSend)
        m_onSend(inTransport);
    Update([&] { ++m_sends; });
}

void RecordingWsSink::OnDisconnect(int inReason, ITransport* /*inTransport*/)
{
    Update([&] { m_disconnects.push_back(inReason); });
}

std::vector<std::string> RecordingWsSink::Messages() const
{
    return Read([&] { return m_messages; });
}

std::vector<int> RecordingWsSink::Disconnects() const
{
    return Read([&] { return m_disconnects; });
}

int RecordingWsSink::SendCount() const
{
    return Read([&] { return m_sends; });
}

bool RecordingWsSink::WaitMessages(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_messages.size() >= inCount; }, inMaxMs);
}

bool RecordingWsSink::WaitDisconnects(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_disconnects.size() >= inCount; }, inMaxMs);
}

bool RecordingWsSink::WaitSendCount(int inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_sends >= inCount; }, inMaxMs);
}

// ---- WsClientRig ----------------------------------------------------------

int WsClientRig::Create(const std::string& inUrl)
{
    return Run([&] {
        ITransport* transport = nullptr;
        int rv = CHttpManager::Instance()->CreateWebSocketTransport(transport, inUrl);
        if (rv != RV_OK)
            return rv;
        // Stored before the open, so that Release still disconnects and releases the transport
        // when OpenWithSink fails. The cast is unchecked and relies on the manager having made
        // this type.
        m_transport = static_cast<CWebSocketTransport*>(transport);
        return m_transport->OpenWithSink(&m_sink);
    });
}

int WsClientRig::Send(const std::string& inMessage)
{
    return Run([&] {
        CDataPackage data(static_cast<uint32_t>(inMessage.size()), inMessage.data(), 0,
                          static_cast<uint32_t>(inMessage.size()));
        return m_transport->SendData(data);
    });
}

int WsClientRig::SetOption(uint32_t inOption, uint32_t inValue)
{
    return Run([&] { return m_transport->SetOption(inOption, &inValue); });
}

int WsClientRig::SetByteOption(uint32_t inOption, uint8_t inValue)
{
    // The pointer leads to a single byte here and to four in SetOption; the caller picks the one
    // that matches the width the option reads.
    return Run([&] { return m_transport->SetOption(inOption, &inValue); });
}

int WsClientRig::State()
{
    return Run([&] { return m_transport->GetState(); });
}

void WsClientRig::Release()
{
    // Makes a second call do nothing, so a test may release early and the destructor can still
    // call Release.
    if (!m_transport)
        return;
    Run([&] {
        m_transport->Disconnect(0);
        m_transport->ReleaseReference();
        m_transport = nullptr;
        return 0;
    });
}

// ---- frame codec of the tests ----------------------------------------------

std::string WsFrameHead(uint8_t inFirstByte, uint64_t inLength)
{
    std::string head(1, static_cast<char>(inFirstByte));
    if (inLength <= 125) {
        head += static_cast<char>(inLength);
    } else if (inLength <= 0xFFFF) {
        // Example: 300 is 0x012C and becomes 126, 0x01, 0x2C.
        head += static_cast<char>(126);
        head += static_cast<char>(inLength >> 8);
        head += static_cast<char>(inLength & 0xFF);
    } else {
        head += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            head += static_cast<char>((inLength >> shift) & 0xFF);
    }
    return head;
}

std::string EncodeWsFrame(uint8_t inOpcode, const std::string& inPayload, bool inFin, bool inMask, uint8_t inRsv)
{
    // RSV1 is 4 in inRsv: 0x80 | 0x40 | 1 gives 0xC1 for a final text frame.
    uint8_t first = static_cast<uint8_t>((inFin ? 0x80 : 0) | ((inRsv & 7) << 4) | (inOpcode & 0x0F));
    std::string frame = WsFrameHead(first, inPayload.size());
    if (!inMask)
        return frame + inPayload;
    // The mask bit shares the second byte with the length code, so a length of 6 turns into 0x86.
    frame[1] = static_cast<char>(frame[1] | 0x80);
    const uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
    frame.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < inPayload.size(); ++i)
        frame += static_cast<char>(inPayload[i] ^ key[i % 4]);
    return frame;
}

// Leaves ioBytes and outFrame untouched until a whole frame is there, so the caller can append
// more bytes and call again, as ReadFrame does through FillUntil.
bool DecodeWsFrame(std::string& ioBytes, WsWireFrame& outFrame)
{
    if (ioBytes.size() < 2)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(ioBytes.data());
    WsWireFrame frame;
    frame.fin = (b[0] & 0x80) != 0;
    frame.rsv = (b[0] >> 4) & 7;
    frame.opcode = b[0] & 0x0F;
    frame.masked = (b[1] & 0x80) != 0;
    frame.lengthCode = b[1] & 0x7F;
    size_t pos = 2;
    uint64_t length = frame.lengthCode;
    if (frame.lengthCode == 126) {
        if (ioBytes.size() < pos + 2)
            return false;
        length = (uint64_t(b[2]) << 8) | b[3];
        pos += 2;
    } else if (frame.lengthCode == 127) {
        if (ioBytes.size() < pos + 8)
            return false;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | b[2 + i];
        pos += 8;
    }
    frame.length = length;
    if (frame.masked) {
        if (ioBytes.size() < pos + 4)
            return false;
        memcpy(frame.key, b + pos, 4);
        pos += 4;
    }
    if (ioBytes.size() < pos + length)
        return false;
    frame.payload = ioBytes.substr(pos, length);
    if (frame.masked)
        for (size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ frame.key[i % 4]);
    // b points into ioBytes, so the bytes are erased after the last read through it. Whatever
    // follows this frame moves to the front for the next call.
    ioBytes.erase(0, pos + length);
    outFrame = frame;
    return true;
}

std::string WsClosePayload(uint16_t inStatus, const std::string& inReason)
{
    std::string payload;
    payload += static_cast<char>(inStatus >> 8);
    payload += static_cast<char>(inStatus & 0xFF);
    return payload + inReason;
}

uint16_t WsCloseStatus(const WsWireFrame& inFrame)
{
    if (inFrame.payload.size() < 2)
        return 0;
    // Without the uint8_t casts a low byte such as 0xE8 would be negative where char is signed and
    // would overwrite the high byte.
    return static_cast<uint16_t>((uint8_t(inFrame.payload[0]) << 8) | uint8_t(inFrame.payload[1]));
}

std::string WsAcceptFor(const std::string& inKey)
{
    std::string text = inKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    // A SHA-1 digest has 20 bytes, which encode to 28 characters and a terminating zero, so 64 is
    // enough. The returned count leaves out the zero.
    unsigned char out[64];
    int written = EVP_EncodeBlock(out, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(written));
}

// ---- WsScriptServer --------------------------------------------------------

namespace {

// Milliseconds until the deadline (negative once it passed).
int MsLeft(std::chrono::steady_clock::time_point inDeadline)
{
    // Cuts to whole milliseconds, so less than one left gives 0, which the callers treat as
    // expired.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - std::chrono::steady_clock::now()).count());
}

}  // namespace

WsScriptServer::WsScriptServer()
{
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back. If a step fails,
    // m_port stays 0.
    addr.sin_port = 0;
    socklen_t size = sizeof addr;
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, 8) != 0 || getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return;
    m_port = ntohs(addr.sin_port);
}

WsScriptServer::~WsScriptServer()
{
    Close();
    if (m_listenFd >= 0)
        close(m_listenFd);
}

std::string WsScriptServer::Url(const std::string& inPath) const
{
    return "ws://127.0.0.1:" + std::to_string(m_port) + inPath;
}

void WsScriptServer::SetReceiveBuffer(int inBytes)
{
    // Inherited by the connections accepted later.
    setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &inBytes, sizeof inBytes);
}

bool WsScriptServer::Accept(int inMaxMs)
{
    Close();
    pollfd p{m_listenFd, POLLIN, 0};
    if (poll(&p, 1, inMaxMs) <= 0)
        return false;
    m_fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    m_buffer.clear();
    return m_fd >= 0;
}

bool WsScriptServer::Fill(int inMaxMs)
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, inMaxMs) <= 0)
        return false;
    char chunk[65536];
    ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    m_buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

bool WsScriptServer::FillUntil(const std::function<bool()>& inDone, int inMaxMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    // The condition is checked before any read, so bytes already buffered can satisfy it without
    // waiting. The deadline covers the reads together, not each one.
    while (!inDone()) {
        int left = MsLeft(deadline);
        if (left <= 0 || !Fill(left))
            return false;
    }
    return true;
}

std::string WsScriptServer::ReadRequestHead(int inMaxMs)
{
    size_t end = std::string::npos;
    if (!FillUntil([&] { return (end = m_buffer.find("\r\n\r\n")) != std::string::npos; }, inMaxMs))
        return std::string();
    // The empty line is kept in m_head because RequestHeader needs the CR LF after the last
    // header. Bytes behind the head stay buffered for ReadFrame.
    m_head = m_buffer.substr(0, end + 4);
    m_buffer.erase(0, end + 4);
    return m_head;
}

std::string WsScriptServer::RequestHeader(const std::string& inName) const
{
    size_t pos = 0;
    // Starting at the first CR LF skips the request line. The first colon of a line ends the name,
    // so a value of the form host:port keeps its own colon.
    while ((pos = m_head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        size_t colon = m_head.find(':', pos);
        size_t eol = m_head.find("\r\n", pos);
        if (colon == std::string::npos || eol == std::string::npos || colon > eol)
            continue;
        if (strcasecmp(m_head.substr(pos, colon - pos).c_str(), inName.c_str()) != 0)
            continue;
        size_t start = m_head.find_first_not_of(' ', colon + 1);
        return m_head.substr(start, eol - start);
    }
    return std::string();
}

bool WsScriptServer::AnswerUpgrade(const std::string& inAfter, const std::string& inExtraHeaders)
{
    std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " +
                         WsAcceptFor(RequestHeader("Sec-WebSocket-Key")) + "\r\n" + inExtraHeaders + "\r\n";
    return Send(answer + inAfter);
}

bool WsScriptServer::Handshake(const std::string& inAfter)
{
    return Accept() && !ReadRequestHead().empty() && AnswerUpgrade(inAfter);
}

bool WsScriptServer::Send(const std::string& inBytes)
{
    size_t sent = 0;
    while (m_fd >= 0 && sent < inBytes.size()) {
        // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // an error return instead of a SIGPIPE that would end the test process.
        ssize_t n = send(m_fd, inBytes.data() + sent, inBytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return m_fd >= 0;
}

bool WsScriptServer::ReadFrame(WsWireFrame& outFrame, int inMaxMs)
{
    return FillUntil([&] { return DecodeWsFrame(m_buffer, outFrame); }, inMaxMs);
}

bool WsScriptServer::ReadUntilClose(WsWireFrame& outClose, std::vector<WsWireFrame>* outBefore, int inMaxMs)
{
    WsWireFrame frame;
    // The bound starts anew for each frame, so a steady flow of other frames can make the whole
    // call last longer than inMaxMs.
    while (ReadFrame(frame, inMaxMs)) {
        if (frame.opcode == 8) {
            outClose = frame;
            return true;
        }
        if (outBefore)
            outBefore->push_back(frame);
    }
    return false;
}

bool WsScriptServer::WaitPeerClosed(int inMaxMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    while (m_fd >= 0) {
        int left = MsLeft(deadline);
        if (left <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        char chunk[65536];
        // The bytes go to a throwaway chunk instead of m_buffer, so frames drained here are lost
        // to ReadFrame. A reset counts as closed just like an orderly end.
        ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

bool WsScriptServer::Quiet(int inMs)
{
    // Bytes already buffered count as arrived. Poll also wakes when the peer closes, so a
    // connection closed by the client is not quiet either.
    if (!m_buffer.empty())
        return false;
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, inMs) == 0;
}

void WsScriptServer::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        // Marks the connection as gone, so a repeated Close does not close the descriptor number
        // again. m_head stays, and RequestHeader still answers for the last request.
        m_fd = -1;
    }
    m_buffer.clear();
}

// ---- opening -----------------------------------------------------------------

::testing::AssertionResult OpenUpgraded(WsClientRig& ioRig, WsScriptServer& ioServer, const std::string& inPath)
{
    // Both ends are driven from this thread, so Create must return before the handshake can be
    // answered; the wait at the end then covers the client's handling of the 101 reply.
    int rv = ioRig.Create(ioServer.Url(inPath));
    if (rv != 0)
        return ::testing::AssertionFailure() << "Create returned " << rv;
    if (!ioServer.Handshake())
        return ::testing::AssertionFailure() << "no upgrade";
    if (!ioRig.m_sink.WaitSendCount(1))
        return ::testing::AssertionFailure() << "the client never reported that it may send";
    return ::testing::AssertionSuccess();
}

}  // namespace hvtest
