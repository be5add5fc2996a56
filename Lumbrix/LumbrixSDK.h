#pragma once

#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ViewController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LumbrixApiServer;
class LumbrixLivePlay;
class LumbrixStream;
class LumbrixPlayDriver;
class LumbrixVodPlay;
class LumbrixWebView;
namespace os {
class ActivityIndicator;
class AlertController;
class View;
namespace net {
class ReachabilityMonitor;
}
}  // namespace os

// The parameter that makes a session a recorded class (bool).
inline const QString LumbrixIsPlayback = QStringLiteral("LumbrixIsPlayback");
// The parameter naming the playback id of a possibly downloaded copy.
inline const QString LumbrixOfflineKey = QStringLiteral("offlineKey");

// A subscriber of a room event, or the answer to a request.
using LumbrixEventCallback = std::function<void(const QVariant& value)>;
// An address the provider answered, or none when it answered none.
using LumbrixAddressCallback = std::function<void(const std::optional<QString>& address)>;

// The stream modes of configureStream().
inline const QString LumbrixStreamAll = QStringLiteral("LumbrixStreamAll");
inline const QString LumbrixStreamVideo = QStringLiteral("LumbrixStreamVideo");
inline const QString LumbrixStreamAudio = QStringLiteral("LumbrixStreamAudio");

// Told of every play status the class's driver reports, also a repeated one.
class LumbrixSDKDelegate {
public:
    virtual ~LumbrixSDKDelegate() = default;
    virtual void lumbrixPlayStatusChange(int status) { (void)status; }
};

// The session through which a classroom screen joins one class of the
// provider, live or recorded. It is a view controller whose view is never
// shown: the screens keep it as a session object and lay out their own
// containers. There is one session per process: initWithAccessToken() makes
// it on first use (through the current LumbrixSessionFactory) and sets it up
// again in place on every later call; destroy() ends it, so that the next
// entry makes a fresh one. Nothing is loaded until both the slide and the
// camera container are known; then the driver of the session's kind starts
// and loads the room page. The session follows the application's life cycle
// once configured and watches the network from its set-up on. The
// operations the screens call are virtual so that tests can put a recording
// session in place. Main thread.
class LumbrixSDK : public os::ViewController {
public:
    // Sets the one session up for `token` (see LumbrixIsPlayback and
    // LumbrixOfflineKey for `parameters`) and answers it.
    static LumbrixSDK* initWithAccessToken(const QString& token, const QVariantMap& parameters);
    // Sets the one session up as initWithAccessToken() does, for the access
    // token the provider exchanges `key` for. Returns at once: the exchange
    // runs on the HTTP helper's queue and the configuration follows on the
    // main thread (containers given meanwhile wait for it). A failed
    // exchange fails the entry: LumbrixErrorNotification 10000, no page
    // address, nothing loaded (the key never enters an address).
    static LumbrixSDK* initWithAccessKey(const QString& key, const QVariantMap& parameters);
    // The one session for the signed command API only: the app's id and
    // secret, the parameters as its role message (LumbrixIsPlayback taken
    // out and followed). Nothing else is set: the class comes from a later
    // configureAccessToken().
    static LumbrixSDK* initWithAppID(const QString& appID, const QString& appSecret, const QVariantMap& parameters);
    // The session now, or nullptr.
    static LumbrixSDK* shareInstance();

    ~LumbrixSDK() override;

    virtual void setPauseInBackground(bool pause);
    // Extra hosts ("host" or "host:port") the room page's requests may reach.
    virtual void setDomainWhitelist(const QStringList& hosts);
    virtual void configurePPTContainerView(os::View* view);
    virtual void configureCameraContainerView(os::View* view);
    virtual void configureDesktopContainerView(os::View* view);

    // The event bus of the room page view; one subscriber per name.
    virtual void on(const QString& name, LumbrixEventCallback callback);
    // A request to the room page; `callback` (optional) gets its answer.
    virtual void emitEvent(const QString& name, const QVariantMap& parameter,
                           LumbrixEventCallback callback = {});

