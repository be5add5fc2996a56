// What the room and page tests share: an RTMP session double that keeps the
// body bytes of every command sent on it, a player rig on a scripted RTMP
// server, the program's page server and an XML check.
#ifndef TESTS_HALVIC_LIVEPLAY_ROOM_TEST_SUPPORT_H
#define TESTS_HALVIC_LIVEPLAY_ROOM_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "flv_test_support.h"
#include "liveplayerowner.h"
#include "loopback_peer.h"
#include "rtmpclisession.h"
#include "room_recording_sink.h"
#include "rtmpplayersink.h"
#include "scripted_peer.h"
#include "tls_test_ca_support.h"
#include "vod_test_support.h"

class CRtmpPlayer;

namespace hvtest {

// A connected session as the room code sees it: every command sent is kept
// as its message type and encoded body.
class CommandCapture : public IUCRtmpCliSession {
public:
    struct Sent {
        uint8_t type = 0;
        std::string body;
    };

    uint32_t AddReference() override { return ++m_refs; }
    uint32_t ReleaseReference() override { return --m_refs; }
    int Connect(const std::string&, const std::string&, IUCRtmpCliSessionSink*) override { return 0; }
    int Play(const std::string&) override { return 0; }
    int Publish(const std::string&) override { return 0; }
    int SendPdu(CRtmpPduBase* inPdu) override;
    int SendStreamPdu(CRtmpPduBase* inPdu) override { return SendPdu(inPdu); }
    int GetTransactionId() override { return 0; }
    int Disconnect() override { return 0; }
    uint32_t GetLastRecvTime() override { return 0; }
    int SendAVData(CDataPackage&, uint32_t, bool) override { return 0; }

    std::vector<Sent> m_sent;

private:
    uint32_t m_refs = 0;
};


// An RTMP live player of user 4242 ("Me & you") on a core thread with the
// manual clock, joined to class "c1" on an RTMP server of our own (the
// loopback peer, its port in the core's settings) that the test scripts by
// hand. Pages come from inPageServerPort when given (setting LiveHttpPort).
class RoomPlayerRig : public ILivePlayerOwner {
public:
    static constexpr uint64_t kUserId = 4242;

    explicit RoomPlayerRig(uint16_t inPageServerPort = 0, bool inDocBySwf = false, bool inPageAsData = false);
    ~RoomPlayerRig() override;
    RoomPlayerRig(const RoomPlayerRig&) = delete;
    RoomPlayerRig& operator=(const RoomPlayerRig&) = delete;

    // Joins and completes the handshake and the connect: commands go out from here on.
    void Connect();
    // Then the join (a dotted host: two seconds) and the play start.
    void Play();
    int Run(const std::function<int(CRtmpPlayer&)>& inFn);
    void Advance(int64_t inMs) { m_thread.Advance(inMs); }
    // Sends a command message (channel 3, type 20) or a data message (type 18).
    void SendCommand(const std::string& inName, double inTransactionId, const std::vector<std::string>& inArgs);
    void SendData(const std::string& inName, const std::vector<std::string>& inValues);
    // An "onEms" (or "onEmsGroup") with the sender and the text, then waits
    // until the player has handled it (a marker element behind it reaches
    // the sink).
    void SendEms(const std::string& inXml, uint32_t inSender = 77, double inTransactionId = 9, bool inGroup = false);
    // The command bodies the player sent after the connect, in order, each
    // with its type byte first.
    std::vector<std::string> Commands() const;
    bool WaitCommands(size_t inCount) const;
    const std::string& CacheDir() const { return m_cache.Path(); }

    void OnJoin(int nResult) override;
    void OnReconnecting() override {}
    void SetUserStatus(const UserStatusRecord& status) override { m_status = status; }

    LoopbackPeer m_server{LoopbackPeer::Mode::Record};
    RoomRecordingSink m_sink;
    std::vector<int> m_joins;
    UserStatusRecord m_status;

private:
    std::vector<std::string> MessagesAfterConnect() const;

    ScopedCoreConfig m_config;
    flvtest::TempFolder m_cache;
    VodThread m_thread;
    CRtmpPlayer* m_player = nullptr;
    size_t m_connectMessages = 0;
    int m_marker = 0;
};

// The page and file server of the test program: started once, scripted by
// each test.
ScriptedHttpPeer& PageServer();
// A gate number of that server no test has used yet (gates stay open).
int NextGate();

// Whether xmllint reads the text as well-formed XML.
bool XmlLintAccepts(const std::string& inXml);

}  // namespace hvtest

#endif
