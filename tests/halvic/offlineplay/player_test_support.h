// What the recorded-lecture player tests share: a host sink that records
// every call across threads (its audio queue answers follow a script), and
// the player run on a core thread whose clock the test moves.
#ifndef TESTS_HALVIC_OFFLINEPLAY_PLAYER_TEST_SUPPORT_H
#define TESTS_HALVIC_OFFLINEPLAY_PLAYER_TEST_SUPPORT_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "offlineplayer.h"
#include "offlineplayersink.h"
#include "vod_test_support.h"

namespace optest {

struct HostInit {
    int result = 0;
    bool video = false;
    uint32_t total = 0;
    int docs = 0;
    bool swf = false;
    std::string firstDocName;
};

struct HostCall {
    enum Kind { Audio, Video, VideoParam, PageEx, Step, Annotation, Chat, Seek, Buffer, Stop, DocIndex };
    Kind kind;
    uint32_t time = 0;
    uint32_t length = 0;
    uint32_t width = 0;   // VideoParam, PageEx
    uint32_t height = 0;
    int value = 0;        // real-size flag, step, buffering
    std::string text;     // annotation, chat, animation path
};

class RecordingPlayerSink : public IOfflinePlayerSink {
public:
    void OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalTime, CDocumentPageInfo* pDocs,
                int32_t nDocCount, bool bSwfPages) override;
    void OnAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel) override;
    void OnVideo(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength) override;
    void OnVideoParam(uint32_t dwTimeStamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize) override;
    void OnPage(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) override { ++m_pages; }
    void OnPageEx(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength, uint32_t dwPageWidth,
                  uint32_t dwPageHeight, const std::string& strAnimationPath) override;
    void OnGoToAnimationStep(int32_t nStep) override;
    void OnAnnotation(uint32_t dwTimeStamp, const char* strXml) override;
    void OnChat(const char* strXml) override;
    void OnSeek(uint32_t dwTimeStamp) override;
    void OnBuffer(bool bBuffering) override;
    void OnStop() override;
    void OnDocIndex(CDocumentPageInfo* pDocs, int32_t nDocCount) override;
    int32_t OnGetAudioQueueLen() override;

    // Answers of OnGetAudioQueueLen in turn; the last one repeats (0 when none).
    void SetQueueScript(std::vector<int32_t> inAnswers);
    // Keeps the bytes of audio (PCM) and video calls.
    void KeepBytes(bool inKeep) { m_keepBytes = inKeep; }
    // Runs inside each OnVideo (on the player's thread).
    std::function<void()> m_onVideo;

    std::vector<HostInit> Inits() const;
    std::vector<HostCall> Calls() const;
    std::vector<HostCall> CallsOf(HostCall::Kind inKind) const;
    std::string Pcm() const;
    std::string VideoBytes() const;
    size_t Count(HostCall::Kind inKind) const;
    void Clear();
    // Waits (bounded, real time) until the condition over the sink holds.
    bool WaitFor(const std::function<bool()>& inDone, int inMaxMs = 20000) const;

private:
    void Add(HostCall inCall);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<HostInit> m_inits;
    std::vector<HostCall> m_calls;
    std::vector<int32_t> m_queueScript;
    size_t m_queueAt = 0;
    bool m_keepBytes = false;
    std::string m_pcm;
    std::string m_video;
    int m_pages = 0;
};

struct PlayerSettings {
    std::string alb;
    uint64_t siteId = 11;
    uint64_t userId = 22;
    std::string userName = "li lei";
    int videoRawType = 3;
    int audioType = 2;
    std::string cachePath;
    uint8_t docBySwf = 1;
    bool withChat = false;
    int serviceType = 0;
};

// The player on its own core thread (made and destroyed there).
class PlayerRun {
public:
    explicit PlayerRun(const PlayerSettings& inSettings);
    ~PlayerRun();
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    int Play(const std::string& inFile, const std::string& inRecordId = "rec-1", const std::string& inId = "t 1",
             int64_t inHostId = 0, uint8_t inAudioOnly = 0, const std::string& inCdnList = "");
    int Call(const std::function<int(COfflinePlay&)>& inFn);
    // Moves the clock in Steps until the condition holds (bounded).
    bool AdvanceUntil(const std::function<bool()>& inDone, int64_t inStepMs = 50, int inMaxSteps = 20000);
    void Advance(int64_t inMs) { m_thread.Advance(inMs); }
    // Advance, then waits until the decode thread has caught up and its
    // pictures were handed over.
    void Step(int64_t inMs);
    void Destroy();

    RecordingPlayerSink sink;
    COfflinePlay* player = nullptr;

private:
    hvtest::VodThread m_thread;
};

// Every audio and video time of a lecture's main stream, in lecture time.
std::vector<uint32_t> LectureTimes(const hvtest::Lecture& inLecture, char inType);

}  // namespace optest

#endif