    // Swaps the slides and the camera between their two containers.
    virtual void exchangePPTAndCameraContainer();
    // Reloads the session for another class; a token equal to the current
    // one changes nothing.
    virtual void configureAccessToken(const QString& token, const QString& playbackID = {});
    virtual void play();
    virtual void pause();
    // Recorded class only.
    virtual void setPlayDuration(double seconds);
    virtual std::optional<QJsonArray> getNetworkLinesList();
    virtual void setNetworkLine(const QVariant& line);
    // The live lines of the stream playing now, from the provider's network
    // page (https). `callback` gets the reply on the main thread: {"code": 0,
    // "data": [lines]} (each line with "name", "key", "sourceName", "host"
    // and "stream"), the provider's error, or {"code": 1, "msg"} without a
    // stream (always in a recorded class). The reply is kept for the two
    // operations below.
    virtual void getNetworkList(LumbrixEventCallback callback);
    // Moves the live player to line `index` of the kept list (an index
    // outside it, or a line lacking its address parts, changes nothing).
    virtual void lineSwitching(const QVariant& index);
    // Asks the room page and the provider (https) for the operator
    // `operatorKey` of line `selectedIndex` and moves the live player to the
    // operator's server on the main thread.
    virtual void setNetwork(const QString& operatorKey, const QString& sourceName, qint64 selectedIndex);
    // The last reply of getNetworkList (empty before and after a failure).
    const QJsonObject& networkDict() const { return m_networkDict; }
    // The screens show and hide their camera container on the bus's
    // "camera:show" and "camera:hide"; these change nothing here.
    virtual void showCamera();
    virtual void hideCamera();
    // Ends the session: the driver paused and destroyed, every observer
    // removed, the process's session cleared and the SDK's tools dropped at
    // once (the object goes away once control returns to the loop).
    // Idempotent.
    virtual void destroy();

    void configureAppID(const QString& appID, const QString& appSecret);
    // Plays a class kept on the outside video cloud: its two identifiers go
    // to the command API, then letvUrls().
    void playLeVodWithUu(const QString& uu, const QString& vu, LumbrixAddressCallback completion = {});
    // Drops the driver's player, asks "letv.urls" for the media address and
    // starts the player afresh on it; `completion` gets the address on main.
    void letvUrls(LumbrixAddressCallback completion = {});
    // The same from a worker thread, waiting for the address (refused on the
    // main thread: none at once).
    std::optional<QString> letvUrlsBlocking();

    // The two ready-made alerts and the activity indicator, made on first
    // use and kept until answered; the session presents none of them.
    // "确定退出直播间？": "取消", "确定" (leaves the session's controller).
    os::AlertController* gobackAlert();
    // "网络已断开": "退出" (leaves the controller of the class's containers),
    // "刷新" (turns the indicator while the network is lost).
    os::AlertController* networtAlert();
    // Stopped by the network watch when the network comes back.
    os::ActivityIndicator* networkActivityIndicator();

    // One of the LumbrixStream… texts (anything else: LumbrixStreamAll).
    void configureStream(const QString& mode);
    const QString& streamMode() const { return m_streamMode; }
    // The SDK logger on or off.
    void setLog(bool on);
    // The recorded class's player plays at `rate`; a live class keeps it only.
    void setPlaybackRate(double rate);
    double playbackRate() const { return m_playbackRate; }
    // The stream manager over the driver's player, made on first use.
    LumbrixStream* streamManager();

