/*
 * Stands in for the core's factory, hands out fakes and runs scripted steps on the core's main
 * thread. The constructor installs the object and queues a ticker; each tick leads to OnBeat,
 * which queues the next tick and runs the steps that are due. Sink steps look up the living fake
 * and its sink only when they run. The fakes report back through Answer, Forget and Bury. The
 * mutex guards the recorded calls and scripted results alone; steps, beat and fake pointers have
 * no lock.
 */
#include "fakecore.h"

#include <cstdio>
#include <cstdlib>

#include "fakeplayers.h"
#include "msgqueue.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "threadwrapper.h"

namespace hvfake {
namespace {

// Lets the tombstones of destroyed fakes find the core, since they hold no pointer to it.
FakeCore* s_current = nullptr;

}  // namespace

std::string Bytes(const uint8_t* data, size_t length)
{
    // Built with the length, so zero bytes inside the data are kept. A null pointer is recorded as
    // "<null>", an empty buffer as an empty text.
    return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string(kNullArg);
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string(kNullArg);
}

// Counts the main thread's heartbeats: a pass takes only the messages queued
// before it, so a ticker that queues its successor fires once per pass.
struct FakeCore::Ticker final : IMsg {
    explicit Ticker(std::shared_ptr<FakeCore*> core) : m_core(std::move(core)) {}
    int OnEventFire() override
    {
        // A tick may still be queued when the core is destroyed. The shared cell outlives the core
        // and then holds null.
        if (FakeCore* core = *m_core)
            core->OnBeat();
        return RV_OK;
    }
    std::shared_ptr<FakeCore*> m_core;
};

FakeCore::FakeCore(FailureReporter reporter)
    : m_reporter(std::move(reporter)), m_self(std::make_shared<FakeCore*>(this))
{
    // With a reporter Fail returns, and this core is installed all the same.
    if (s_current)
        Fail("a second fake core installed while one is");
    s_current = this;
    m_previous = SetOffLinePlayFactory(this);
    PostTicker();
}

FakeCore::~FakeCore()
{
    *m_self = nullptr;
    // The previous factory is back before the entry API lets go of its objects. Their destructors
    // still call Answer and Forget, and their storage comes to Bury, so the reset must precede the
    // release of the graves and the clearing of s_current.
    SetOffLinePlayFactory(m_previous);
    COffLinePlayInstantce::ResetForTesting();
    // Destroyed fakes have cleared their pointer through Forget, so one that is still set belongs
    // to a living fake.
    if (m_player || m_download || m_live)
        Fail("a fake outlived the fake core");
    for (auto& [storage, release] : m_graves)
        release(storage);
    // Leaves the pointer alone if another core has been installed since.
    if (s_current == this)
        s_current = nullptr;
}

FakeCore* FakeCore::Current()
{
    return s_current;
}

std::vector<Call> FakeCore::CallsTo(const std::string& object, const std::string& method) const
{
    std::vector<Call> found;
    std::lock_guard<std::mutex> lock(m_callsMutex);
    for (const Call& call : m_calls) {
        if (call.object == object && call.method == method)
            found.push_back(call);
    }
    return found;
}

void FakeCore::SetResult(const std::string& object, const std::string& method, int result)
{
    std::lock_guard<std::mutex> lock(m_callsMutex);
    m_results[{object, method}] = result;
}

int FakeCore::Answer(Call call)
{
    std::lock_guard<std::mutex> lock(m_callsMutex);
    // Looked up before the push, because the move empties the strings that form the key. A call
    // that gets a scripted failure is recorded like one that succeeds.
    auto result = m_results.find({call.object, call.method});
    m_calls.push_back(std::move(call));
    return result == m_results.end() ? RV_OK : result->second;
}

void FakeCore::Fail(const std::string& what) const
{
    // With a reporter this returns, so callers must be able to go on after a failure.
    if (m_reporter) {
        m_reporter(what);
        return;
    }
    std::fprintf(stderr, "fake core: %s\n", what.c_str());
    std::abort();
}

void FakeCore::Forget(const void* fake)
{
    // Compares addresses, so destroying an older fake does not clear the pointer to a newer one.
    if (fake == m_player)
        m_player = nullptr;
    if (fake == m_download)
        m_download = nullptr;
    if (fake == m_live)
        m_live = nullptr;
}

void FakeCore::Bury(void* storage, void (*release)(void*))
{
    m_graves.emplace_back(storage, release);
}

FakePublisher* FakeCore::Publisher() const
{
    return m_live ? m_live->Publisher() : nullptr;
}

void FakeCore::PostTicker()
{
    CThreadWrapper* mainThread = CThreadManager::Instance()->GetMainThread();
    IMsgQueue* queue = mainThread ? mainThread->GetMsgQueue() : nullptr;
    if (!queue) {
        Fail("the core has no main thread to run scripted steps on");
        return;
    }
    queue->Post(new Ticker(m_self));
}

void FakeCore::OnBeat()
{
    // Raised before the steps run, so a step that scripts another for the current beat gets the
    // next one.
    ++m_beat;
    PostTicker();
    // Steps scripted while these run wait for a later heartbeat.
    std::vector<Step> due;
    std::vector<Step> later;
    // Splits the list in scripting order. The remaining steps are stored back before any due step
    // runs, so At can append to m_steps without disturbing the loop below.
    for (Step& step : m_steps)
        (step.beat <= m_beat ? due : later).push_back(std::move(step));
    m_steps = std::move(later);
    for (Step& step : due)
        step.run();
}

void FakeCore::At(uint32_t beat, std::function<void()> step)
{
    // With m_beat at 4, a step for beat 9 keeps 9, while one for 4 or 2 gets 5.
    m_steps.push_back({beat > m_beat ? beat : m_beat + 1, std::move(step)});
}

template <class Sink>
void FakeCore::AtSink(uint32_t beat, const char* what, std::function<Sink*()> find, std::function<void(Sink&)> step)
{
    // The sink is looked up at the heartbeat, so a step can be scripted before its fake exists.
    // Only the pointer in what is captured, so it must stay valid until then, as a string literal
    // does.
    At(beat, [this, beat, what, find = std::move(find), step = std::move(step)] {
        if (Sink* sink = find())
            step(*sink);
        else
            Fail(std::string("no ") + what + " sink for the step of heartbeat " + std::to_string(beat));
    });
}

void FakeCore::AtPlayer(uint32_t beat, std::function<void(IOfflinePlayerSink&)> step)
{
    AtSink<IOfflinePlayerSink>(
        beat, "player", [this] { return m_player ? m_player->Sink() : nullptr; }, std::move(step));
}

void FakeCore::AtDownload(uint32_t beat, std::function<void(IDownloadSink&)> step)
{
    AtSink<IDownloadSink>(
        beat, "download", [this] { return m_download ? m_download->Sink() : nullptr; },
        [this, step = std::move(step)](IDownloadSink& sink) {
            // Marks the time in which the download must not be destroyed; its destructor checks
            // this. A depth rather than a flag keeps the mark right if such steps nest.
            ++m_downloadSinkDepth;
            step(sink);
            --m_downloadSinkDepth;
        });
}

void FakeCore::AtLive(uint32_t beat, std::function<void(IRtmpPlayerSink&)> step)
{
    AtSink<IRtmpPlayerSink>(
        beat, "live player", [this] { return m_live ? m_live->Sink() : nullptr; }, std::move(step));
}

void FakeCore::AtPublisher(uint32_t beat, std::function<void(IHvRtmpPublishSink&)> step)
{
    AtSink<IHvRtmpPublishSink>(
        beat, "publisher", [this] { return Publisher() ? Publisher()->Sink() : nullptr; }, std::move(step));
}

// The factory: each creation is recorded with its parameters.

IDownloadService* FakeCore::CreateDownload(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                           const std::string& strUserName, uint8_t bIsMobile, int nServiceType,
                                           uint8_t bDocBySWF, bool bWithChat)
{
    using std::to_string;
    // The attempt is recorded even when it is refused. to_string writes the uint8_t flags as
    // numbers, not as characters.
    if (Answer({"core", "CreateDownload",
                {strAlbAddress, to_string(llSiteID), to_string(llUserID), strUserName, to_string(bIsMobile),
                 to_string(nServiceType), to_string(bDocBySWF), to_string(bWithChat)}}) != RV_OK)
        return nullptr;
    m_download = new FakeDownload(*this);
    return m_download;
}

IOfflinePlayer* FakeCore::CreatePlayer(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                       const std::string& strUserName, int nVideoRawType, int nAudioType,
                                       uint8_t bIsMobile, const std::string& strCachePath, uint8_t bDocBySWF,
                                       bool bWithChat, int nServiceType)
{
    using std::to_string;
    // The arguments are recorded in the order of this signature, where the service type comes
    // last, unlike in CreateDownload.
    if (Answer({"core", "CreatePlayer",
                {strAlbAddress, to_string(llSiteID), to_string(llUserID), strUserName, to_string(nVideoRawType),
                 to_string(nAudioType), to_string(bIsMobile), strCachePath, to_string(bDocBySWF),
                 to_string(bWithChat), to_string(nServiceType)}}) != RV_OK)
        return nullptr;
    m_player = new FakeOfflinePlayer(*this);
    return m_player;
}

CLivePlayerWrapper* FakeCore::CreateLivePlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                                               const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                                               uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
                                               uint8_t bDocPageAsData)
{
    using std::to_string;
    if (Answer({"core", "CreateLivePlayer",
                {to_string(llSiteID), to_string(llUserID), strUserName, strAlbAddress, to_string(nVideoRawType),
                 to_string(nAudioType), to_string(bIsMobile), strCacheDir, to_string(bDocBySWF),
                 to_string(bDocPageAsData)}}) != RV_OK)
        return nullptr;
    // Tracks the newest live player; its destructor clears the pointer through Forget.
    m_live = new FakeLivePlayer(*this, llSiteID, llUserID, strUserName, strAlbAddress, nVideoRawType, nAudioType,
                                bIsMobile, strCacheDir, bDocBySWF, bDocPageAsData);
    return m_live;
}

}  // namespace hvfake
