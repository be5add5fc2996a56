/*
 * Records what the player tells its host, and runs the player on a thread whose clock the test
 * moves. Sink callbacks append to the record under one mutex and wake WaitFor, while the getters
 * return copies, so a test can look at them as the player goes on. PlayerRun makes, calls and
 * deletes the player through its thread's Run; Step also waits in real time for the decoder, which
 * the test clock does not drive.
 */
#include "player_test_support.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace optest {

void RecordingPlayerSink::OnInit(int32_t nResult, bool bHaveVideo, uint32_t dwTotalTime, CDocumentPageInfo* pDocs,
                                 int32_t nDocCount, bool bSwfPages)
{
    // With no page array the count is recorded as 0, whatever nDocCount says. The first name is
    // copied into a string, so the record does not depend on pDocs after the call.
    HostInit init{nResult, bHaveVideo, dwTotalTime, pDocs ? nDocCount : 0, bSwfPages, {}};
    if (pDocs && nDocCount > 0)
        init.firstDocName = pDocs[0].szDocName;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inits.push_back(init);
    m_changed.notify_all();
}

void RecordingPlayerSink::OnAudio(uint32_t dwTimeStamp, const uint8_t* pPcm, uint32_t dwLength, uint16_t wLevel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_keepBytes)
        m_pcm.append(reinterpret_cast<const char*>(pPcm), dwLength);
    m_calls.push_back({HostCall::Audio, dwTimeStamp, dwLength, 0, 0, wLevel, {}});
    m_changed.notify_all();
}

void RecordingPlayerSink::OnVideo(uint32_t dwTimeStamp, const uint8_t* pData, uint32_t dwLength)
{
    {
        // The lock ends with this block, before m_onVideo runs: the hook may then call Calls() or
        // Count(), which take the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_keepBytes)
            m_video.append(reinterpret_cast<const char*>(pData), dwLength);
        m_calls.push_back({HostCall::Video, dwTimeStamp, dwLength, 0, 0, 0, {}});
        m_changed.notify_all();
    }
    if (m_onVideo)
        m_onVideo();
}

void RecordingPlayerSink::OnVideoParam(uint32_t dwTimeStamp, uint32_t dwHeight, uint32_t dwWidth, bool bRealSize)
{
    // The callback passes height before width, while HostCall holds width first, so the two change
    // places here.
    Add({HostCall::VideoParam, dwTimeStamp, 0, dwWidth, dwHeight, bRealSize ? 1 : 0, {}});
}

void RecordingPlayerSink::OnPageEx(uint32_t dwTimeStamp, const uint8_t*, uint32_t dwLength, uint32_t dwPageWidth,
                                   uint32_t dwPageHeight, const std::string& strAnimationPath)
{
    Add({HostCall::PageEx, dwTimeStamp, dwLength, dwPageWidth, dwPageHeight, 0, strAnimationPath});
}

void RecordingPlayerSink::OnGoToAnimationStep(int32_t nStep) { Add({HostCall::Step, 0, 0, 0, 0, nStep, {}}); }
void RecordingPlayerSink::OnAnnotation(uint32_t dwTimeStamp, const char* strXml)
{
    // A null text is recorded as "", since a std::string must not be built from a null pointer.
    Add({HostCall::Annotation, dwTimeStamp, 0, 0, 0, 0, strXml ? strXml : ""});
}
void RecordingPlayerSink::OnChat(const char* strXml) { Add({HostCall::Chat, 0, 0, 0, 0, 0, strXml ? strXml : ""}); }
void RecordingPlayerSink::OnSeek(uint32_t dwTimeStamp) { Add({HostCall::Seek, dwTimeStamp, 0, 0, 0, 0, {}}); }
void RecordingPlayerSink::OnBuffer(bool bBuffering) { Add({HostCall::Buffer, 0, 0, 0, 0, bBuffering ? 1 : 0, {}}); }
void RecordingPlayerSink::OnStop() { Add({HostCall::Stop, 0, 0, 0, 0, 0, {}}); }
void RecordingPlayerSink::OnDocIndex(CDocumentPageInfo*, int32_t nDocCount)
{
    Add({HostCall::DocIndex, 0, 0, 0, 0, nDocCount, {}});
}

int32_t RecordingPlayerSink::OnGetAudioQueueLen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queueScript.empty())
        return 0;
    // The index stops at the last answer: a script {5, 0} gives 5, 0, 0 and so on. The empty check
    // above keeps size() - 1 from wrapping.
    const int32_t answer = m_queueScript[std::min(m_queueAt, m_queueScript.size() - 1)];
    ++m_queueAt;
    return answer;
}

