// Helpers of the HTTP live player tests: the peers of the whole test
// program (the scripted signalling server behind nginx, which also serves
// the segments, pages and annotation files), live FLV segments made by
// ffmpeg and rewritten by our FLV writer, the room's module texts, and a rig
// that runs one player on a core thread with timers under the manual clock.
#ifndef TESTS_HALVIC_LIVEPLAY_HTTP_PLAYER_SUPPORT_H
#define TESTS_HALVIC_LIVEPLAY_HTTP_PLAYER_SUPPORT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/halvic/LectureFixtures.h"
#include "demo/live/NginxPeer.h"
#include "httpplayer.h"
#include "liveplay_test_support.h"
#include "signalling_peer.h"

namespace hvtest {

// Started on first use and kept until the program ends.
struct HttpLivePeers {
    SignallingPeer signalling;
    std::unique_ptr<NginxPeer> nginx;
    bool Ok() const { return signalling.Ok() && nginx && nginx->Ok(); }
    std::string Error() const;
};
HttpLivePeers& SharedHttpLivePeers();

struct LiveSegment {
    std::string name;
    std::string bytes;
    uint32_t durationMs = 0;
    // ffprobe's packets of the written file.
    std::vector<LecturePacket> packets;
    // Times of the script-data tags we put in.
    std::vector<uint32_t> scriptTimes;
};

enum class LiveAudio { Aac, Speex };

// An ffmpeg clip (H.264 10 fps with AAC, or Speex alone) of inSeconds cut
// into 1 s FLV segments, each rewritten by our FLV writer; with inXml every
// segment carries a script-data tag with that XML after its first tag. Made
// once per kind; empty on failure.
const std::vector<LiveSegment>& LiveSegments(LiveAudio inAudio, const std::string& inXml = std::string());
// The AMF0 script-data body the service puts into a segment: a name, an
// ECMA array of one string member holding the XML, and the end code.
std::string LiveScriptBody(const std::string& inXml);

// The room's texts.
std::string JoinResultModule(const std::string& inResult, const std::string& inSessionId, const std::string& inUserId,
                             const std::string& inStreamUrl);
struct LiveRecord {
    std::string name;
    uint32_t durationMs = 1000;
    uint32_t fileSize = 0;
    std::string status = "normal";
};
std::string RecordFilesModule(const std::vector<LiveRecord>& inRecords, const std::string& inUrl = std::string());
std::string EmsElement(const std::string& inType, const std::string& inAttributes = std::string(),
                       const std::string& inChildren = std::string());

// The steps of a connection that joins: "open/" expected, "websocketok",
// the join result (session inSessionId, chat id 77, stream inStreamPath +
// "record.xml"), then "play/" and the focus message expected.
SignallingPeer::Connection JoiningConnection(const std::string& inSessionId, const std::string& inStreamPath);

// One HTTP player on a core task thread with timers, under the manual clock.
class HttpPlayerRig {
public:
    HttpPlayerRig();
    ~HttpPlayerRig();
    HttpPlayerRig(const HttpPlayerRig&) = delete;
    HttpPlayerRig& operator=(const HttpPlayerRig&) = delete;

    void Create(const PlayerOptions& inOptions);
    int Join(const PlayerOptions& inOptions);
    int Run(const std::function<int(CHttpPlayer&)>& inFn) const;
    void Advance(int64_t inMs);
    // Advances in steps of inStepMs until inFn holds or inMaxSteps passed.
    bool AdvanceUntil(const std::function<bool()>& inFn, int64_t inStepMs, int inMaxSteps);
    // Lets the player's thread run what arrived (no clock change) until inFn holds (real time bound).
    bool WaitUntil(const std::function<bool()>& inFn, int inMaxMs = 10000) const;
    void Destroy();
    int Status() const;
    bool HasPlayer() const { return m_player != nullptr; }

    CScopedManualTime m_clock;
    RecordingPlayerSink m_sink;
    RecordingOwner m_owner;

private:
    std::unique_ptr<TaskThread> m_thread;
    std::unique_ptr<CHttpPlayer> m_player;
};

}  // namespace hvtest

#endif
