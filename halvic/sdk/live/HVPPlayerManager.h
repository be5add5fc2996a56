#pragma once

#include "halvic/sdk/live/HVPJoinParam.h"
#include "halvic/sdk/live/HVPPlayerManagerDelegate.h"
#include "halvic/sdk/live/HVPUserInfo.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CLivePlayerWrapper;
class HVPAudioSendEngine;
class HVPChatView;
class HVPDocView;
class HVPInvestigationView;
class HVPQaView;
class HVPQuickSpeakerSink;
class HVPRtmpSink;
class HVPVideoView;
class IHvRtmpPublish;
class JXOpenALHelper;

namespace os {
class Timer;
}

// The SDK's entry to a live class: one process-wide object. The host gives
// it the views to drive and a delegate (all held weakly), then joins with a
// parameter set. The manager runs the pre-flight, the core's live player
// with its sink and the 20-ms heartbeat (common mode: it keeps beating while
// the user scrolls), and offers the class operations. Join results: 6
// joined, 1 no live player, 3 / 20-24 / 18 / 4 / 19 / 5 the pre-flight's
// failures, any other value the core's. Main thread.
class HVPPlayerManager {
public:
    using IDC = QVariantMap;  // "idcKey", "idcName", "idcDescription"

    static HVPPlayerManager& sharedManager();

    HVPPlayerManager(const HVPPlayerManager&) = delete;
    HVPPlayerManager& operator=(const HVPPlayerManager&) = delete;

    // True when the pre-flight started; the outcome reaches the delegate.
    bool joinWithParam(const HVPJoinParam& param);
    // True when the core's Leave answered 0. Called inside one of the core's
    // callbacks, the leave happens once the callback has returned (true
    // when a player was there to leave).
    bool leave();
    // Releases sink, audio output, microphone, player and heartbeat in that
    // order; inside a core callback, once the callback has returned.
    void invalidate();
    void heartBeat();
    void reconnect();

    // Class operations: true when the core answered 0; false without a
    // player, without calling the core.
    bool chatWithAll(HVPChatMessage& message);
    bool chatWithUser(uint32_t chatID, HVPChatMessage& message);
    bool askQuestion(const QString& questionID, const QString& content);
    bool submitInvestigation(const HVPInvestigation& investigation);
    bool replyRollCall(bool answer);
    bool handup(bool raised);
    void acceptMediaInvitation(bool accept, int64_t type);
    bool enableAudio(bool enabled);
    bool enableVideo(bool enabled);
    bool switchRate(int64_t rate);
    bool setCurrentIDC(const QString& key);

    const QList<IDC>& getIDCArray() const { return idcArray_; }
    void activateMicrophone(bool open);
    void playAudio(const uint8_t* data, uint32_t length);
    int32_t audioQueueLength() const;
    int32_t aduioQueueLength() const { return audioQueueLength(); }
    void resetAudioHelper();
    void setLogLevel(int64_t level);
    // Play-and-record, mixing, Bluetooth, speaker; an existing play-and-record
    // session stays as it is. The recorded player prepares it the same way.
    static void enableBackgroundMode();
    // The host's diagnosis trail: console output into log files, and the
    // upload of the newest archive (its result through
    // HVPDiagnosisInfo's upload callback).
    void redirectLogToFile();
    void uploadLog();

    // The vote answer XML; every value escaped for its place.
    QString convertFromInvestigation(const HVPInvestigation& investigation) const;
    // A rich text for a plain one: the text escaped and wrapped in the
    // chat's default style.
    static QString wrapRichText(const QString& text);
    // "ablServer" as the core's load-balancer address: an address with a
    // scheme unchanged, one without gains "http://".
    static QString normaliseAlbServer(const QString& ablServer);

    void setDelegate(HVPPlayerManagerDelegate* delegate) { delegate_ = delegate; }
    void setChatView(HVPChatView* view);
    void setQaView(HVPQaView* view);
    void setInvestigationView(HVPInvestigationView* view);
    void setDocView(HVPDocView* view);
    void setVideoView(HVPVideoView* view) { videoView_ = view; }
    HVPPlayerManagerDelegate* delegate() const { return delegate_; }
    HVPChatView* chatView() const { return chatView_; }
    HVPQaView* qaView() const { return qaView_; }
    HVPInvestigationView* investigationView() const { return investigationView_; }
    HVPDocView* docView() const;
    HVPVideoView* videoView() const { return videoView_; }

    const HVPUserInfo& selfUserInfo() const { return selfUserInfo_; }
    CLivePlayerWrapper* rtmpPlayer() const { return rtmpPlayer_; }
    HVPRtmpSink* rtmpSink() const { return rtmpSink_.get(); }
    IHvRtmpPublish* rtmpPublisher() const { return rtmpPublisher_; }
    JXOpenALHelper* audioHelper() const { return audioHelper_.get(); }
    const std::shared_ptr<os::Timer>& timer() const { return timer_; }
    bool isCancel() const { return isCancel_; }

    // Calls `call` on the delegate when it answers `method`.
    template <class Call>
    void tell(HVPPlayerManagerDelegate::Method method, Call&& call)
    {
        if (delegate_ && delegate_->respondsTo(method))
            call(*delegate_);
    }
    void reportJoinResult(int64_t result, const std::optional<QString>& idc);

    // The sinks mark each core callback: leave() and invalidate() called
    // inside one wait until it has returned.
    class CallbackScope {
    public:
        explicit CallbackScope(HVPPlayerManager& manager);
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;

    private:
        HVPPlayerManager& manager_;
    };

    // Back to a fresh manager (tests).
    static void resetForTesting();

private:
    HVPPlayerManager();
    ~HVPPlayerManager();
    void preflightFailed(uint64_t generation, unsigned code);
    void preflightCompleted(uint64_t generation, const QVariantMap& reply);
    bool leaveNow();
    void invalidateNow();
    void defer(std::function<void()> step);
    void runDeferred();
    void closeMicrophone();
    template <class Call>
    bool callCore(const char* operation, int line, bool logResult, Call&& call);

    CLivePlayerWrapper* rtmpPlayer_ = nullptr;
    std::unique_ptr<HVPRtmpSink> rtmpSink_;
    std::shared_ptr<os::Timer> timer_;
    std::unique_ptr<JXOpenALHelper> audioHelper_;
    std::unique_ptr<HVPQuickSpeakerSink> quickSpeakerSink_;
    IHvRtmpPublish* rtmpPublisher_ = nullptr;
    HVPAudioSendEngine* audioSendEngine_ = nullptr;
    bool isCancel_ = false;
    QList<IDC> idcArray_;
    QPointer<HVPPlayerManagerDelegate> delegate_;
    QPointer<QObject> docView_;
    QPointer<HVPChatView> chatView_;
    QPointer<HVPQaView> qaView_;
    QPointer<HVPVideoView> videoView_;
    QPointer<HVPInvestigationView> investigationView_;
    HVPUserInfo selfUserInfo_;
    uint64_t joinGeneration_ = 0;  // each join's pre-flight carries its own
    int callbackDepth_ = 0;
    std::vector<std::function<void()>> deferred_;
    bool deferredPosted_ = false;
    uint64_t becameActiveToken_ = 0;
};
