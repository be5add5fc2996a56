/*
 * Drives a real CRtmpPlayer through a loopback RTMP server whose answers are sent by hand. The rig
 * touches the player only through m_thread.Run, while the test's own thread sends the server's
 * messages and waits, with a bound, for what the player sends or reports. Connect comes first and
 * Play second; each ends by moving m_connectMessages, the point from which Commands starts to
 * read. SendEms puts a numbered marker behind its message and waits for it in the sink.
 */
#include "room_test_support.h"

#include <atomic>
#include <fstream>

#include "demo/live/ProgramRunner.h"
#include "flv_test_support.h"
#include "rtmp_test_support.h"
#include "rtmppdu.h"
#include "rtmpplayer.h"
#include "runtime_test_support.h"

namespace hvtest {

// Each poll takes a fresh copy, so the lock is free in between. The count is of lines present now;
// Clear and DropCallsWith lower it.
bool RoomRecordingSink::WaitCalls(size_t inCount, int inMaxMs) const
{
    return WaitUntil([&] { return Calls().size() >= inCount; }, inMaxMs);
}

// Keeps the encoded bytes, not the PDU itself. The entry is added whatever Encode returns, and
// that result goes back to the caller.
int CommandCapture::SendPdu(CRtmpPduBase* inPdu)
{
    CFlashStream out(inPdu->GetLength());
    const int rv = inPdu->Encode(out);
    m_sent.push_back(Sent{inPdu->GetType(), out.GetPackage()->FlattenPackage()});
    return rv;
}

// Built on the first call, so initialisers of static members in other files may use it in any
// order. It is never deleted, so no destructor runs at exit.
ScriptedHttpPeer& PageServer()
{
    static ScriptedHttpPeer* server = new ScriptedHttpPeer();
    return *server;
}

int NextGate()
{
    static std::atomic<int> gate{1000};
    return ++gate;
}

bool XmlLintAccepts(const std::string& inXml)
{
    flvtest::TempFolder folder;
    const std::string path = folder.File("chat.xml");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // xmllint opens it.
    std::ofstream(path, std::ios::binary) << inXml;
    return RunProgram({"xmllint", "--noout", path}, 30000).exitCode == 0;
}

namespace {

std::vector<std::string> ConfigLines(uint16_t inRtmpPort, uint16_t inPagePort)
{
    std::vector<std::string> lines{"RtmpPort=" + std::to_string(inRtmpPort)};
    if (inPagePort != 0)
        lines.push_back("LiveHttpPort=" + std::to_string(inPagePort));
    return lines;
}

// The start of the line the sink writes for a marker. The part before "#" is 21 characters long,
// which SendEms relies on.
constexpr char kMarker[] = "OnBroadcastMessage|0|#marker";

}  // namespace

// m_server is declared before m_config, so its port is known when the settings are built from it.
RoomPlayerRig::RoomPlayerRig(uint16_t inPageServerPort, bool inDocBySwf, bool inPageAsData)
    : m_config(ConfigLines(m_server.Port(), inPageServerPort))
{
    m_thread.Run([&] {
        m_player = new CRtmpPlayer(1, kUserId, "Me & you", std::string(), 0, 0, 0, m_cache.Path(), inDocBySwf,
                                   inPageAsData);
        m_player->SetOwner(this, "127.0.0.1", "top", false, UserStatusRecord{});
        return 0;
    });
}

RoomPlayerRig::~RoomPlayerRig()
{
    // The player leaves and is deleted on its own thread, which must still be running; Finish
    // comes after that.
    m_thread.Run([&] {
        m_player->Leave(0);
        delete m_player;
        m_player = nullptr;
        return 0;
    });
    m_thread.Finish();
}

int RoomPlayerRig::Run(const std::function<int(CRtmpPlayer&)>& inFn)
{
    return m_thread.Run([&] { return inFn(*m_player); });
}

// A failed ASSERT returns from this function only, so the calling test carries on unless it checks
// for it.
void RoomPlayerRig::Connect()
{
    using namespace rtmpwire;
    ASSERT_EQ(0, Run([&](CRtmpPlayer& player) { return player.Join(&m_sink, 1, "c1", "Class", "", 0, 0); }));
    ASSERT_TRUE(m_server.WaitReceived(kHelloSize));
    ASSERT_TRUE(m_server.SendToClient(HandshakeAnswer()));
    ASSERT_TRUE(WaitUntil([&] { return !MessagesAfterHandshake(m_server.Received()).empty(); }, 10000));
    ASSERT_TRUE(m_server.SendToClient(ConnectResult()));
    // An empty text sends the marker alone. Its arrival shows that the connect result was handled
    // before the count below is taken.
    SendEms(std::string());
    m_connectMessages = MessagesAfterHandshake(m_server.Received()).size();
    m_sink.Clear();
}

void RoomPlayerRig::Play()
{
    using namespace rtmpwire;
    const size_t before = MessagesAfterHandshake(m_server.Received()).size();
    m_thread.Advance(2000);
    ASSERT_TRUE(WaitUntil([&] { return MessagesAfterHandshake(m_server.Received()).size() > before; }, 10000));
    m_server.SendToClient(Message(3, 20, 0, 0, Command("_result", 2, {Null(), Number(1)})));
    // More than one new message is needed: the first was already there before the result was sent.
    ASSERT_TRUE(WaitUntil([&] { return MessagesAfterHandshake(m_server.Received()).size() > before + 1; }, 10000));
    m_server.SendToClient(StreamStatus(1, "NetStream.Play.Start"));
    ASSERT_TRUE(WaitUntil([&] {
        return Run([](CRtmpPlayer& player) { return player.GetPlayStatus(); }) == CRtmpPlayer::STATUS_PLAYING;
    }, 10000));
    m_connectMessages = MessagesAfterHandshake(m_server.Received()).size();
}

void RoomPlayerRig::SendCommand(const std::string& inName, double inTransactionId,
                                const std::vector<std::string>& inArgs)
{
    m_server.SendToClient(rtmpwire::Message(3, 20, 0, 0, rtmpwire::Command(inName, inTransactionId, inArgs)));
}

void RoomPlayerRig::SendData(const std::string& inName, const std::vector<std::string>& inValues)
{
    m_server.SendToClient(rtmpwire::Message(5, 18, 0, 1, rtmpwire::Data(inName, inValues)));
}

void RoomPlayerRig::SendEms(const std::string& inXml, uint32_t inSender, double inTransactionId, bool inGroup)
{
    using namespace rtmpwire;
    if (!inXml.empty()) {
        std::vector<std::string> args{Null(), Number(inSender)};
        // The group form carries one more number between the sender and the text.
        if (inGroup)
            args.push_back(Number(0));
        args.push_back(String(inXml));
        SendCommand(inGroup ? "onEmsGroup" : "onEms", inTransactionId, args);
    }
    // A notice behind it: once it arrived, the message before it was handled.
    const std::string marker = std::string(kMarker) + std::to_string(++m_marker);
    // substr(21) cuts the sink's prefix off, so "OnBroadcastMessage|0|#marker1" is sent as
    // "#marker1". The rising number keeps an earlier marker from ending the wait.
    SendCommand("onEms", 0, {Null(), Number(1), String("<ems type=\"publicMsg\">" + marker.substr(21) + "</ems>")});
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& call : m_sink.Calls())
            if (call == marker)
                return true;
        return false;
    }, 10000));
    m_sink.DropCallsWith(kMarker);
}

std::vector<std::string> RoomPlayerRig::Commands() const
{
    std::vector<std::string> commands;
    const std::vector<rtmpwire::WireMessage> messages = rtmpwire::MessagesAfterHandshake(m_server.Received());
    for (size_t i = m_connectMessages; i < messages.size(); ++i) {
        if (messages[i].type == 20 || messages[i].type == 17)
            commands.push_back(std::string(1, static_cast<char>(messages[i].type)) + messages[i].body);
    }
    return commands;
}

bool RoomPlayerRig::WaitCommands(size_t inCount) const
{
    return WaitUntil([&] { return Commands().size() >= inCount; }, 10000);
}

void RoomPlayerRig::OnJoin(int nResult)
{
    m_joins.push_back(nResult);
}

}  // namespace hvtest