    // Held weakly.
    void setDelegate(std::weak_ptr<LumbrixSDKDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<LumbrixSDKDelegate> delegate() const { return m_delegate.lock(); }
    // An observed value changed: "playStatus" takes change["new"] and tells
    // the delegate; other key paths are only traced.
    void observeValueForKeyPath(const QString& keyPath, const QVariantMap& change);

    // While set, subscriptions are also parked until the drivers are
    // configured, and the containers configure nothing.
    bool isAccessKey() const { return m_isAccessKey; }
    void setIsAccessKey(bool on) { m_isAccessKey = on; }
    const QMap<QString, LumbrixEventCallback>& onDict() const { return m_onDict; }
    // Subscribes the parked subscriptions again and forgets them.
    void onsomething();

    // When a host shows the session's own view.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    bool notFirst() const { return m_notFirst; }

    virtual int liveMode() const { return m_liveMode; }
    virtual bool isPlayback() const { return m_isPlayback; }
    virtual QString access_token() const;
    int playStatus() const { return m_playStatus; }
    int mode() const { return m_mode; }
    bool hadConfig() const { return m_hadConfig; }
    bool pauseInBackground() const { return m_pauseInBackground; }
    bool isNoNetwork() const { return m_isNoNetwork; }
    const QVariantMap& messageDict() const { return m_messageDict; }
    os::View* pptContainerView() const { return m_pptContainerView; }
    os::View* cameraContainerView() const { return m_cameraContainerView; }
    os::View* desktopContainerView() const { return m_desktopContainerView; }
    // The SDK user agent, taken once.
    const QString& userAgent();
    LumbrixApiServer& apiServer();
    // The driver of the session's kind (made on first use), the other none.
    LumbrixVodPlay* vodPlay();
    LumbrixLivePlay* livePlay();
    // The network watch's monitor (none before the set-up), of the
    // deployment's host (LumbrixConfig::reachabilityHost()).
    os::net::ReachabilityMonitor* hostReachability() const { return m_hostReachability.get(); }

protected:
    explicit LumbrixSDK(QObject* owner = nullptr);
    // Resets the flags, starts the network watch and configures the token.
    virtual void setUp(const QString& token, const QVariantMap& parameters);
    // The same up to the token, which the provider exchanges `key` for.
    virtual void setUpWithKey(const QString& key, const QVariantMap& parameters);
    virtual void setUpWithApp(const QString& appID, const QString& appSecret, const QVariantMap& parameters);

private:
    friend class LumbrixSessionFactory;
    static LumbrixSDK* sharedSession();
    void resetEntry(const QVariantMap& parameters);
    void configureWithToken(const QString& token);
    void keyExchanged(const std::optional<QString>& token);
    void reportPlayStatus(int status);
    void leave(os::ViewController* target);
    static bool alertAnswered(const os::AlertController* alert);
    os::ViewController* containersController() const;
    void checkConfiguration();
    void configureDrivers();
    LumbrixPlayDriver* driver();
    LumbrixWebView* webViewOfDriver();
    void observeApplication();
    void didEnterBackground();
    void willEnterForeground();
    void willResignActive();
    void startNetworkWatch();
    void judgeNetwork();
    void stopObserving();
    void endDrivers();
    // Clears the process's session slot if it holds this session, and drops
    // the tools with it.
    void leaveSlot();

    bool m_isPlayback = false;
    int m_liveMode = 0;
    int m_playStatus = 0;
    int m_mode = 0;
    bool m_hadConfig = false;
    bool m_pauseInBackground = true;
    bool m_isNoNetwork = false;
    bool m_destroyed = false;
    bool m_isAccessKey = false;
    bool m_notFirst = false;
    // Set from a key entry until its exchange has ended; the configuration waits.
    bool m_awaitingToken = false;
    // The entry failed: nothing is configured until the next one.
    bool m_entryFailed = false;
    // Counts entries: a key exchange reports only to its own.
    quint64 m_entry = 0;
    double m_playbackRate = 0;
    QString m_streamMode = LumbrixStreamAll;
    std::weak_ptr<LumbrixSDKDelegate> m_delegate;
    QMap<QString, LumbrixEventCallback> m_onDict;
    QPointer<os::AlertController> m_gobackAlert;
    QPointer<os::AlertController> m_networtAlert;
    QPointer<os::ActivityIndicator> m_networkActivityIndicator;
    std::unique_ptr<LumbrixStream> m_streamManager;
    QVariantMap m_messageDict;
    QJsonObject m_networkDict;
    std::unique_ptr<LumbrixApiServer> m_apiServer;
    QPointer<LumbrixVodPlay> m_vodPlay;
    QPointer<LumbrixLivePlay> m_livePlay;
    QPointer<os::View> m_pptContainerView;
    QPointer<os::View> m_cameraContainerView;
    QPointer<os::View> m_desktopContainerView;
    std::optional<QString> m_userAgent;
    std::unique_ptr<os::net::ReachabilityMonitor> m_hostReachability;
    std::vector<os::NotificationCenter::Token> m_applicationObservers;
    std::optional<os::NotificationCenter::Token> m_networkObserver;
};

// Makes the process's session. Tests put their own in place with
// LumbrixSessionFactoryOverride (for a recording session).
class LumbrixSessionFactory {
public:
    virtual ~LumbrixSessionFactory() = default;
    virtual LumbrixSDK* makeSession();
    static LumbrixSessionFactory& current();
};

using LumbrixSessionFactoryOverride = os::ScopedCurrentInstance<LumbrixSessionFactory>;