void RecordingPlayerSink::SetQueueScript(std::vector<int32_t> inAnswers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queueScript = std::move(inAnswers);
    m_queueAt = 0;
}

void RecordingPlayerSink::Add(HostCall inCall)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(inCall));
    m_changed.notify_all();
}

std::vector<HostInit> RecordingPlayerSink::Inits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inits;
}

std::vector<HostCall> RecordingPlayerSink::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<HostCall> RecordingPlayerSink::CallsOf(HostCall::Kind inKind) const
{
    std::vector<HostCall> out;
    // Calls() returns a copy that lives as long as the loop, so its entries can be moved out
    // without touching m_calls.
    for (HostCall& call : Calls()) {
        if (call.kind == inKind)
            out.push_back(std::move(call));
    }
    return out;
}

size_t RecordingPlayerSink::Count(HostCall::Kind inKind) const { return CallsOf(inKind).size(); }

std::string RecordingPlayerSink::Pcm() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pcm;
}

std::string RecordingPlayerSink::VideoBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video;
}

void RecordingPlayerSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The inits and the queue script stay; just the calls and kept bytes go.
    m_calls.clear();
    m_pcm.clear();
    m_video.clear();
}

bool RecordingPlayerSink::WaitFor(const std::function<bool()>& inDone, int inMaxMs) const
{
    // The deadline is fixed once, so a stream of callbacks cannot prolong the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // The condition runs unlocked because it usually asks the sink's own getters, which lock
        // m_mutex themselves.
        lock.unlock();
        const bool done = inDone();
        lock.lock();
        if (done)
            return true;
        if (m_changed.wait_until(lock, until) == std::cv_status::timeout) {
            lock.unlock();
            // At the deadline the condition decides once more, so the answer tells the sink's
            // state and not just that time ran out.
            return inDone();
        }
    }
}

PlayerRun::PlayerRun(const PlayerSettings& s)
{
    m_thread.Run([&] {
        player = new COfflinePlay(s.alb, s.siteId, s.userId, s.userName, s.videoRawType, s.audioType, 0, s.cachePath,
                                  s.docBySwf, s.withChat, s.serviceType);
        return 0;
    });
}

PlayerRun::~PlayerRun()
{
    // Destroy needs the thread to run the delete, so it comes before Finish. The sink is a member
    // and outlives this body, so the player can still call it while being deleted.
    Destroy();
    m_thread.Finish();
}

void PlayerRun::Destroy()
{
    m_thread.Run([&] {
        delete player;
        // Cleared so that the destructor's Destroy, after a test's own, deletes nothing twice.
        player = nullptr;
        return 0;
    });
}

int PlayerRun::Play(const std::string& inFile, const std::string& inRecordId, const std::string& inId,
                    int64_t inHostId, uint8_t inAudioOnly, const std::string& inCdnList)
{
    return Call([&](COfflinePlay& p) {
        return p.Play(inFile, &sink, 1, inRecordId, inId, inHostId, inAudioOnly, inCdnList);
    });
}

int PlayerRun::Call(const std::function<int(COfflinePlay&)>& inFn)
{
    // The player must still exist: after Destroy the pointer is null.
    return m_thread.Run([&] { return inFn(*player); });
}

bool PlayerRun::AdvanceUntil(const std::function<bool()>& inDone, int64_t inStepMs, int inMaxSteps)
{
    for (int i = 0; i < inMaxSteps; ++i) {
        if (inDone())
            return true;
        Step(inStepMs);
    }
    // The condition is asked before each step and once after the last. The defaults allow 20000
    // steps of 50 ms, or 1000 seconds of test clock.
    return inDone();
}

void PlayerRun::Step(int64_t inMs)
{
    m_thread.Advance(inMs);
    // Pictures are decoded as fast as the decode thread can: the clock waits
    // for it, so that no key frame finds it behind.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The decoder is asked on the player's thread. The wait is bounded to ten real seconds, after
    // which Step goes on without reporting anything.
    while (!Call([](COfflinePlay& p) { return p.IsDecodeIdle() ? 1 : 0; }) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // No time passes here; this gives the thread its turn to hand over the pictures the decoder
    // has just finished.
    m_thread.Advance(0);
}

std::vector<uint32_t> LectureTimes(const hvtest::Lecture& inLecture, char inType)
{
    std::vector<uint32_t> times;
    for (const auto& p : inLecture.LecturePackets()) {
        if (p.stream == 1 && p.packet.type == inType)
            times.push_back(p.lectureMs);
    }
    // The packets need not be listed in time order, so the times are sorted before tests compare
    // them.
    std::stable_sort(times.begin(), times.end());
    return times;
}

}  // namespace optest
