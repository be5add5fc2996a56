// A recording stand-in for the Halvic core's top-level objects, for tests of
// the SDK and for the gallery. Installed as the entry API's factory, it hands
// out fakes of the recorded player, the download service and the live player
// (with its microphone publisher). The fakes record every call with its
// arguments (byte arguments as their bytes), answer the results a test set,
// and the sink callbacks a test scripts run on the core's main thread, inside
// the OPHeartBeat it chose. A call on a fake after its destruction is
// reported as a failure.
#ifndef HALVIC_SDK_TESTS_FAKECORE_H
#define HALVIC_SDK_TESTS_FAKECORE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "offlineplayinstance.h"

class IOfflinePlayerSink;
class IDownloadSink;
class IRtmpPlayerSink;
class IHvRtmpPublishSink;

namespace hvfake {

class FakeOfflinePlayer;
class FakeDownload;
class FakeLivePlayer;
class FakePublisher;

// What a null text argument is recorded as.
inline constexpr const char* kNullArg = "<null>";

// One call a fake (or the factory, object "core") received.
struct Call {
    std::string object;  // "core", "player", "download", "live" or "publisher"
    std::string method;
    std::vector<std::string> args;  // texts and bytes as given, numbers in decimal
};

// Receives each misuse the fakes see; tests turn it into a test failure.
using FailureReporter = std::function<void(const std::string& what)>;

class FakeCore final : public IOffLinePlayFactory {
public:
    // Installs itself as the entry API's factory. Without a reporter a
    // misuse is written to stderr and aborts.
    explicit FakeCore(FailureReporter reporter = {});
    // Deletes what the entry API still holds, restores the core's factory.
    ~FakeCore() override;
    FakeCore(const FakeCore&) = delete;
    FakeCore& operator=(const FakeCore&) = delete;

    // The installed fake core, or null.
    static FakeCore* Current();

    // Calls() while no other thread calls a fake; CallsTo, SetResult and the
    // fakes' recording from any thread (the microphone's capture thread
    // feeds the publisher).
    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<Call> CallsTo(const std::string& object, const std::string& method) const;

    // The result a method answers from now on (0 until set). For object
    // "core", a non-zero result of "CreateDownload", "CreatePlayer" or
    // "CreateLivePlayer" makes that creation give null.
    void SetResult(const std::string& object, const std::string& method, int result);

    // Heartbeats of the core's main thread run since installation.
    uint32_t Beat() const { return m_beat; }
    // Runs a step inside heartbeat number beat; a beat already reached (also
    // the running one) means the next. A step may call the SDK or the entry
    // API and script further steps.
    void At(uint32_t beat, std::function<void()> step);
    // Steps that call the sink of the living fake; no such fake or sink at
    // that heartbeat is a failure.
    void AtPlayer(uint32_t beat, std::function<void(IOfflinePlayerSink&)> step);
    // A download step that destroys the download object (its sink's core
    // object) before it returns is a failure: the core never survives that.
    void AtDownload(uint32_t beat, std::function<void(IDownloadSink&)> step);
    void AtLive(uint32_t beat, std::function<void(IRtmpPlayerSink&)> step);
    void AtPublisher(uint32_t beat, std::function<void(IHvRtmpPublishSink&)> step);
    size_t PendingSteps() const { return m_steps.size(); }

    // The living fakes, or null.
    FakeOfflinePlayer* Player() const { return m_player; }
    FakeDownload* Download() const { return m_download; }
    FakeLivePlayer* Live() const { return m_live; }
    FakePublisher* Publisher() const;

    // IOffLinePlayFactory
    IDownloadService* CreateDownload(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                     const std::string& strUserName, uint8_t bIsMobile, int nServiceType,
                                     uint8_t bDocBySWF, bool bWithChat) override;
    IOfflinePlayer* CreatePlayer(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                 const std::string& strUserName, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                                 const std::string& strCachePath, uint8_t bDocBySWF, bool bWithChat,
                                 int nServiceType) override;
    CLivePlayerWrapper* CreateLivePlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                                         const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                                         uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
                                         uint8_t bDocPageAsData) override;

    // The fakes' side.
    int Answer(Call call);
    void Fail(const std::string& what) const;
    void Forget(const void* fake);
    bool InDownloadSink() const { return m_downloadSinkDepth > 0; }
    // Keeps a destroyed fake's storage, holding a tombstone, until the core
    // goes; release ends the tombstone and frees the storage.
    void Bury(void* storage, void (*release)(void*));

private:
    struct Step {
        uint32_t beat;
        std::function<void()> run;
    };
    struct Ticker;
    friend struct Ticker;

    void OnBeat();
    void PostTicker();
    template <class Sink>
    void AtSink(uint32_t beat, const char* what, std::function<Sink*()> find, std::function<void(Sink&)> step);

    FailureReporter m_reporter;
    IOffLinePlayFactory* m_previous = nullptr;
    std::shared_ptr<FakeCore*> m_self;  // cleared on destruction: a late ticker does nothing
    mutable std::mutex m_callsMutex;  // m_calls and m_results
    std::vector<Call> m_calls;
    std::map<std::pair<std::string, std::string>, int> m_results;
    std::vector<Step> m_steps;
    uint32_t m_beat = 0;
    int m_downloadSinkDepth = 0;  // download sink calls under way
    FakeOfflinePlayer* m_player = nullptr;
    FakeDownload* m_download = nullptr;
    FakeLivePlayer* m_live = nullptr;
    std::vector<std::pair<void*, void (*)(void*)>> m_graves;
};

// The bytes of a buffer as an argument.
std::string Bytes(const uint8_t* data, size_t length);
// A text argument; kNullArg for null.
std::string Text(const char* text);

}  // namespace hvfake

#endif
