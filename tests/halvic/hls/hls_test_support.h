// What the HLS source tests share: a sink that records what the source hands
// over (with the clock tick of each delivery) and whose audio queue length
// the test sets, and a rig that serves a lecture from nginx and runs the
// source on a core thread, on the manual clock or the real one.
#ifndef TESTS_HALVIC_HLS_HLS_TEST_SUPPORT_H
#define TESTS_HALVIC_HLS_HLS_TEST_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/halvic/HlsFixtures.h"
#include "demo/halvic/LectureFixtures.h"
#include "demo/live/NginxPeer.h"
#include "dflvreader.h"
#include "hlsplayer.h"
#include "runtime_test_support.h"
#include "vod_test_support.h"

namespace hlstest {

struct Delivered {
    uint32_t time = 0;
    uint32_t type = 0;
    uint32_t tick = 0;        // GetTickCount at delivery
    size_t list = 0;          // which OnPackage call
    uint32_t dataKind = 0xFFFFFFFFu;  // typed record kind of a data record
    std::string info;         // typed record's info of a data record
    std::string payload;
};

class RecordingReaderSink : public IDFlvReaderSink {
public:
    void OnInit(int nResult, uint8_t bHasAudio, uint8_t bHasVideo, uint32_t, uint32_t, uint32_t,
                CReaderRecordLists*, uint32_t, uint32_t) override;
    void OnPackage(CReaderPackageList& packages) override;
    void OnStop(uint32_t dwTotalPlayedTimestamp) override;
    int OnDocIndex(CDocPageTimestampIndex* pIndex, uint32_t dwDocNum) override;
    uint32_t OnGetAudioQueueLen() override { return m_audioQueue.load(); }

    std::vector<int> Inits() const;
    std::vector<Delivered> Records() const;
    std::vector<uint32_t> Stops() const;
    size_t EmptyLists() const;
    uint32_t DocIndexCount() const;
    uint8_t HasVideo() const { return m_hasVideo.load(); }
    void Clear();

    std::atomic<uint32_t> m_audioQueue{0};
    // Runs on the source's thread inside OnInit (the player answers with Start there).
    std::function<void(int)> m_onInit;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_inits;
    std::vector<Delivered> m_records;
    std::vector<uint32_t> m_stops;
    size_t m_lists = 0;
    size_t m_emptyLists = 0;
    uint32_t m_docIndex = 0;
    std::atomic<uint8_t> m_hasVideo{0};
};

struct RigOptions {
    uint32_t seconds = 6;               // lecture length (2 s segments)
    uint32_t videoKbps = 0;             // large segments for throttled servers
    bool manualClock = true;
    std::vector<std::string> basePaths = {"/"};  // one base URL per path on the first nginx
    std::vector<std::string> leadingBases;       // base URLs put first (dead ones)
    bool secondServer = false;          // base URLs on a second nginx (its paths in secondPaths)
    std::vector<std::string> secondPaths;
    uint8_t audioOnly = 0;
    uint32_t bandwidth = 200000;
    bool docByData = true;
    std::string recordId;               // chat history wanted
};

class HlsRig {
public:
    explicit HlsRig(const RigOptions& options);
    ~HlsRig();

    bool Ok() const { return m_ok; }
    const hvtest::HlsLecture& Lecture() const { return *m_lecture; }
    hvtest::NginxPeer& Server() { return m_server; }
    hvtest::NginxPeer* Second() { return m_second.get(); }
    RecordingReaderSink& Sink() { return m_sink; }
    const std::string& Cache() const { return m_cache; }

    // Runs on the source's thread.
    int Run(const std::function<int(CHlsPlayer&)>& fn);
    // Init; waits (bounded) for OnInit; the result of OnInit (or -1).
    int InitAndWait();
    // The same, starting playback from OnInit as the player does.
    int InitPlaying();
    int Start() { return Run([](CHlsPlayer& p) { return p.Start(0, 1, 0); }); }
    // The source's last delivered time.
    uint32_t LastTagTime();
    // Copies the record XML of a served lecture into the cache and tells the source.
    int NotifyXml(const std::string& xmlPath);
    // Manual clock: lets running requests finish, then moves the clock by ms
    // in ticks of 50 ms. Real clock: nothing.
    void Advance(uint32_t ms);
    // Manual clock: moves it by ms at once, without waiting for transfers
    // (for requests that wait on the clock themselves).
    void AdvanceClock(uint32_t ms);
    // Advances in 50 ms ticks until cond holds or maxMs of manual time passed.
    bool AdvanceUntil(const std::function<bool()>& cond, uint32_t maxMs);
    // A new source on the same cache folder (the old one stopped and deleted).
    void Recreate();
    // Access-log lines for the path below the base path.
    int Requests(const std::string& name) const;
    // nginx logs a request after its response, so a transfer the source has
    // finished (or still streams) may not be counted yet: waits (bounded)
    // until at least that many are logged, then counts.
    int WaitRequests(const std::string& name, int atLeast, int maxMs = 10000) const;
    void Finish();

private:
    bool m_ok = false;
    const hvtest::HlsLecture* m_lecture = nullptr;
    hvtest::NginxPeer m_server;
    std::unique_ptr<hvtest::NginxPeer> m_second;
    std::unique_ptr<hvtest::VodThread> m_manual;
    std::unique_ptr<hvtest::TaskThread> m_real;
    RecordingReaderSink m_sink;
    std::string m_cache;
    CHlsPlayer* m_player = nullptr;
    RigOptions m_options;
    std::vector<std::string> m_bases;
    void Create();
    // Stops and deletes the source, when there is one.
    void Destroy();
    // Runs on the source's thread, on either clock.
    int OnThread(const std::function<int()>& fn);
};

// The lecture's record XML with its pages, annotation and chat, served beside
// the media, with a record id (chat history wanted).
struct DocRig {
    explicit DocRig(RigOptions options, const std::string& recordId = "77");
    HlsRig rig;
    hvtest::Lecture lecture;
    bool ok = false;
};

// A source on the manual clock against scripted peers, playing a playlist
// (by default "index.m3u8", no audio-only one) into a cache folder of its
// own, empty at the start (everything must come from the peers); stopped,
// deleted and its folder removed at the end.
struct PeerSource {
    explicit PeerSource(const std::string& name, const std::string& playlist = "index.m3u8");
    ~PeerSource();
    PeerSource(const PeerSource&) = delete;
    PeerSource& operator=(const PeerSource&) = delete;
    // Creates the source on the base URLs and runs its Init.
    int Init(const std::vector<std::string>& bases);
    // Runs on the source's thread.
    int Query(const std::function<int(CHlsPlayer&)>& fn);

    hvtest::VodThread thread;
    RecordingReaderSink sink;
    const std::string cache;
    const std::string playlist;
    CHlsPlayer* player = nullptr;
};

// An HTTP/1.1 answer with a Content-Length, extra head lines (each ending
// in CRLF) and "Connection: close", for scripted peers.
std::string ScriptedAnswer(const std::string& status, const std::string& body, const std::string& extra = "");
// Moves the manual clock in play ticks until cond holds (bounded).
bool TickUntil(hvtest::VodThread& thread, const std::function<bool()>& cond, int maxTicks = 400);
// Packets of a type in a lecture's packet list.
size_t CountOf(const std::vector<hvtest::HlsPacket>& packets, char type);

// A file's bytes (empty when it cannot be read).
std::string FileBytes(const std::string& path);

// Packets of a type as the sink's records: 'v' key and inter frames, 'a' audio.
std::vector<Delivered> OfType(const std::vector<Delivered>& records, char type);

}  // namespace hlstest

#endif
